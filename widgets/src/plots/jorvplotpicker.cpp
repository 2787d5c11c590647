/*
 * Formats the tracker text from the pointer's x, or from the fixed zone while one is set, reading
 * the value array through a pointer that must stay valid while the picker is used.
 */
#include "jorvplotpicker.h"

#include <qwt_plot.h>
#include <qwt_text.h>

JorvPlotPicker::JorvPlotPicker(QWidget *canvas, double grid, const Values *values)
    : QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, canvas)
    , m_values(values)
    , m_grid(grid)
{
}

JorvPlotPicker::~JorvPlotPicker() = default;

QwtText JorvPlotPicker::trackerTextF(const QPointF &pos) const
{
    const int zone = m_fixedZone >= 0 ? m_fixedZone + 1 : qRound(pos.x());
    const int position = m_offset + zone - 1;
    // With offset 32, zone 3 is position 34, so an array of 35 values just reaches it.
    if (!m_values || zone + m_offset < 1 || zone + m_offset > m_values->size())
        return QwtText(QStringLiteral("???"));
    return QwtText(QString::asprintf("%i: %g", zone, m_values->at(position)));
}
