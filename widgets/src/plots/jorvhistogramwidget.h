#ifndef JORVHISTOGRAMWIDGET_H
#define JORVHISTOGRAMWIDGET_H

#include "jorvhistogram.h"
#include "jorvmousescaling.h"

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtCore/QVarLengthArray>
#include <QtGui/QBrush>
#include <QtGui/QCursor>

#include <qwt_plot.h>
#include <qwt_plot_grid.h>

class JorvPlotPicker;

// The zone histogram: a profile across the machine as one bar per zone (bar j stands on
// zone j + 1). Up to three value tags are overlaid (name property, ";"-separated); zones
// whose mode or state flag is set (modeName, stateName) take other fill brushes. It can
// centre the bars on their mean, show one row of a tag that holds several, and offers a
// picker that drags a bar to a new height and writes the value back. GUI thread only.
class JORV3WIDGETS_EXPORT JorvHistogramWidget : public QwtPlot, public QwtPlotGrid,
                                                public JorvWidgetBase, public JorvMouseScaling
{
    Q_OBJECT
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(QString name READ getNames WRITE setNames)
    Q_PROPERTY(QString modeName READ modeName WRITE setModeName)
    Q_PROPERTY(QString stateName READ stateName WRITE setStateName)
    Q_PROPERTY(QColor color1 READ color1 WRITE setColor1)
    Q_PROPERTY(QColor color2 READ color2 WRITE setColor2)
    Q_PROPERTY(QColor color3 READ color3 WRITE setColor3)
    Q_PROPERTY(QBrush modeBrush READ modeBrush WRITE setModeBrush)
    Q_PROPERTY(QBrush stateBrush READ stateBrush WRITE setStateBrush)
    Q_PROPERTY(QBrush background READ canvasBackground WRITE setCanvasBackground)
    Q_PROPERTY(bool centeredX READ centeredX WRITE setCenteredX)
    Q_PROPERTY(bool reversedX READ reversedX WRITE setReversedX)
    Q_PROPERTY(double maximumY READ maximumY WRITE setMaximumY)
    Q_PROPERTY(double minimumY READ minimumY WRITE setMinimumY)
    Q_PROPERTY(bool autoScaleY READ autoScaleY WRITE setAutoScaleY)
    Q_PROPERTY(double baseline READ baseline WRITE setBaseline)
    Q_PROPERTY(bool baselineCentered READ baselineCentered WRITE setBaselineCentered)
    Q_PROPERTY(bool gridX READ gridX WRITE enableX)
    Q_PROPERTY(bool gridXMinor READ gridXMinor WRITE enableXMin)
    Q_PROPERTY(bool gridY READ gridY WRITE enableY)
    Q_PROPERTY(bool gridYMinor READ gridYMinor WRITE enableYMin)
    Q_PROPERTY(bool pickerActive READ pickerActive WRITE setPickerActive)
    Q_PROPERTY(double pickerGrid READ pickerGrid WRITE setPickerGrid)
    Q_PROPERTY(bool ignoreZeros READ ignoreZeros WRITE setIgnoreZeros)
    Q_PROPERTY(int minScaleWidth READ minScaleWidth WRITE setMinScaleWidth)
    Q_PROPERTY(QString xAxisTitle READ xAxisTitle WRITE setXAxisTitle)
    Q_PROPERTY(QString yAxisTitle READ yAxisTitle WRITE setYAxisTitle)

public:
    using Values = QVarLengthArray<double, 256>;

    explicit JorvHistogramWidget(QWidget *parent = nullptr);
    ~JorvHistogramWidget() override;

    // Both the widget and its grid item know these; the widget's are meant.
    using QwtPlot::show;
    using QwtPlot::hide;
    using QwtPlot::setVisible;
    using QwtPlot::isVisible;
    using QwtPlot::title;
    using QwtPlot::setTitle;
    using QwtPlot::canvasBackground;

    QColor color1() const { return m_colours[0]; }
    QColor color2() const { return m_colours[1]; }
    QColor color3() const { return m_colours[2]; }
    // The colour of series i (0, 1, 2); black for any other i.
    QColor colorByIndex(int i) const;
    QBrush modeBrush() const { return m_modeBrush; }
    QBrush stateBrush() const { return m_stateBrush; }
    double baseline() const;
    bool baselineCentered() const { return m_baselineCentred; }
    bool autoScaleY() const;
    bool centeredX() const { return m_centredX; }
    bool reversedX() const { return m_reversedX; }
    double minimumX() const;
    double maximumX() const;
    double minimumY() const;
    double maximumY() const;
    bool ignoreZeros() const { return m_ignoreZeros; }
    bool pickerActive() const { return m_pickerActive; }
    double pickerGrid() const { return m_pickerGrid; }
    bool gridX() const { return xEnabled(); }
    bool gridXMinor() const { return xMinEnabled(); }
    bool gridY() const { return yEnabled(); }
    bool gridYMinor() const { return yMinEnabled(); }
    int minScaleWidth() const;
    QString xAxisTitle() const;
    QString yAxisTitle() const;

    void setMinMaxX(double min, double max);
    void setMinMaxY(double min, double max);
    void saveWidgetProperties();

    // Series 1 to 3 (0-based here); null where it does not exist.
    const JorvHistogram *series(int i) const { return i >= 0 && i < 3 ? m_series[i] : nullptr; }
    const Values &values(int i) const { return m_values[qBound(0, i, 2)]; }
    int shownRow() const { return m_shownRow; }
    const JorvPlotPicker *picker() const { return m_picker; }

    QColor statusColor() override;
    void setStatusColor(QColor colour) override;
    void loadWidgetProperties(QString saved) override;

signals:
    void centeredX(bool flag);
    void reversedX(bool flag);
    void autoScaleY(bool flag);
    void setHelpHyperLinkSignal(QString helpHyperLink);
    void savePropertiesSignal(QString widgetProperties);

public slots:
    void setIndex(const int &index) override;
    void setCount(const int &count) override;
    void setNames(const QString &names) override;
    void userUpdate(QString name, JorvVArray varray, int index, int publisherStatus, QVariant updateSource);
    void setColor1(QColor color) { setSeriesColour(0, color); }
    void setColor2(QColor color) { setSeriesColour(1, color); }
    void setColor3(QColor color) { setSeriesColour(2, color); }
    void setCanvasBackground(QBrush brush);
    void setModeBrush(QBrush brush);
    void setStateBrush(QBrush brush);
    void setMaximumX(double maximum);
    void setMinimumX(double minimum);
    void setMaximumY(double maximum);
    void setMinimumY(double minimum);
    void setCenteredX(bool flag);
    void setReversedX(bool flag);
    void setAutoScaleY(bool flag);
    void setBaseline(double value);
    void setBaselineCentered(bool flag);
    void enableX(bool flag);
    void enableXMin(bool flag);
    void enableY(bool flag);
    void enableYMin(bool flag);
    void setPickerActive(bool flag);
    // A grid of 0 or less would divide by zero when a dragged value is rounded: refused.
    void setPickerGrid(double value);
    void setIgnoreZeros(bool flag);
    void setMinScaleWidth(int start);
    void setXAxisTitle(QString title);
    void setYAxisTitle(QString title);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    virtual void UserUpdate(const QString &name, JorvVArray &varray, int index, int publisherStatus,
                            QVariant updateSource);

    void xScaleChange(double lower, double upper) override;
    void yScaleChange(double lower, double upper) override;

private slots:
    void moved(const QPointF &pos);
    void selected(const QPointF &pos);

private:
    // The bottom scale from lower to upper end as the scale holds them; replot, save.
    void setXEnds(double lower, double upper);
    void setSeriesColour(int i, const QColor &colour);
    // Applies one accepted update; returns the name index whose bars were drawn.
    int applyUpdate(const QString &name, int i, JorvVArray &varray, int index, int publisherStatus);
    void setFlags(JorvHistogram::Flags &flags, const JorvVArray &varray, int index);
    void createSeries(int i);
    void drawBars(int i);
    // Series 1 shows the values of the shown row as they are.
    void redrawShownRow();
    int pickerColumns() const;
    double snapped(double height) const;
    bool inGrabRange(int bar, double height) const;
    void deleteSeriesAndPicker();

    bool m_centredX = false;   // kept, signalled and saved; the drawing ignores it
    bool m_reversedX = false;
    QCursor m_savedCursor;
    JorvHistogram *m_series[3] = {nullptr, nullptr, nullptr};  // owned
    QColor m_colours[3];
    Values m_values[3];
    JorvHistogram::Flags m_modeFlags;
    JorvHistogram::Flags m_stateFlags;
    QBrush m_modeBrush;
    QBrush m_stateBrush;
    int m_shownRow = 0;
    int m_rows = 1;
    JorvPlotPicker *m_picker = nullptr;  // owned; null while the picker is off
    double m_upperBound = 105.0;         // y scale with a 5 % margin: the grab range
    double m_lowerBound = -5.0;
    bool m_baselineCentred = false;
    int m_lastBar = -1;
    int m_dragZone = -1;                 // 0-based; -1: no drag
    double m_lastY = 0.0;
    double m_startY = 0.0;
    bool m_grabbed = false;
    bool m_pickerActive = false;
    double m_pickerGrid = 1.0;
    bool m_ignoreZeros = false;
};

#endif // JORVHISTOGRAMWIDGET_H
