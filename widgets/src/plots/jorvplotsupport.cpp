/*
 * Reads and changes a plot's axes through Qwt, and converts between scale settings and the text
 * kept for them. The functions hold no state of their own: the scale ends come from the plot at
 * each call, while the flags are handed in by the caller. The string scalePropertiesText builds
 * has the key:number form that parseProperties takes apart.
 */
#include "jorvplotsupport_p.h"

#include <jorvwidgets/jorvwidgetproperties.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtGui/QPen>

#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

namespace JorvPlotInternal {

void attachGrid(QwtPlotGrid *grid, QwtPlot *plot)
{
    // In Qt a pen of width 0 is cosmetic: it stays one pixel wide under any painter scaling.
    QPen major(Qt::black, 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    QPen minor(Qt::gray, 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    grid->setMajorPen(major);
    grid->setMinorPen(minor);
    grid->attach(plot);
}

void offerForDragging(QwtPlot *plot, int axisId, Qt::CursorShape shape)
{
    QwtScaleWidget *axis = plot->axisWidget(axisId);
    axis->setCursor(shape);
    axis->setToolTip(QCoreApplication::translate(
        "JorvMouseScaling", "drag left mouse button to move or right mouse button to zoom scale"));
}

double lowerEnd(const QwtPlot *plot, int axisId)
{
    return plot->axisScaleDiv(axisId).lowerBound();
}

double upperEnd(const QwtPlot *plot, int axisId)
{
    return plot->axisScaleDiv(axisId).upperBound();
}

int minScaleWidth(const QwtPlot *plot)
{
    int start = 0;
    int end = 0;
    plot->axisWidget(QwtPlot::xBottom)->getMinBorderDist(start, end);
    return start;
}

void setMinScaleWidth(QwtPlot *plot, int start)
{
    // The end distance is reset to 0 each time; minScaleWidth reports the start distance only.
    plot->axisWidget(QwtPlot::xBottom)->setMinBorderDist(start, 0);
    plot->replot();
}

void setAxisTitleFont(QwtPlot *plot, int axisId, const QFont &font)
{
    // Only the text of the old title is carried over; its other attributes, such as a colour,
    // return to their defaults.
    QwtText title(plot->axisTitle(axisId).text());
    title.setFont(font);
    plot->setAxisTitle(axisId, title);
}

QString scaleText(double value)
{
    // QString::number ignores the locale, so the decimal sign is a point and cannot clash with the
    // comma between parts.
    return QString::number(value, 'f', 1);
}

QString flagText(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

QVector<QPair<QString, double>> parseProperties(const QString &value)
{
    QVector<QPair<QString, double>> parsed;
    const QStringList parts = value.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        // From "minX:2.5,foo,maxX:abc" only the pair minX, 2.5 remains.
        if (pieces.size() != 2)
            continue;
        bool ok = false;
        const double number = pieces.at(1).toDouble(&ok);
        if (ok)
            parsed.append(qMakePair(pieces.at(0), number));
    }
    return parsed;
}

bool flagValue(double value)
{
    return qRound(value) != 0;
}

int nameIndexOf(const JorvWidgetProperties &properties, const QString &tagName)
{
    const int size = properties.getNamesSize();
    for (int i = 0; i < size; ++i) {
        const QString name = properties.getName(i);
        // Every string ends with the empty string, so without the first test an unbound name would
        // catch every update.
        if (!name.isEmpty() && tagName.endsWith(name, Qt::CaseSensitive))
            return i;
    }
    return -1;
}

QString scalePropertiesText(const QwtPlot *plot, bool autoScaleY, bool centredX, bool reversedX)
{
    // A reversed axis running from 10 to 0 is written as minX:10.0,maxX:0.0, so its ends belong
    // together with the reversedX flag.
    return QStringLiteral("minX:%1,maxX:%2,minY:%3,maxY:%4,autoscaleY:%5,centeredX:%6,reversedX:%7")
        .arg(scaleText(lowerEnd(plot, QwtPlot::xBottom)), scaleText(upperEnd(plot, QwtPlot::xBottom)),
             scaleText(lowerEnd(plot, QwtPlot::yLeft)), scaleText(upperEnd(plot, QwtPlot::yLeft)),
             flagText(autoScaleY), flagText(centredX), flagText(reversedX));
}

} // namespace JorvPlotInternal
