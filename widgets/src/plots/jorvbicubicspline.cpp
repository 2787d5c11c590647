/*
 * Interpolates images with B-splines of degree 2 to 9. ImageToCoefficients replaces the samples by
 * spline coefficients, filtering all rows and then all columns; InterpolatedValue weighs the
 * coefficients around a point to get the value there. It must be given coefficients made with the
 * same degree, not raw samples. Transformation runs both steps to rotate and shift an image, and
 * leaves the coefficients in its input array. Images are stored row by row, and positions beyond
 * the edges are mirrored back inside.
 */
#include "jorvbicubicspline.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// The poles of the recursive filter for each degree, largest magnitude first.
bool polesOf(int degree, JorvBiCubicSpline::Array &poles)
{
    poles.clear();
    switch (degree) {
    case 2:
        poles.append(std::sqrt(8.0) - 3.0);
        break;
    case 3:
        poles.append(std::sqrt(3.0) - 2.0);
        break;
    case 4:
        poles.append(std::sqrt(664.0 - std::sqrt(438976.0)) + std::sqrt(304.0) - 19.0);
        poles.append(std::sqrt(664.0 + std::sqrt(438976.0)) - std::sqrt(304.0) - 19.0);
        break;
    case 5:
        poles.append(std::sqrt(135.0 / 2.0 - std::sqrt(17745.0 / 4.0)) + std::sqrt(105.0 / 4.0) - 13.0 / 2.0);
        poles.append(std::sqrt(135.0 / 2.0 + std::sqrt(17745.0 / 4.0)) - std::sqrt(105.0 / 4.0) - 13.0 / 2.0);
        break;
    case 6:
        poles.append(-0.48829458930304475513011803888378906211227916123938);
        poles.append(-0.081679271076237512597937765737059080653379610398148);
        poles.append(-0.0014141518083258177510872439765585925278641690553467);
        break;
    case 7:
        poles.append(-0.53528043079643816554240378168164607183392315234269);
        poles.append(-0.12255461519232669051527226435935734360548654942730);
        poles.append(-0.0091486948096082769285930216516478534156925639545994);
        break;
    case 8:
        poles.append(-0.57468690924876543053013930412874542429066157804125);
        poles.append(-0.16303526929728093524055189686073705223476814550830);
        poles.append(-0.023632294694844850023403919296361320612665920854629);
        poles.append(-0.00015382131064169091173935253018402160762964054070043);
        break;
    case 9:
        poles.append(-0.60799738916862577900772082395428976943963471853991);
        poles.append(-0.20175052019315323879606468505597043468089886575747);
        poles.append(-0.043222608540481752133321142979429688265852380231497);
        poles.append(-0.0021213069031808184203048965578486234220548560988624);
        break;
    default:
        return false;
    }
    return true;
}

// The centred B-spline of a degree at t: (1 / n!) sum over k of (-1)^k C(n+1, k) (t + (n+1)/2 - k)+^n.
double bspline(int degree, double t)
{
    // For degree 2 at t = 0, u takes the values 1.5, 0.5, -0.5 and -1.5; only the positive ones
    // count, so the sum is 2.25 - 3 * 0.25 = 1.5, and divided by 2! it gives 0.75.
    double factorial = 1.0;
    for (int i = 2; i <= degree; ++i)
        factorial *= i;
    double sum = 0.0;
    double binomial = 1.0;  // C(n+1, k)
    for (int k = 0; k <= degree + 1; ++k) {
        const double u = t + (degree + 1) / 2.0 - k;
        if (u > 0.0)
            sum += ((k % 2) ? -binomial : binomial) * std::pow(u, degree);
        // Steps to the next binomial without factorials; for degree 2 it runs 1, 3, 3, 1.
        binomial = binomial * (degree + 1 - k) / (k + 1);
    }
    return sum / factorial;
}

// The weights of the degree + 1 coefficients from index first on, for the point at x.
void weightsOf(int degree, double x, int first, double *weights)
{
    // A closed form for the cubic case that avoids the general sum. Here first + 1 is floor(x), so
    // w is the fraction of x, from 0 to below 1. At w = 0 the weights are 1/6, 2/3, 1/6 and 0.
    if (degree == 3) {
        const double w = x - (first + 1);
        weights[3] = w * w * w / 6.0;
        weights[0] = 1.0 / 6.0 + w * (w - 1.0) / 2.0 - weights[3];
        weights[2] = w + weights[0] - 2.0 * weights[3];
        weights[1] = 1.0 - weights[0] - weights[2] - weights[3];
        return;
    }
    for (int j = 0; j <= degree; ++j)
        weights[j] = bspline(degree, x - (first + j));
}

