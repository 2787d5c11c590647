#ifndef JORVPLOTPICKER_H
#define JORVPLOTPICKER_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <QtCore/QVarLengthArray>

#include <qwt_plot_picker.h>

// The zone histogram's picker: its tracker shows the 1-based zone under the pointer (or
// the zone being dragged), a colon and the zone's value in the shown row.
class JORV3WIDGETS_EXPORT JorvPlotPicker : public QwtPlotPicker
{
public:
    using Values = QVarLengthArray<double, 256>;

    // values: the histogram's first value array; not owned.
    JorvPlotPicker(QWidget *canvas, double grid, const Values *values);
    ~JorvPlotPicker() override;

    void setFixedZone(int zone) { m_fixedZone = zone; }  // 0-based; -1: none
    int fixedZone() const { return m_fixedZone; }
    void setOffset(int offset) { m_offset = offset; }    // first position of the shown row
    int offset() const { return m_offset; }
    void setGrid(double grid) { m_grid = grid; }
    double grid() const { return m_grid; }

    QwtText trackerTextF(const QPointF &pos) const override;

private:
    int m_fixedZone = -1;
    const Values *m_values;
    int m_offset = 0;
    double m_grid;
};

#endif // JORVPLOTPICKER_H
