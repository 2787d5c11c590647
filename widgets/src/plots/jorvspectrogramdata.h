#ifndef JORVSPECTROGRAMDATA_H
#define JORVSPECTROGRAMDATA_H

#include "jorvbicubicspline.h"

#include <qwt_matrix_raster_data.h>

// The raster of the colour map: a matrix of values (row r, column c at r * columns + c)
// drawn as cells on x = 1 .. columns and y = 1 .. rows, optionally centred on (0, 0),
// reversed in x, and smoothed with bicubic B-splines. The colour range is the stored one,
// or, with auto-scale, the mean +- 2.2 standard deviations of the values.
//
// Reads the widget's value array without owning it; built anew after every change, so
// value() only reads and may run in several render threads at once.
class JORV3WIDGETS_EXPORT JorvSpectrogramData : public QwtMatrixRasterData, public JorvBiCubicSpline
{
public:
    using Array = JorvBiCubicSpline::Array;

    JorvSpectrogramData(const Array *history, int rows, int columns, double zMin, double zMax,
                        bool autoScale, bool centred, bool reversed, bool ignoreZeros, bool spline);
    ~JorvSpectrogramData() override;

    double value(double x, double y) const override;

    // The rows and columns left for the spline after leading and trailing empty ones.
    int firstRow() const { return m_firstRow; }
    int lastRow() const { return m_lastRow; }
    int firstColumn() const { return m_firstColumn; }
    int lastColumn() const { return m_lastColumn; }

    // Values of magnitude at most 1e-6 are no measurement.
    static bool isZero(double value);

private:
    double at(int row, int column) const;
    void trimEmptyEdges();
    double ringMean(int row, int column) const;

    const Array *m_history;  // not owned
    Array m_coefficients;
    int m_rows;
    int m_firstRow = 0;
    int m_lastRow;
    int m_imageRows = 0;
    int m_columns;
    int m_firstColumn = 0;
    int m_lastColumn;
    int m_imageColumns = 0;
    bool m_ignoreZeros;
    bool m_spline;
    double m_xOffset = -0.5;
    double m_yOffset = -0.5;
};

#endif // JORVSPECTROGRAMDATA_H
