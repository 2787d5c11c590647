#pragma once

// Publication of the changed part of a typed array, the fills of typed arrays
// and the initial values of tags. Header templates without state.
//
// The CD control publishes dozens of arrays of up to 5000 values per scan, and
// every tag update is also written to the instance database; comparing first
// keeps an unchanged array at one read of the stored values and no update.

#include "cdcontrolarrays.h"

#include <jorvcore/jorvvarray.h>
#include <jorvcore/plugininterface.h>
#include <jorvcore/publication.h>
#include <jorvcore/userdataproperty.h>
#include <jorvlib/bridgepublication.h>

#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>

namespace jvl {

// Publication modes of UpdateChangedValues.
enum ChangedValuesMode {
    ChangedWindow = 0,  // one update from the first to the last changed value
    ChangedRuns = 3     // one update per run of consecutive changed values
};

// The comparison of UpdateChangedValues on its own: element k of values
// (k < count) belongs at index + k; stored[k] holds the value there, and
// elements beyond stored count as changed. send(JorvVArray &run, int runIndex)
// is called for each run (ChangedRuns) or once for the window from the first
// to the last changed element; the sum of its results is returned.
template <typename Array, typename Send>
int SendChangedValues(const Array &values, int index, int count, const JorvVArray &stored,
                      int mode, Send &&send)
{
    count = std::min(count, int(values.size()));
    const int known = stored.size();
    auto changed = [&](int k) { return k >= known || stored.at(k) != QVariant::fromValue(values[k]); };
    auto sendRange = [&](int from, int to) {  // elements from .. to - 1
        JorvVArray run;
        run.reserve(to - from);
        for (int k = from; k < to; ++k)
            run.append(QVariant::fromValue(values[k]));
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

// Publishes the elements of values that differ from what the publication
// stores at index .. index + count - 1 (count < 1: all values) and returns the
// number of values sent. A null updater becomes the owning plug-in's name.
// Unless the publication is a bridge with value action 3, its value count
// limits the window.
template <typename T, int Prealloc>
int UpdateChangedValues(Publication *publication, const QVarLengthArray<T, Prealloc> &values,
                        int index, int count, QVariant updater = QVariant(),
                        int mode = ChangedWindow)
{
    if (!publication || index < 0)
        return 0;
    if (updater.isNull()) {
        PluginInterface *plugin = publication->getPluginParent();
        updater = plugin ? plugin->GetLocalPluginName() : QString();
    }
    if (count < 1)
        count = values.size();
    count = std::min(count, int(values.size()));
    const auto *bridge = dynamic_cast<const BridgePublication *>(publication);
    if (!bridge || bridge->getValueAction() != 3)
        count = std::min(count, publication->getCount() - index);
    if (count < 1)
        return 0;
    JorvVArray stored;
    publication->RequestData(stored, index, count);
    return SendChangedValues(values, index, count, stored, mode,
                             [&](JorvVArray &run, int runIndex) {
                                 return publication->Update(run, runIndex, updater);
                             });
}

// The typed forms of FillArray live with the array types.
inline void FillArray(JorvVArray &array, int n, quint64 value)
{
    FillArray(array, n, QVariant(value));
}

// Shape and description of a new tag; with rows x columns > 0 the initial
// values become that many copies of value, and a type of 0 becomes the type of
// that value.
template <typename V>
void InitPublicationValue(JorvVArray &initial, const V &value, UserDataProperty &property,
                          QString description, int rows, int columns, bool global, int type)
{
    property.columns = columns;
    property.rows = rows;
    property.description = description;
    property.global = global;
    property.type = type;
    const int n = rows * columns;
    if (n > 0) {
        const QVariant v = QVariant::fromValue(value);
        FillArray(initial, n, v);
        if (property.type == 0)
            property.type = int(v.type());
    }
}

} // namespace jvl
