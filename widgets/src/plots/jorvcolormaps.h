#ifndef JORVCOLORMAPS_H
#define JORVCOLORMAPS_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <qwt_color_map.h>
#include <qwt_matrix_raster_data.h>
#include <qwt_plot_zoomer.h>

// The colours of the colour map's image and colour bar: dark grey at the bottom of the
// range (little or nothing measured), through dark cyan, cyan, green and yellow to red.
class JORV3WIDGETS_EXPORT JorvColorMap : public QwtLinearColorMap
{
public:
    JorvColorMap();
};

// Preview shown in Qt Designer and until the first data arrives.
class JORV3WIDGETS_EXPORT DemoColorMap : public QwtLinearColorMap
{
public:
    DemoColorMap();
};

class JORV3WIDGETS_EXPORT DemoSpectrogramData : public QwtMatrixRasterData
{
public:
    DemoSpectrogramData();
    double value(double x, double y) const override;
};

// The colour map's zoomer: its tracker shows the nearest whole x and y.
class JORV3WIDGETS_EXPORT JorvZoomer : public QwtPlotZoomer
{
public:
    explicit JorvZoomer(QWidget *canvas);
    QwtText trackerTextF(const QPointF &pos) const override;
};

#endif // JORVCOLORMAPS_H
