#ifndef JORVBICUBICSPLINE_H
#define JORVBICUBICSPLINE_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <QtCore/QVarLengthArray>

// B-spline interpolation of an image (a matrix of doubles stored row after row, sample
// (x, y) at y * width + x), after Thevenaz, Blu and Unser, "Interpolation Revisited"
// (IEEE Transactions on Medical Imaging, 2000): the image is turned into B-spline
// coefficients by causal and anti-causal recursive filtering of its rows and columns, and
// a value between samples is the weighted sum of the coefficients around it. The samples
// are extended by mirror symmetry at both ends. Degrees 2 to 9; the colour map uses 3.
//
// Stateless: every operation works on the arrays it is given.
class JORV3WIDGETS_EXPORT JorvBiCubicSpline
{
public:
    using Array = QVarLengthArray<double, 256>;

    // Replaces the image by its coefficients; false (image unchanged) for another degree
    // or an image that does not hold width * height values.
    bool ImageToCoefficients(Array &image, int width, int height, int degree);
    // The spline at (x, y) in sample coordinates; 0 for a NaN coordinate or another degree.
    double InterpolatedValue(const Array &coefficients, int width, int height, double x, double y,
                             int degree) const;
    // Rotates (degrees) and shifts the image into output, which is sized to width * height.
    // With masking, points taken from outside the image are 0.
    bool Transformation(Array &image, int width, int height, int degree, Array &output, double angle,
                        double xShift, double yShift, double xOrigin, double yOrigin, int masking);

private:
    void ConvertToInterpolationCoefficients(Array &line, const Array &poles, double tolerance);
    double InitialCausalCoefficient(const Array &line, double z, double tolerance);
    double InitialAntiCausalCoefficient(const Array &line, double z);
    void GetRow(const Array &image, int y, Array &line);
    void PutRow(Array &image, int y, const Array &line);
    void GetColumn(const Array &image, int x, Array &line);
    void PutColumn(Array &image, int x, const Array &line);
};

#endif // JORVBICUBICSPLINE_H
