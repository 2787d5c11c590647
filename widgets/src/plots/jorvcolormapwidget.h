#ifndef JORVCOLORMAPWIDGET_H
#define JORVCOLORMAPWIDGET_H

#include "jorvbicubicspline.h"
#include "jorvmousescaling.h"

#include <jorvwidgets/jorvwidgetbase.h>

#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_spectrogram.h>

class JorvSpectrogramData;
class JorvZoomer;
class QwtPlotPanner;

// The colour map: a matrix of values as a coloured image with a colour bar on the right
// axis. It shows either a tag that holds a matrix (rows x columns), or, with a history
// depth, the history of a profile tag: every new profile pushes the older ones one row up,
// so the image shows the profile across the machine (x) over time (y). It can draw contour
// lines, smooth the image with bicubic B-splines, leave zero values out, centre or reverse
// the axes, scale its colour range itself or keep stored limits, and offer a zoomer and a
// panner. Only the colour bar takes mouse drags. GUI thread only.
class JORV3WIDGETS_EXPORT JorvColorMapWidget : public QwtPlot, public QwtPlotGrid, public QwtPlotSpectrogram,
                                               public JorvWidgetBase, public JorvMouseScaling
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(int historyDepth READ historyDepth WRITE setHistoryDepth)
    Q_PROPERTY(bool showColorMap READ colorMapShown WRITE showColorMap)
    Q_PROPERTY(bool showContour READ contourShown WRITE showContour)
    Q_PROPERTY(QColor contourColor READ contourColor WRITE setContourColor)
    Q_PROPERTY(int alpha READ alpha WRITE setAlpha)
    Q_PROPERTY(bool centeredXY READ centeredXY WRITE setCenteredXY)
    Q_PROPERTY(bool reversedX READ reversedX WRITE setReversedX)
    Q_PROPERTY(int minScaleWidth READ minScaleWidth WRITE setMinScaleWidth)
    Q_PROPERTY(bool gridX READ gridX WRITE enableX)
    Q_PROPERTY(bool gridXMinor READ gridXMinor WRITE enableXMin)
    Q_PROPERTY(bool gridY READ gridY WRITE enableY)
    Q_PROPERTY(bool gridYMinor READ gridYMinor WRITE enableYMin)
    Q_PROPERTY(bool enableZoomerPanner READ enableZoomerPanner WRITE setEnableZoomerPanner)
    Q_PROPERTY(bool swapRowsAndColumns READ swapRowsAndColumns WRITE setSwapRowsAndColumns)
    Q_PROPERTY(bool biCubicSpline READ biCubicSpline WRITE setBiCubicSpline)
    Q_PROPERTY(bool ignoreZeroData READ ignoreZeroData WRITE setIgnoreZeroData)
    Q_PROPERTY(bool autoScaleZ READ autoScaleZ WRITE setAutoScaleZ)
    Q_PROPERTY(double maximumZ READ maximumZ WRITE setMaximumZ)
    Q_PROPERTY(double minimumZ READ minimumZ WRITE setMinimumZ)
    Q_PROPERTY(QString xAxisTitle READ xAxisTitle WRITE setXAxisTitle)
    Q_PROPERTY(QString yAxisTitle READ yAxisTitle WRITE setYAxisTitle)
    Q_PROPERTY(QString zAxisTitle READ zAxisTitle WRITE setZAxisTitle)

