#ifndef JORVANALOGPLOTWIDGET_H
#define JORVANALOGPLOTWIDGET_H

#include "jorvmousescaling.h"

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtCore/QMap>
#include <QtCore/QVarLengthArray>
#include <QtGui/QFont>
#include <QtGui/QPen>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

// The trend plot: one curve per tag, the values of the tag's array against their array
// positions (the value at index k is drawn at x = k + 1). A form names its tags in the
// name property, separated by ";". Its scales and flags are kept as one value string in
// the form's widget-properties file. GUI thread only.
class JORV3WIDGETS_EXPORT JorvAnalogPlotWidget : public QwtPlot, public QwtPlotGrid,
                                                 public JorvWidgetBase, public JorvMouseScaling
{
    Q_OBJECT
    Q_PROPERTY(QString name READ getNames WRITE setNames)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor color2 READ color2 WRITE setColor2)
    Q_PROPERTY(QColor color3 READ color3 WRITE setColor3)
    Q_PROPERTY(QColor color4 READ color4 WRITE setColor4)
    Q_PROPERTY(QColor color5 READ color5 WRITE setColor5)
    Q_PROPERTY(QColor color6 READ color6 WRITE setColor6)
    Q_PROPERTY(QBrush canvasBackground READ canvasBackground WRITE setCanvasBackground)
    Q_PROPERTY(bool centeredX READ centeredX WRITE setCenteredX)
    Q_PROPERTY(bool reversedX READ reversedX WRITE setReversedX)
    Q_PROPERTY(double maximumY READ maximumY WRITE setMaximumY)
    Q_PROPERTY(double minimumY READ minimumY WRITE setMinimumY)
    Q_PROPERTY(bool autoScaleY READ autoScaleY WRITE setAutoScaleY)
    Q_PROPERTY(bool gridX READ gridX WRITE enableX)
    Q_PROPERTY(bool gridXMinor READ gridXMinor WRITE enableXMin)
    Q_PROPERTY(bool gridY READ gridY WRITE enableY)
    Q_PROPERTY(bool gridYMinor READ gridYMinor WRITE enableYMin)
    Q_PROPERTY(int minScaleWidth READ minScaleWidth WRITE setMinScaleWidth)
    Q_PROPERTY(QString xAxisTitle READ xAxisTitle WRITE setXAxisTitle)
    Q_PROPERTY(QString yAxisTitle READ yAxisTitle WRITE setYAxisTitle)
    Q_PROPERTY(QFont xAxisTitleFont READ xAxisTitleFont WRITE setXAxisTitleFont)
    Q_PROPERTY(QFont yAxisTitleFont READ yAxisTitleFont WRITE setYAxisTitleFont)
    Q_PROPERTY(QFont xAxisFont READ xAxisFont WRITE setXAxisFont)
    Q_PROPERTY(QFont yAxisFont READ yAxisFont WRITE setYAxisFont)

