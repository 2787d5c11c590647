#ifndef JORVPLOTSUPPORT_P_H
#define JORVPLOTSUPPORT_P_H

// What the plot widgets share: grid and axis looks, the ends of a scale, and the value
// strings they keep in a form's widget-properties file. Not part of the library's API.

#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtGui/QFont>

class QwtPlot;
class QwtPlotGrid;
class JorvWidgetProperties;

namespace JorvPlotInternal {

// Dotted black major and grey minor lines, attached to the plot.
void attachGrid(QwtPlotGrid *grid, QwtPlot *plot);
// The resize cursor and the tool tip that offer an axis for mouse scaling.
void offerForDragging(QwtPlot *plot, int axisId, Qt::CursorShape shape);

// The two bounds of an axis's scale in the order the scale holds them: with a reversed
// axis the lower end is the larger value.
double lowerEnd(const QwtPlot *plot, int axisId);
double upperEnd(const QwtPlot *plot, int axisId);

int minScaleWidth(const QwtPlot *plot);
void setMinScaleWidth(QwtPlot *plot, int start);
void setAxisTitleFont(QwtPlot *plot, int axisId, const QFont &font);

// A value of a properties string: fixed point with one decimal, or 1 / 0 for a flag.
QString scaleText(double value);
QString flagText(bool flag);
// "key:number,key:number...": the parts with exactly two pieces whose second is a number,
// in the order of the string; anything else is skipped.
QVector<QPair<QString, double>> parseProperties(const QString &value);
bool flagValue(double value);

// The name index an update belongs to: the first whose name the update's tag name ends
// with (value names, then mode and state name); -1 for none. Unbound (empty) names
// match nothing.
int nameIndexOf(const JorvWidgetProperties &properties, const QString &tagName);

// The x and y keys shared by the trend plot and the histogram. The reversal is applied
// before the x ends, because a reversed scale stores its ends in reversed order.
template <typename Plot>
bool applyScaleProperty(Plot *plot, const QString &key, double value)
{
    if (key == QLatin1String("minX"))
        plot->setMinimumX(value);
    else if (key == QLatin1String("maxX"))
        plot->setMaximumX(value);
    else if (key == QLatin1String("minY"))
        plot->setMinimumY(value);
    else if (key == QLatin1String("maxY"))
        plot->setMaximumY(value);
    else if (key == QLatin1String("autoscaleY"))
        plot->setAutoScaleY(flagValue(value));
    else if (key == QLatin1String("centeredX"))
        plot->setCenteredX(flagValue(value));
    else
        return false;
    return true;
}

template <typename Plot, typename Extra>
void loadScaleProperties(Plot *plot, const QString &value, Extra extra)
{
    const QVector<QPair<QString, double>> parts = parseProperties(value);
    for (const auto &part : parts) {
        if (part.first == QLatin1String("reversedX"))
            plot->setReversedX(flagValue(part.second));
    }
    for (const auto &part : parts) {
        if (part.first != QLatin1String("reversedX") && !applyScaleProperty(plot, part.first, part.second))
            extra(part.first, part.second);
    }
}

// "minX:..,maxX:..,minY:..,maxY:..,autoscaleY:..,centeredX:..,reversedX:.."
QString scalePropertiesText(const QwtPlot *plot, bool autoScaleY, bool centredX, bool reversedX);

} // namespace JorvPlotInternal

#endif // JORVPLOTSUPPORT_P_H