int firstIndex(int degree, double x)
{
    // Odd degrees start from the sample at or below x, even ones from the nearest, so that the
    // degree + 1 coefficients lie around x. Degree 3 at 4.3 gives 4 - 1 = 3, covering 3 to 6;
    // degree 2 at 4.6 gives 5 - 1 = 4, covering 4 to 6.
    const double base = (degree % 2) ? std::floor(x) : std::floor(x + 0.5);
    return int(base) - degree / 2;
}

// Whole-sample mirror: -k maps to k, N - 1 + k to N - 1 - k.
int mirrored(int k, int n)
{
    // A single sample would make the period 0 and the remainder below undefined.
    if (n <= 1)
        return 0;
    // The mirrored line repeats after 2n - 2 steps. For n = 4 the period is 6: -2 gives 2, 4 gives
    // 6 - 4 = 2, and 7 gives 1.
    const int period = 2 * n - 2;
    int m = std::abs(k) % period;
    if (m >= n)
        m = period - m;
    return m;
}

} // namespace

bool JorvBiCubicSpline::ImageToCoefficients(Array &image, int width, int height, int degree)
{
    Array poles;
    if (!polesOf(degree, poles)) {
        std::fputs("Invalid spline degree\n", stdout);
        return false;
    }
    if (width <= 0 || height <= 0 || image.size() != width * height)
        return false;  // not an image of that size: left as it is
    const double tolerance = std::numeric_limits<double>::epsilon();
    Array line;
    // The helpers take the row or column length from the size of this buffer, so it must be set to
    // the width here and to the height before the column pass.
    line.resize(width);
    for (int y = 0; y < height; ++y) {
        GetRow(image, y, line);
        ConvertToInterpolationCoefficients(line, poles, tolerance);
        PutRow(image, y, line);
    }
    line.resize(height);
    for (int x = 0; x < width; ++x) {
        GetColumn(image, x, line);
        ConvertToInterpolationCoefficients(line, poles, tolerance);
        PutColumn(image, x, line);
    }
    return true;
}

void JorvBiCubicSpline::ConvertToInterpolationCoefficients(Array &c, const Array &poles, double tolerance)
{
    const int n = c.size();
    // A lone sample is already its own coefficient, and the start value of the backward pass would
    // read c[n - 2].
    if (n == 1)
        return;
    // The gain that makes up for the scaling of the filter passes. The cubic pole, about -0.268,
    // gives 1.268 * 4.732 = 6.
    double lambda = 1.0;
    for (double z : poles)
        lambda *= (1.0 - z) * (1.0 - 1.0 / z);
    for (double &value : c)
        value *= lambda;
    // Each pole filters the line in place, forwards and then backwards, on the result of the pole
    // before. The start values need this order: the first is taken from the line before the
    // forward pass, the second from its outcome.
    for (double z : poles) {
        c[0] = InitialCausalCoefficient(c, z, tolerance);
        for (int i = 1; i < n; ++i)
            c[i] += z * c[i - 1];
        c[n - 1] = InitialAntiCausalCoefficient(c, z);
        for (int i = n - 2; i >= 0; --i)
            c[i] = z * (c[i + 1] - c[i]);
    }
}

double JorvBiCubicSpline::InitialCausalCoefficient(const Array &c, double z, double tolerance)
{
    const int n = c.size();
    long horizon = n;
    // The number of terms after which the powers of z fall below the tolerance. For the cubic pole
    // and double precision this is 28, so longer lines stop after 28 samples.
    if (tolerance > 0.0)
        horizon = long(std::ceil(std::log(tolerance) / std::log(std::fabs(z))));
    if (horizon < n) {
        double zn = z;
        double sum = c[0];
        for (long i = 1; i < horizon; ++i) {
            sum += zn * c[i];
            zn *= z;
        }
        return sum;
    }
    // The exact start value for short lines, summed over one mirrored period: the two end samples
    // occur once in it, the inner ones twice. The division by 1 - z^(2n - 2) adds up all further
    // periods.
    double sum = c[0] + std::pow(z, n - 1) * c[n - 1];
    for (int i = 1; i <= n - 2; ++i)
        sum += (std::pow(z, i) + std::pow(z, 2 * n - 2 - i)) * c[i];
    return sum / (1.0 - std::pow(z, 2 * n - 2));
}

