#pragma once

// Slice-lip spline model: a natural cubic spline through the positions of all
// zones (zone i at x = i + 1, in zone units), continued as straight lines
// beyond the first and the last zone. From it come the lip geometry (ten
// samples per zone, for display) and a bending value per zone.
//
// Second base of the CD control engine, which supplies the verbose level and
// log prefix and receives the results through the two notifications. Used in
// the thread of its CD control instance only; no locks.

#include "cdcontrolarrays.h"
#include "matrix.h"

QT_BEGIN_NAMESPACE
class QString;
QT_END_NAMESPACE

namespace cdcontrol {

class CdControlSliceLip
{
public:
    explicit CdControlSliceLip(int zones);
    virtual ~CdControlSliceLip();

    CdControlSliceLip(const CdControlSliceLip &) = delete;
    CdControlSliceLip &operator=(const CdControlSliceLip &) = delete;

    // 0 (quiet) in the model; the instance supplies its own.
    virtual int VerboseLevel() const;
    // Prefix of every log line (instance name and colon); may be null.
    virtual const char *LogPrefix() const;
    // Results of a calculation; mode is passed on unchanged from the request.
    virtual void SliceLipGeometryChanged(const DoubleArray &geometry, int mode);
    virtual void SliceLipBendingChanged(const DoubleArray &bending, int mode);

    // Resizes the model for n zones and rebuilds the spline matrix; n <= 1 is ignored.
    void InitSliceLip(int n);
    // Fills the spline system for n = rows / 4 zones.
    void BuildSplineMatrix();

    // The whole calculation from one position per zone: false, with nothing
    // changed, for fewer than 2 zones or a position count that is not the
    // zone count.
    bool CalculateSliceLipGeometry(const DoubleArray &positions, int mode);
    // Evaluations of the current coefficients.
    bool CalculateGeometryProfile(int mode);
    bool CalculateSliceLipBending(int mode);

    // Walks from start toward target in passes, each zone's step capped by the
    // stepping maximum and, near the bending maximum, by the room left below
    // it (0 disables either); the bending is re-evaluated after every pass.
    // Stops when every zone is within the deadband of its target or moved by
    // no more than it, or after 99 passes. target holds the positions reached
    // on return, and the geometry and bending of the last pass are notified.
    // False, with nothing changed, for fewer than 2 zones or a start count
    // (or a target shorter) than the zone count.
    bool IterateSliceLipSetpoints(DoubleArray start, DoubleArray &target, double bendingMaximum,
                                  double steppingMaximum, double deadband, int mode);

protected:
    // Sets the right-hand side from the positions (one per zone) and solves
    // the spline system into the coefficients. The system depends only on the
    // zone count, so it is decomposed once per spline matrix and the factors
    // are reused: the result is identical to a fresh matrix::solve.
    // A singular system leaves the former coefficients; an exception is logged.
    void SolveSliceLipSpline(const DoubleArray &positions);
    // Bending per zone from the coefficients, without log or notification;
    // returns the largest unscaled second derivative seen.
    double UpdateSliceLipBending();
    // Debug line: the log prefix followed by the text.
    void SliceLipLog(const QString &text) const;

    Vector m_sliceLipRhs;           // 4n: entries 4i and 4i+3 hold zone i's position
    matrix m_splineMatrix;          // 4n x 4n, depends only on n
    Vector m_sliceLipCoefficients;  // 4n: mL, bL, (a, b, c, d) per segment, mR, bR
    DoubleArray m_sliceLipGeometry; // 10 (n + 1) samples at x = 0.1 .. n + 1, 2 decimals
    DoubleArray m_sliceLipBending;  // n, 1 decimal; ends 0

private:
    // The factors belong to the block m_splineFactorSource shares with
    // m_splineMatrix; any change to the spline matrix detaches it from that
    // block, which makes the factors stale.
    matrix m_splineFactorSource;
    matrix m_splineFactors;
    IndexVector m_splinePermutation;
    bool m_splineDecomposed = false;
};

} // namespace cdcontrol