public:
    // One curve: its samples live in two arrays of its own, handed to the curve raw.
    class JORV3WIDGETS_EXPORT Node : public QwtPlotCurve
    {
    public:
        // Attaches itself; x[i] = i + 1 and a random height until real values arrive.
        Node(QwtPlot *plot, const QString &title, const QPen &pen, int points);
        ~Node() override;

        // The rectangle cached at the last value change; invalid until then.
        QRectF boundingRect() const override;
        // Writes values from array index on; a longer array first grows the curve, with
        // every y set to 0. Values that do not convert are drawn as 0.
        void setValues(const JorvVArray &values, int index);
        int points() const { return m_y.size(); }
        double yAt(int i) const { return m_y.at(i); }

    private:
        QVarLengthArray<double, 256> m_x;
        QVarLengthArray<double, 256> m_y;
        QRectF m_bounds{0.0, 0.0, -1.0, -1.0};
    };

    explicit JorvAnalogPlotWidget(QWidget *parent = nullptr);
    ~JorvAnalogPlotWidget() override;

    // Both the widget and its grid item know these; the widget's are meant.
    using QwtPlot::show;
    using QwtPlot::hide;
    using QwtPlot::setVisible;
    using QwtPlot::isVisible;
    using QwtPlot::title;
    using QwtPlot::setTitle;
    using QwtPlot::canvasBackground;

    QColor color() const { return m_colours[0]; }
    QColor color2() const { return m_colours[1]; }
    QColor color3() const { return m_colours[2]; }
    QColor color4() const { return m_colours[3]; }
    QColor color5() const { return m_colours[4]; }
    QColor color6() const { return m_colours[5]; }
    // The pen colour of the curve at a name index; the six colours repeat beyond the sixth.
    QColor curveColour(int nameIndex) const;

    bool autoScaleY() const;
    bool centeredX() const { return m_centredX; }
    bool reversedX() const { return m_reversedX; }
    double minimumX() const;
    double maximumX() const;
    double minimumY() const;
    double maximumY() const;
    bool gridX() const { return xEnabled(); }
    bool gridXMinor() const { return xMinEnabled(); }
    bool gridY() const { return yEnabled(); }
    bool gridYMinor() const { return yMinEnabled(); }
    int minScaleWidth() const;
    QString xAxisTitle() const;
    QString yAxisTitle() const;
    QFont xAxisTitleFont() const;
    QFont yAxisTitleFont() const;
    QFont xAxisFont() const;
    QFont yAxisFont() const;

    void setMinMaxX(double min, double max);
    void setMinMaxY(double min, double max);
    void saveWidgetProperties();

    // The curve filed under a tag name; null when there is none.
    const Node *curve(const QString &name) const { return m_curves.value(name); }
    QStringList curveNames() const { return m_curves.keys(); }

    QColor statusColor() override;
    void setStatusColor(QColor colour) override;
    void loadWidgetProperties(QString saved) override;
    void disconnectingFromSubscription(JorvWidgetSubscription *subscription) override;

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
    void setColor(QColor color) { m_colours[0] = color; }
    void setColor2(QColor color) { m_colours[1] = color; }
    void setColor3(QColor color) { m_colours[2] = color; }
    void setColor4(QColor color) { m_colours[3] = color; }
    void setColor5(QColor color) { m_colours[4] = color; }
    void setColor6(QColor color) { m_colours[5] = color; }
    void setCanvasBackground(QBrush brush);
    void setMaximumX(double maximum);
    void setMinimumX(double minimum);
    void setCenteredX(bool flag);
    void setReversedX(bool flag);
    void setMaximumY(double maximum);
    void setMinimumY(double minimum);
    void setAutoScaleY(bool flag);
    void enableX(bool flag);
    void enableXMin(bool flag);
    void enableY(bool flag);
    void enableYMin(bool flag);
    void setMinScaleWidth(int start);
    void setXAxisTitle(QString title);
    void setYAxisTitle(QString title);
    void setXAxisTitleFont(QFont font);
    void setYAxisTitleFont(QFont font);
    void setXAxisFont(QFont font);
    void setYAxisFont(QFont font);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    virtual void UserUpdate(const QString &name, JorvVArray &varray, int index, int publisherStatus,
                            QVariant updateSource);

    void xScaleChange(double lower, double upper) override;
    void yScaleChange(double lower, double upper) override;

private:
    // The bottom scale from lower to upper end as the scale holds them; replot, save.
    void setXEnds(double lower, double upper);
    void addKey(QPen pen, QString name, int count);
    void removeKey(QString name);
    void deleteAll();
    void alignScales();

    bool m_centredX = false;   // kept, signalled and saved; the drawing ignores it
    bool m_reversedX = false;
    QMap<QString, Node *> m_curves;  // owned, by tag name
    QColor m_colours[6];
};

#endif // JORVANALOGPLOTWIDGET_H
