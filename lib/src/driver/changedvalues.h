#ifndef JORV_CHANGEDVALUES_H
#define JORV_CHANGEDVALUES_H

// Change-only publication, the one way every driver publishes what it reads or computes:
// compare first, send only what differs. A driver publishes arrays of thousands of values
// per cycle and every update is also stored in the instance database, so an unchanged
// array costs one read of the stored values and no update.

#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/tags/publication.h>

#include <QtCore/QVariant>

#include <algorithm>

namespace jvl {

// Publication modes of UpdateChangedValues.
enum ChangedValuesMode {
    ChangedWindow = 0,  // one update from the first to the last changed value
    ChangedRuns = 3     // one update per run of consecutive changed values
};

namespace Internal {

// An element of a typed array as a value of a tag.
template <typename T>
QVariant ChangedElement(const T &value)
{
    return QVariant::fromValue(value);
}
inline QVariant ChangedElement(const QVariant &value)
{
    return value;
}
// A 16-bit register word is published as an int, as the tags of register images hold it.
inline QVariant ChangedElement(const quint16 &value)
{
    return QVariant(int(value));
}

// QVariant equality, except that a NaN equals a NaN: a value that stays NaN is no change.
JORV3LIB_EXPORT bool SameValue(const QVariant &a, const QVariant &b);

// The updater of a change-only update: a null one becomes the owning plug-in's name (an
// empty name without one).
JORV3LIB_EXPORT QVariant ChangedUpdater(Publication *publication, const QVariant &updater);
// How many of count values from index are compared: all of them for a bridge that keeps
// no values (value action 3), else no more than the tag holds.
JORV3LIB_EXPORT int ChangedCount(Publication *publication, int index, int count);

} // namespace Internal

// The comparison on its own: element k of values (k < count) belongs at index + k; stored[k]
// holds the value there, and elements beyond stored count as changed. send(JorvVArray &run,
// int runIndex) is called for each run (ChangedRuns) or once for the window from the first to
// the last changed element (any other mode); the sum of its results is returned. Values
// compare as QVariant, a NaN equal to a NaN.
template <typename Array, typename Send>
int SendChangedValues(const Array &values, int index, int count, const JorvVArray &stored,
                      int mode, Send &&send)
{
    count = std::min(count, int(values.size()));
    const int known = stored.size();
    auto changed = [&](int k) { return k >= known || !Internal::SameValue(stored.at(k), Internal::ChangedElement(values[k])); };
    auto sendRange = [&](int from, int to) {  // elements from .. to - 1
        JorvVArray run;
        run.reserve(to - from);
        for (int k = from; k < to; ++k)
            run.append(Internal::ChangedElement(values[k]));
        return send(run, index + from);
    };

    int sum = 0;
    if (mode == ChangedRuns) {
        int runStart = -1;
        for (int k = 0; k < count; ++k) {
            if (changed(k)) {
                if (runStart < 0)
                    runStart = k;
            } else if (runStart >= 0) {
                sum += sendRange(runStart, k);
                runStart = -1;
            }
        }
        if (runStart >= 0)
            sum += sendRange(runStart, count);
        return sum;
    }

    int first = -1;
    int last = -1;
    for (int k = 0; k < count; ++k) {
        if (changed(k)) {
            if (first < 0)
                first = k;
            last = k;
        }
    }
    if (first >= 0)
        sum += sendRange(first, last + 1);
    return sum;
}

// Publishes the elements of values (any array of values a QVariant holds, a JorvVArray
// included) that differ from what the publication stores at index .. index + count - 1
// (count < 1: all values) and returns the sum of the Update results, 0 when nothing changed.
// A null updater becomes the owning plug-in's name (an empty name without one). Unless the
// publication is a bridge that keeps no values (value action 3), its value count limits the
// window.
template <typename Array>
int UpdateChangedValues(Publication *publication, const Array &values, int index, int count,
                        QVariant updater = QVariant(), int mode = ChangedWindow)
{
    if (!publication || index < 0)
        return 0;
    updater = Internal::ChangedUpdater(publication, updater);
    if (count < 1)
        count = int(values.size());
    count = Internal::ChangedCount(publication, index, std::min(count, int(values.size())));
    if (count < 1)
        return 0;
    JorvVArray stored;
    publication->RequestData(stored, index, count);
    return SendChangedValues(values, index, count, stored, mode,
                             [&](JorvVArray &run, int runIndex) {
                                 return publication->Update(run, runIndex, updater);
                             });
}

// Publishes one value at the index only when the tag holds a different one there (QVariant
// comparison, a NaN equal to a NaN); nothing when it holds no value at that index, so an empty position is never
// filled. The updater as for UpdateChangedValues. Returns the Update result or 0.
JORV3LIB_EXPORT int UpdateValue(Publication *publication, const QVariant &value, int index,
                                QVariant updater = QVariant());

} // namespace jvl

#endif // JORV_CHANGEDVALUES_H