double JorvBiCubicSpline::InitialAntiCausalCoefficient(const Array &c, double z)
{
    const int n = c.size();
    return (z / (z * z - 1.0)) * (z * c[n - 2] + c[n - 1]);
}

double JorvBiCubicSpline::InterpolatedValue(const Array &coefficients, int width, int height, double x,
                                            double y, int degree) const
{
    // NaN has no valid conversion to an integer index.
    if (std::isnan(x) || std::isnan(y))
        return 0.0;
    // The limit of 9 also keeps the degree + 1 weights within the arrays of 10 below.
    if (degree < 2 || degree > 9) {
        std::fputs("invalid spline degree\n", stdout);
        return 0.0;
    }
    if (width <= 0 || height <= 0 || coefficients.size() < width * height)
        return 0.0;
    const int xFirst = firstIndex(degree, x);
    const int yFirst = firstIndex(degree, y);
    double xWeights[10];
    double yWeights[10];
    weightsOf(degree, x, xFirst, xWeights);
    weightsOf(degree, y, yFirst, yWeights);

    // The two-dimensional weight is the product of a column and a row weight, so each row is
    // summed first and then weighted as a whole.
    double value = 0.0;
    for (int j = 0; j <= degree; ++j) {
        const int row = mirrored(yFirst + j, height) * width;
        double rowSum = 0.0;
        for (int i = 0; i <= degree; ++i)
            rowSum += xWeights[i] * coefficients[row + mirrored(xFirst + i, width)];
        value += yWeights[j] * rowSum;
    }
    return value;
}

bool JorvBiCubicSpline::Transformation(Array &image, int width, int height, int degree, Array &output,
                                       double angle, double xShift, double yShift, double xOrigin,
                                       double yOrigin, int masking)
{
    if (!ImageToCoefficients(image, width, height, degree)) {
        std::fputs("change of basis failed\n", stdout);
        return false;
    }
    const double radians = angle * M_PI / 180.0;
    const double a11 = std::cos(radians);
    const double a12 = -std::sin(radians);
    const double a21 = std::sin(radians);
    const double a22 = std::cos(radians);
    // The loop runs over output pixels and looks up where each comes from, which leaves no gaps.
    // The constant parts are taken out here: the source is the origin plus the rotated distance of
    // the pixel from origin and shift. With angle 0 and xShift 1, sx is x - 1, so the picture
    // moves one pixel to the right.
    const double x0 = a11 * (xShift + xOrigin) + a12 * (yShift + yOrigin);
    const double y0 = a21 * (xShift + xOrigin) + a22 * (yShift + yOrigin);
    const double shiftX = xOrigin - x0;
    const double shiftY = yOrigin - y0;

    // The output is sized here: callers need not know how many values it takes.
    output.resize(std::max(width, 0) * std::max(height, 0));
    // Later pixels still read the coefficients in image, so output must be a different array.
    int k = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double sx = shiftX + a12 * y + a11 * x;
            const double sy = shiftY + a22 * y + a21 * x;
            // With masking, points more than half a pixel outside the sample grid become 0;
            // without it they get the mirrored picture.
            if (masking && (sx <= -0.5 || sx >= width - 0.5 || sy <= -0.5 || sy >= height - 0.5))
                output[k++] = 0.0;
            else
                output[k++] = InterpolatedValue(image, width, height, sx, sy, degree);
        }
    }
    return true;
}

void JorvBiCubicSpline::GetRow(const Array &image, int y, Array &line)
{
    const int width = line.size();
    for (int x = 0; x < width; ++x)
        line[x] = image[y * width + x];
}

void JorvBiCubicSpline::PutRow(Array &image, int y, const Array &line)
{
    const int width = line.size();
    for (int x = 0; x < width; ++x)
        image[y * width + x] = line[x];
}

void JorvBiCubicSpline::GetColumn(const Array &image, int x, Array &line)
{
    const int height = line.size();
    // The line has one entry per row, so the width follows from the image size: 12 values and a
    // line of 3 give 4. The line must not be empty.
    const int width = image.size() / height;
    for (int y = 0; y < height; ++y)
        line[y] = image[y * width + x];
}

void JorvBiCubicSpline::PutColumn(Array &image, int x, const Array &line)
{
    const int height = line.size();
    const int width = image.size() / height;
    for (int y = 0; y < height; ++y)
        image[y * width + x] = line[y];
}
