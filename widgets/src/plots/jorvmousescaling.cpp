/*
 * Turns mouse drags over a plot's axis widgets into new scale ends: the left button shifts a
 * scale, the right button zooms it. initMouseScaling must come first, on the press; it records the
 * scale ends, the axis rectangles and where along an axis the press fell. moveMouseScaling then
 * expresses each move as a step in percent from that point, and moveX or moveVertical computes the
 * ends from it. The results leave through the scale change hooks; no scale is set here, so a
 * derived class has to apply them.
 */
#include "jorvmousescaling.h"

#include <QtGui/QMouseEvent>

#include <qwt_plot.h>
#include <qwt_scale_widget.h>

#include <algorithm>

namespace {

// Percent along a rectangle's length, growing rightward or downward. The divisor is the
// distance between the first and last pixel.
int percentAlong(int offset, int length)
{
    // With a length of 201 pixels, offset 0 gives 0, offset 100 gives 10050 / 200 = 50 and offset
    // 200 gives 100. The length must be above 1, which draggable checks before a percentage is
    // taken.
    return (offset * 100 + 50) / (length - 1);
}

// An axis widget one pixel long has no distance to divide by: it takes no drags.
bool draggable(const QRect &rect, Qt::Orientation orientation)
{
    return (orientation == Qt::Horizontal ? rect.width() : rect.height()) > 1;
}

} // namespace

// Empty defaults, so a derived class overrides only the axes and gestures it handles.
void JorvMouseScaling::xScaleMove(int, int) {}
void JorvMouseScaling::xScaleZoom(int, int) {}
void JorvMouseScaling::xScaleChange(double, double) {}
void JorvMouseScaling::yScaleMove(int, int) {}
void JorvMouseScaling::yScaleZoom(int, int) {}
void JorvMouseScaling::yScaleChange(double, double) {}
void JorvMouseScaling::zScaleMove(int, int) {}
void JorvMouseScaling::zScaleZoom(int, int) {}
void JorvMouseScaling::zScaleChange(double, double) {}

int JorvMouseScaling::XPercent(int x) const
{
    return percentAlong(x - m_x.rect.left(), m_x.rect.width());
}

int JorvMouseScaling::YPercent(int y) const
{
    return percentAlong(y - m_y.rect.top(), m_y.rect.height());
}

int JorvMouseScaling::ZPercent(int y) const
{
    return percentAlong(y - m_z.rect.top(), m_z.rect.height());
}

void JorvMouseScaling::initMouseScaling(const QwtPlot *plot, QMouseEvent *event, int xLimit,
                                        double xMin, double xMax, double yMin, double yMax,
                                        double zMin, double zMax)
{
    m_plot = plot;
    if (!event || !plot)
        return;

    auto start = [](Axis &axis, double lower, double upper) {
        axis.currentLower = axis.startLower = lower;
        axis.currentUpper = axis.startUpper = upper;
        axis.lastStep = 0;
        // -1 marks an axis on which no press fell; moveMouseScaling leaves such an axis alone.
        axis.startPercentage = -1;
    };
    start(m_x, xMin, xMax);
    start(m_y, yMin, yMax);
    start(m_z, zMin, zMax);
    m_xLimit = xLimit;

    // The position must be in the plot's own coordinates, because the geometry of its axis widgets
    // is.
    const QPoint pos = event->pos();
    const bool bottom = plot->axisEnabled(QwtPlot::xBottom);
    if (bottom) {
        m_x.rect = plot->axisWidget(QwtPlot::xBottom)->geometry();
        if (m_x.rect.contains(pos) && draggable(m_x.rect, Qt::Horizontal))
            m_x.startPercentage = XPercent(pos.x());
    }
    // The x rectangle is trimmed to the span between the vertical axes only after its
    // start percentage was taken; the trimmed one serves the hit tests of later moves.
    if (plot->axisEnabled(QwtPlot::yLeft)) {
        m_y.rect = plot->axisWidget(QwtPlot::yLeft)->geometry();
        if (m_y.rect.contains(pos) && draggable(m_y.rect, Qt::Vertical))
            m_y.startPercentage = YPercent(pos.y());
        if (bottom)
            m_x.rect.setLeft(m_y.rect.right() + 1);
    }
    if (plot->axisEnabled(QwtPlot::yRight)) {
        m_z.rect = plot->axisWidget(QwtPlot::yRight)->geometry();
        if (m_z.rect.contains(pos) && draggable(m_z.rect, Qt::Vertical))
            m_z.startPercentage = ZPercent(pos.y());
        if (bottom)
            m_x.rect.setRight(m_z.rect.left() - 1);
    }
}

