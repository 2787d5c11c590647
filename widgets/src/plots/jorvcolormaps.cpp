/*
 * Supplies the fixed colour ramps, the demo surface and the zoomer's tracker text; the colour
 * stops are fractions of whatever z range is mapped, so they need no change when the range does.
 */
#include "jorvcolormaps.h"

#include <qwt_text.h>

#include <cmath>

JorvColorMap::JorvColorMap()
    : QwtLinearColorMap(Qt::darkGray, Qt::red, QwtColorMap::RGB)
{
    addColorStop(0.01, Qt::darkCyan);
    addColorStop(0.4, Qt::cyan);
    addColorStop(0.6, Qt::green);
    addColorStop(0.8, Qt::yellow);
}

DemoColorMap::DemoColorMap()
    : QwtLinearColorMap(Qt::darkCyan, Qt::red, QwtColorMap::RGB)
{
    addColorStop(0.1, Qt::cyan);
    addColorStop(0.6, Qt::green);
    addColorStop(0.95, Qt::yellow);
}

DemoSpectrogramData::DemoSpectrogramData()
{
    setInterval(Qt::XAxis, QwtInterval(-1.5, 1.5));
    setInterval(Qt::YAxis, QwtInterval(-1.5, 1.5));
    setInterval(Qt::ZAxis, QwtInterval(0.0, 10.0));
}

// Rises without bound towards (0, 0.842) and (0, -0.842), well past the z interval's top of 10. At
// the origin a is about -0.709 and b is 0, giving about 1.99.
double DemoSpectrogramData::value(double x, double y) const
{
    const double c = 0.842;
    const double a = x * x + (y - c) * (y + c);
    const double b = 2 * x * (y + c);
    return 1.0 / (a * a + b * b);
}

JorvZoomer::JorvZoomer(QWidget *canvas)
    : QwtPlotZoomer(canvas)
{
}

QwtText JorvZoomer::trackerTextF(const QPointF &pos) const
{
    QColor background(Qt::white);
    background.setAlpha(200);
    // Position (12.6, 3.2) reads "13, 3".
    QwtText text(QString::number(qRound(pos.x()), 'g', 6) + QStringLiteral(", ")
                 + QString::number(qRound(pos.y()), 'g', 6));
    text.setBackgroundBrush(QBrush(background));
    return text;
}
