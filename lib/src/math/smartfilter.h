#ifndef JORV_SMARTFILTER_H
#define JORV_SMARTFILTER_H

#include <jorvlib/jorv3lib_global.h>

namespace jvl {

// Turns samples taken at irregular positions (or times, in seconds) into one value per
// bucket of a fixed step along the direction of travel. Each finished bucket goes to
// filteredValue with its lower boundary as position; its value is the average of the
// samples weighted by the stretch each covers (a sample's value holds from the previous
// sample's position up to its own). Buckets jumped over are interpolated linearly.
// Positions are expected to be non-negative. Used from one thread by its owner.
// Derive and override filteredValue to receive the buckets; the class has no virtual
// destructor, so never delete a derived filter through a SmartFilter pointer.
class JORV3LIB_EXPORT SmartFilter
{
public:
    explicit SmartFilter(double step = 1.0);

    // False when the sample was ignored: not beyond the last position in the direction of
    // travel, or a value or position that is not a finite number.
    bool insertValue(double value, double position);
    // The sample at the current time (seconds since the epoch).
    bool insertValue(double value);

    // Hands on the unfinished bucket, unless the last sample closed one.
    virtual void flushValue();
    // Receives each finished bucket; does nothing here.
    virtual void filteredValue(double value, double position);

    void setForward();
    void setReverse();
    bool isForward() const { return m_direction == 0; }
    bool isReverse() const { return m_direction == 1; }

    // Bucket width, 0.001 to 1000; any other value sets 1.0 and returns false.
    bool setStep(double step);
    double step() const { return m_step; }

    // A fixed self-test: a forward and a reverse run of samples, each flushed, through
    // filteredValue.
    void test();

private:
    int m_direction = 0;      // 0 forward (positions increase), 1 reverse
    bool m_restart = true;    // the next sample starts from scratch
    bool m_pending = true;    // the last sample ended on a bucket boundary
    double m_step = 1.0;
    double m_bucket = 0;      // lower boundary forward, upper boundary reverse
    double m_value = 0;       // weighted average of the current bucket so far
    double m_lastPosition = 0;
};

} // namespace jvl

#endif // JORV_SMARTFILTER_H
