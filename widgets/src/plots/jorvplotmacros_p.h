#ifndef JORVPLOTMACROS_P_H
#define JORVPLOTMACROS_P_H

// The members the plot widgets define alike. Declarations stay in each class (moc must
// see the slots); the definitions are written once here.

#include "jorvplotsupport_p.h"

#include <jorvwidgets/jorvwidgetmacros_p.h>

#include <jorvwidgets/jorvwidgetsubscription.h>

#include <QtGui/QMouseEvent>

#include <qwt_text.h>

#include <cmath>

// Status colour on the canvas, help key, grid, minimum scale width and the titles of the
// bottom and left axis: every plot.
#define JORV_DEFINE_PLOT_COMMON(Class)                                                            \
    QColor Class::statusColor() { return canvasBackground().color(); }                          \
    void Class::setStatusColor(QColor colour)                                                   \
    {                                                                                           \
        QwtPlot::setCanvasBackground(QBrush(colour, Qt::SolidPattern));                         \
        replot();                                                                               \
    }                                                                                           \
    void Class::keyPressEvent(QKeyEvent *event) { JORV_HELP_KEY_OR(event, QwtPlot::keyPressEvent(event)); } \
    void Class::enableX(bool flag) { QwtPlotGrid::enableX(flag); replot(); }                    \
    void Class::enableXMin(bool flag) { QwtPlotGrid::enableXMin(flag); replot(); }              \
    void Class::enableY(bool flag) { QwtPlotGrid::enableY(flag); replot(); }                    \
    void Class::enableYMin(bool flag) { QwtPlotGrid::enableYMin(flag); replot(); }              \
    int Class::minScaleWidth() const { return JorvPlotInternal::minScaleWidth(this); }          \
    void Class::setMinScaleWidth(int start) { JorvPlotInternal::setMinScaleWidth(this, start); } \
    QString Class::xAxisTitle() const { return axisTitle(QwtPlot::xBottom).text(); }            \
    QString Class::yAxisTitle() const { return axisTitle(QwtPlot::yLeft).text(); }              \
    void Class::setXAxisTitle(QString title) { setAxisTitle(QwtPlot::xBottom, title); }         \
    void Class::setYAxisTitle(QString title) { setAxisTitle(QwtPlot::yLeft, title); }

// The x and y scales of the trend plot and the histogram: bounds, flags, the setters that
// save the value string, and the mouse scaling of both axes. Each class defines setMinMaxY
// (they differ) and has the fields m_centredX and m_reversedX.
#define JORV_DEFINE_PLOT_XY_SCALES(Class)                                                         \
    bool Class::autoScaleY() const { return axisAutoScale(QwtPlot::yLeft); }                    \
    double Class::minimumX() const { return JorvPlotInternal::lowerEnd(this, QwtPlot::xBottom); } \
    double Class::maximumX() const { return JorvPlotInternal::upperEnd(this, QwtPlot::xBottom); } \
    double Class::minimumY() const { return JorvPlotInternal::lowerEnd(this, QwtPlot::yLeft); } \
    double Class::maximumY() const { return JorvPlotInternal::upperEnd(this, QwtPlot::yLeft); } \
    void Class::setCanvasBackground(QBrush brush)                                               \
    {                                                                                           \
        QwtPlot::setCanvasBackground(brush);                                                    \
        replot();                                                                               \
    }                                                                                           \
    void Class::setCenteredX(bool flag)                                                         \
    {                                                                                           \
        emit centeredX(flag);                                                                   \
        if (flag == m_centredX)                                                                 \
            return;                                                                             \
        m_centredX = flag;                                                                      \
        saveWidgetProperties();                                                                 \
        replot();                                                                               \
    }                                                                                           \
    void Class::setReversedX(bool flag)                                                         \
    {                                                                                           \
        emit reversedX(flag);                                                                   \
        if (flag == m_reversedX)                                                                \
            return;                                                                             \
        m_reversedX = flag;                                                                     \
        setAxisScale(QwtPlot::xBottom, maximumX(), minimumX());                                 \
        updateAxes(); /* the saved string carries the swapped ends */                           \
        saveWidgetProperties();                                                                 \
        replot();                                                                               \
    }                                                                                           \
    void Class::setAutoScaleY(bool flag)                                                        \
    {                                                                                           \
        emit autoScaleY(flag);                                                                  \
        if (axisAutoScale(QwtPlot::yLeft) == flag)                                              \
            return;                                                                             \
        setAxisAutoScale(QwtPlot::yLeft, flag);                                                 \
        saveWidgetProperties();                                                                 \
        replot();                                                                               \
    }                                                                                           \
    void Class::setMinMaxX(double min, double max)                                              \
    {                                                                                           \
        if (m_reversedX)                                                                        \
            setXEnds(max, min);                                                                 \
        else                                                                                    \
            setXEnds(min, max);                                                                 \
    }                                                                                           \
    void Class::setXEnds(double lower, double upper)                                            \
    {                                                                                           \
        setAxisScale(QwtPlot::xBottom, lower, upper);                                           \
        replot();                                                                               \
        saveWidgetProperties();                                                                 \
    }                                                                                           \
    /* One end is replaced as the scale holds it, so a reversed scale stays reversed. */        \
    void Class::setMaximumX(double maximum)                                                     \
    {                                                                                           \
        if (std::abs(maximum - maximumX()) > 1e-6)                                              \
            setXEnds(minimumX(), maximum);                                                      \
    }                                                                                           \
    void Class::setMinimumX(double minimum)                                                     \
    {                                                                                           \
        if (std::abs(minimum - minimumX()) > 1e-6)                                              \
            setXEnds(minimum, maximumX());                                                      \
    }                                                                                           \
    void Class::setMaximumY(double maximum)                                                     \
    {                                                                                           \
        if (std::abs(maximum - maximumY()) > 1e-6)                                              \
            setMinMaxY(minimumY(), maximum);                                                    \
    }                                                                                           \
    void Class::setMinimumY(double minimum)                                                     \
    {                                                                                           \
        if (std::abs(minimum - minimumY()) > 1e-6)                                              \
            setMinMaxY(minimum, maximumY());                                                    \
    }                                                                                           \
    void Class::xScaleChange(double lower, double upper) { setMinMaxX(lower, upper); }          \
    void Class::yScaleChange(double lower, double upper) { setMinMaxY(lower, upper); }          \
    void Class::mousePressEvent(QMouseEvent *event)                                             \
    {                                                                                           \
        if (JorvWidgetSubscription *first = getJorvSubscription(0)) {                           \
            initMouseScaling(this, event, first->pubNbrCols(), minimumX(), maximumX(),          \
                             minimumY(), maximumY(), 0, 0);                                     \
        }                                                                                       \
        QwtPlot::mousePressEvent(event);                                                        \
    }                                                                                           \
    void Class::mouseMoveEvent(QMouseEvent *event)                                              \
    {                                                                                           \
        moveMouseScaling(event);                                                                \
        QwtPlot::mouseMoveEvent(event);                                                         \
    }

#endif // JORVPLOTMACROS_P_H
