#ifndef JORVMOUSESCALING_H
#define JORVMOUSESCALING_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <QtCore/QRect>

QT_BEGIN_NAMESPACE
class QMouseEvent;
QT_END_NAMESPACE
class QwtPlot;

// Lets the user move and zoom a plot's scales by dragging on its axes: the left button
// moves the scale under the pointer, the right button zooms it. x is the bottom axis,
// y the left axis, z the right axis (the colour bar of the colour map).
//
// A mix-in of the plot widgets: the widget calls initMouseScaling from its mouse-press
// handler and moveMouseScaling from its mouse-move handler, and overrides the change
// hooks to apply the new ends. A drag is absolute with respect to the press. GUI thread.
class JORV3WIDGETS_EXPORT JorvMouseScaling
{
public:
    JorvMouseScaling() = default;

    // xLimit is the number of array positions on the x axis; zeros for unscaled axes.
    void initMouseScaling(const QwtPlot *plot, QMouseEvent *event, int xLimit, double xMin,
                          double xMax, double yMin, double yMax, double zMin, double zMax);
    // Calls at most one move or zoom hook and one change hook.
    void moveMouseScaling(QMouseEvent *event);

protected:
    // Not virtual by design: widgets are deleted through their Qt base.
    ~JorvMouseScaling() = default;

    virtual void xScaleMove(int step, int startPercentage);
    virtual void xScaleZoom(int step, int startPercentage);
    virtual void xScaleChange(double lower, double upper);
    virtual void yScaleMove(int step, int startPercentage);
    virtual void yScaleZoom(int step, int startPercentage);
    virtual void yScaleChange(double lower, double upper);
    virtual void zScaleMove(int step, int startPercentage);
    virtual void zScaleZoom(int step, int startPercentage);
    virtual void zScaleChange(double lower, double upper);

private:
    // One dragged scale: its ends at the press and after the last move.
    struct Axis
    {
        int lastStep = 0;
        int startPercentage = -1;   // -1: the press was not on this axis
        double currentLower = 0.0;
        double startLower = 0.0;
        double currentUpper = 0.0;
        double startUpper = 0.0;
        QRect rect;                 // axis widget geometry in plot coordinates
    };

    int XPercent(int x) const;
    int YPercent(int y) const;
    int ZPercent(int y) const;

    void moveX(int step, Qt::MouseButtons buttons);
    // y and z share their arithmetic; only the hooks differ.
    void moveVertical(Axis &axis, int step, Qt::MouseButtons buttons, bool isZ);

    const QwtPlot *m_plot = nullptr;  // not owned
    int m_xLimit = 0;
    Axis m_x;
    Axis m_y;
    Axis m_z;
};

#endif // JORVMOUSESCALING_H
