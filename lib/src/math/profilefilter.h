#ifndef JORV_PROFILEFILTER_H
#define JORV_PROFILEFILTER_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QVarLengthArray>

namespace jvl {

// Smooths successive CD profiles over time, zone by zone, or a single value, either
// exponentially (a filter argument above 1e-6 and at most 1 is the new value's weight) or
// as a moving average over n profiles (the argument rounded; n of at least 2). Zones
// outside a profile's valid range, and zones whose filtered value is 0, take the raw value.
// A plain value owned by its user and used from one thread.
class JORV3LIB_EXPORT ProfileFilter
{
public:
    ProfileFilter() = default;

    // filtered is read and written; false when nothing was filtered (no valid range, or a
    // moving-average length below 2).
    bool calculateFilteredProfile(const QVarLengthArray<double> &profile,
                                  QVarLengthArray<double> &filtered, double filter);
    bool calculateFilteredValue(double value, double &filtered, double filter);
    // Prepares the single-value form: a history of depth copies of value.
    void fillFilter(double value, int depth);

    int filterWidth() const { return m_width; }
    int filterDepth() const { return m_depth; }

private:
    int m_width = 1;
    int m_depth = 0;
    // Rows of width values, row 0 the newest.
    QVarLengthArray<double> m_history;
};

} // namespace jvl

#endif // JORV_PROFILEFILTER_H