public:
    using Array = JorvBiCubicSpline::Array;

    explicit JorvColorMapWidget(QWidget *parent = nullptr);
    ~JorvColorMapWidget() override;

    // The widget, its grid and its spectrogram all know these; the widget's are meant.
    using QwtPlot::show;
    using QwtPlot::hide;
    using QwtPlot::setVisible;
    using QwtPlot::isVisible;
    using QwtPlot::title;
    using QwtPlot::setTitle;
    using QwtPlotRasterItem::alpha;

    QString name() const { return getName(0); }
    int historyDepth() const { return m_historyDepth; }
    bool colorMapShown() const { return testDisplayMode(QwtPlotSpectrogram::ImageMode); }
    bool contourShown() const { return testDisplayMode(QwtPlotSpectrogram::ContourMode); }
    QColor contourColor() const { return m_contourColour; }
    bool centeredXY() const { return m_centredXY; }
    bool reversedX() const { return m_reversedX; }
    bool enableZoomerPanner() const { return m_zoomerPannerEnabled; }
    bool swapRowsAndColumns() const { return m_swapRowsAndColumns; }
    bool biCubicSpline() const { return m_biCubicSpline; }
    bool ignoreZeroData() const { return m_ignoreZeroData; }
    bool autoScaleZ() const { return m_autoScaleZ; }
    double maximumZ() const { return m_maximumZ; }
    double minimumZ() const { return m_minimumZ; }
    bool gridX() const { return xEnabled(); }
    bool gridXMinor() const { return xMinEnabled(); }
    bool gridY() const { return yEnabled(); }
    bool gridYMinor() const { return yMinEnabled(); }
    int minScaleWidth() const;
    QString xAxisTitle() const;
    QString yAxisTitle() const;
    QString zAxisTitle() const;

    void saveWidgetProperties();

    // The image values, row after row; row 0 is the newest profile.
    const Array &history() const { return m_history; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // The spectrogram's current raster; null before the first data.
    const JorvSpectrogramData *imageData() const;

    QColor statusColor() override;
    void setStatusColor(QColor colour) override;
    void loadWidgetProperties(QString saved) override;

signals:
    void historyDepth(int depth);  // declared for forms; the widget never emits it
    void colorMapShown(bool flag);
    void contourShown(bool flag);
    void getAlpha(int alpha);
    void enableZoomerPanner(bool flag);
    void centeredXY(bool flag);
    void reversedX(bool flag);
    void swapRowsAndColumns(bool flag);
    void biCubicSpline(bool flag);
    void ignoreZeroData(bool flag);
    void autoScaleZ(bool flag);
    void setHelpHyperLinkSignal(QString helpHyperLink);
    void savePropertiesSignal(QString widgetProperties);

public slots:
    void setIndex(const int &index) override;
    void setCount(const int &count) override;
    void setName(const QString &name, int index = 0) override;
    void userUpdate(QString name, JorvVArray varray, int index, int publisherStatus, QVariant updateSource);
    void setHistoryDepth(int depth) { m_historyDepth = depth; }
    void showColorMap(bool flag);
    void showContour(bool flag);
    void setContourColor(QColor color);
    void setAlpha(int value);
    void setMinScaleWidth(int start);
    void enableX(bool flag);
    void enableXMin(bool flag);
    void enableY(bool flag);
    void enableYMin(bool flag);
    void setSwapRowsAndColumns(bool flag);
    void setEnableZoomerPanner(bool flag);
    void setCenteredXY(bool flag);
    void setReversedX(bool flag);
    void setBiCubicSpline(bool flag);
    void setIgnoreZeroData(bool flag);
    void setAutoScaleZ(bool flag);
    void setMaximumZ(double maximum);
    void setMinimumZ(double minimum);
    void setXAxisTitle(QString title);
    void setYAxisTitle(QString title);
    void setZAxisTitle(QString title);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    virtual void UserUpdate(const QString &name, JorvVArray &varray, int index, int publisherStatus,
                            QVariant updateSource);

    void zScaleChange(double lower, double upper) override;

private:
    // Stores a flag that changes the image, signals it, redraws and saves.
    void changeImageFlag(bool &field, bool flag, void (JorvColorMapWidget::*signal)(bool));
    // A new raster of the history with these colour limits and the stored flags.
    void setImage(double zMin, double zMax, bool ignoreZeros);
    // The scales follow the raster's intervals; the colour bar and stored limits its z range.
    void takeScalesAndColourRange();
    void setContourPen();

    bool m_centredXY = false;
    bool m_reversedX = false;
    bool m_zoomerPannerEnabled = false;
    JorvZoomer *m_zoomer = nullptr;       // owned; null when off
    QwtPlotPanner *m_panner = nullptr;    // owned; null when off
    int m_columns = 0;
    int m_rows = 0;
    int m_historyDepth = 0;               // 0 or less: the tag is a matrix
    QColor m_contourColour;
    bool m_swapRowsAndColumns = false;    // kept and signalled; the drawing ignores it
    bool m_biCubicSpline = false;
    bool m_ignoreZeroData = false;
    bool m_autoScaleZ = true;
    double m_maximumZ = 100.0;
    double m_minimumZ = 0.0;
    Array m_history;
};

#endif // JORVCOLORMAPWIDGET_H