void JorvMouseScaling::moveMouseScaling(QMouseEvent *event)
{
    if (!event || !m_plot)
        return;
    const QPoint pos = event->pos();
    // An axis reacts only if the press fell on it and the pointer is still over its rectangle; a
    // move outside changes nothing.
    auto hit = [&](int axisId, const Axis &axis, Qt::Orientation orientation) {
        return m_plot->axisEnabled(axisId) && axis.startPercentage != -1
            && axis.rect.contains(pos) && draggable(axis.rect, orientation);
    };
    // Vertical percentages grow downward, so vertical steps are start minus current: dragging up
    // from 60 to 40 gives +20, while a drag to the right gives a positive x step.
    if (hit(QwtPlot::xBottom, m_x, Qt::Horizontal))
        moveX(XPercent(pos.x()) - m_x.startPercentage, event->buttons());
    else if (hit(QwtPlot::yLeft, m_y, Qt::Vertical))
        moveVertical(m_y, m_y.startPercentage - YPercent(pos.y()), event->buttons(), false);
    else if (hit(QwtPlot::yRight, m_z, Qt::Vertical))
        moveVertical(m_z, m_z.startPercentage - ZPercent(pos.y()), event->buttons(), true);
}

void JorvMouseScaling::moveX(int step, Qt::MouseButtons buttons)
{
    // Moves within the same percent change nothing, so no hook is called for them.
    if (step == m_x.lastStep)
        return;
    m_x.lastStep = step;
    const double startLower = m_x.startLower;
    const double startUpper = m_x.startUpper;

    // The x ends stay on half positions so that whole array positions fall between them.
    if (buttons == Qt::RightButton) {
        xScaleZoom(step, m_x.startPercentage);
        // The pressed position stays in view, because the lower end stops below the pivot and the
        // upper end above it. With a limit of 100, ends 0.5 and 100.5, a press at 50 % and step
        // -20, the pivot is 51 and the ends become 20.5 and 80.5.
        const int pivot = std::min(
            qRound(startLower + (startUpper - startLower) * m_x.startPercentage / 100.0), m_xLimit);
        const double f = double(m_xLimit * step) / 100.0;
        m_x.currentLower = std::max(0, std::min(qRound(startLower - f - 0.5), pivot - 1)) + 0.5;
        m_x.currentUpper = std::max(qRound(startUpper + f - 0.5), pivot) + 0.5;
    } else if (buttons == Qt::LeftButton) {
        xScaleMove(step, m_x.startPercentage);
        // The width is kept and the window stops at both limits. With a limit of 100, ends 20.5
        // and 60.5 become 10.5 and 50.5 for step 10, and 60.5 and 100.5 for step -50.
        const int width = qRound(startUpper - startLower);
        m_x.currentLower = std::max(0, std::min(qRound(startLower - double(m_xLimit * step) / 100.0 - 0.5),
                                                m_xLimit - width)) + 0.5;
        m_x.currentUpper = m_x.currentLower + width;
    }
    xScaleChange(m_x.currentLower, m_x.currentUpper);
}

void JorvMouseScaling::moveVertical(Axis &axis, int step, Qt::MouseButtons buttons, bool isZ)
{
    if (step == axis.lastStep)
        return;
    axis.lastStep = step;
    const int range = qRound(axis.startUpper - axis.startLower);

    if (buttons == Qt::RightButton) {
        if (isZ)
            zScaleZoom(step, axis.startPercentage);
        else
            yScaleZoom(step, axis.startPercentage);
        // 20 % of the axis doubles the range; it never shrinks below 1.0.
        const double half = std::max(double((range * step) / 20) + (axis.startUpper - axis.startLower), 1.0) / 2.0;
        // Zooming keeps the centre where it is: on a scale from 0 to 100, step -10 gives a range
        // of 100 - 50 = 50 and the ends 25 and 75.
        const double centre = (axis.currentLower + axis.currentUpper) / 2.0;
        axis.currentLower = centre - half;
        axis.currentUpper = centre + half;
    } else if (buttons == Qt::LeftButton) {
        if (isZ)
            zScaleMove(step, axis.startPercentage);
        else
            yScaleMove(step, axis.startPercentage);
        // An upward drag has a positive step and lowers both ends, so the content follows the
        // pointer. Step 10 on a scale from 0 to 100 shifts by 50, to -50 and 50.
        const double shift = double((step * range) / 10) / 2.0;
        axis.currentLower = axis.startLower - shift;
        axis.currentUpper = axis.startUpper - shift;
    }
    if (isZ)
        zScaleChange(axis.currentLower, axis.currentUpper);
    else
        yScaleChange(axis.currentLower, axis.currentUpper);
}
