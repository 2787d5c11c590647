#ifndef JVL_WATERSPRAYTAGS_H
#define JVL_WATERSPRAYTAGS_H

// The tag tables of a water-spray instance and the steps of their handlers. Creation order:
// counts, link settings, the setup tags, the mode and set-point tags, the module tags, the
// listing, the link state, the actual data.

#include "watersprayinstance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/tagtable.h>

namespace jvl {

struct WaterSprayInstance::TagSet
{
    using I = WaterSprayInstance;
    using Spec = TagSpecFor<I>;

    static TagTable counts();
    static TagTable link();
    static TagTable setup();
    static TagTable setPoints();
    static TagTable modules();
    static TagTable listing();
    static TagTable linkState();
    static TagTable actual();

    // False (nothing logged) for an update the handler ignores; a scalar handler acts on
    // index 0 only.
    static bool triggered(I &t, const TagUpdate &u, bool scalar);

    static bool toDouble(const QVariant &v, double *out);
    static bool toInt(const QVariant &v, int *out);
    static bool toUInt(const QVariant &v, quint32 *out);
    static bool toDecimalInt(const QVariant &v, int *out);
    static bool toBoolPlain(const QVariant &v, bool *out);
    static bool toTextPlain(const QVariant &v, QString *out);

    // Stores the elements of the update's window that convert; values past the end are
    // dropped.
    template <typename Array, typename T>
    static void takeWindow(const TagUpdate &u, Array &copy, bool (*convert)(const QVariant &, T *))
    {
        const int end = qMin(u.index + u.values.size(), int(copy.size()));
        for (int k = u.index; k < end; ++k) {
            T value;
            if (convert(u.values.at(k - u.index), &value))
                copy[k] = value;
        }
    }
    template <typename Array>
    static JorvVArray toValues(const Array &array)
    {
        JorvVArray values;
        values.reserve(int(array.size()));
        for (const auto &element : array)
            values.append(QVariant::fromValue(element));
        return values;
    }

    // Counts and link (waterspraytags.cpp).
    template <int WaterSprayCounts::*Field>
    static void takeCount(I &t, const TagUpdate &u)
    {
        t.TakeCreated(u.spec, u.tag, u.values, t.m_counts.*Field);
    }
    static void takeActuatorSystem(I &t, const TagUpdate &u);
    static void takeLinkSettings(I &t, const TagUpdate &u);
    static void updatePollCycle(I &t, const TagUpdate &u);
    static void updateLinkTimeout(I &t, const TagUpdate &u);
    static JorvVArray tagNames(const I &t);
    static void publishNames(I &t, const TagUpdate &u);

    // Setup, set-points and modules (waterspraysetuptags.cpp).
    template <auto Field>
    static QVariant setupValue(const I &t)
    {
        return QVariant::fromValue(t.m_setup.*Field);
    }
    template <auto Field>
    static void updateNumber(I &t, const TagUpdate &u)
    {
        double v = 0.0;
        if (!triggered(t, u, true) || !toDouble(u.values.at(0), &v))
            return;
        if (!u.spec.valueRange.isSet() || u.spec.valueRange.contains(v))
            t.m_setup.*Field = v;
    }
    template <auto Field, typename Limit>
    static void updateSlope(I &t, const TagUpdate &u)
    {
        if (!triggered(t, u, true))
            return;
        double v = 0.0;
        double &slope = t.m_setup.*Field;
        if (toDouble(u.values.at(0), &v))
            slope = v;
        if (qAbs(slope) < 0.001) {
            slope = Limit::fallback;
            u.tag->Update(QVariant(slope), 0, QStringLiteral("publisher"));
        }
    }
    // An interlock mask is a bit pattern: a signed number of 32 bits stands for its bits (-1 is
    // every bit). One that is no mask becomes the default, with a line; the tag shows the mask
    // in force.
    template <auto Field, quint32 Default>
    static void updateMask(I &t, const TagUpdate &u)
    {
        if (!triggered(t, u, true))
            return;
        quint32 &mask = t.m_setup.*Field;
        if (!elements::ToBits(u.values.at(0), &mask)) {
            mask = Default;
            t.Log(1, QStringLiteral("*** %1 <%2> is no 32-bit mask, the default 0x%3 taken ***")
                         .arg(u.tag->getName(), u.values.at(0).toString()).arg(Default, 0, 16));
        }
        u.tag->UpdateChanged(static_cast<unsigned int>(mask), 0, QVariant());
    }
    template <auto Field, typename T>
    static void updateCoupler(I &t, const TagUpdate &u, bool (*convert)(const QVariant &, T *))
    {
        if (triggered(t, u, false))
            takeWindow(u, t.m_coupler.*Field, convert);
    }
    // Raw output words written from outside: taken, or refused whole with one line when a
    // word is none its field holds; a text leaves its word (ek9000::StoreOutputWords).
    template <auto Field, ek9000::OutputImage Kind>
    static void updateOutputs(I &t, const TagUpdate &u)
    {
        if (triggered(t, u, false))
            ek9000::StoreOutputWords(t, t.m_coupler.*Field, u, Kind);
    }
    template <auto Field, typename T>
    static void updateZones(I &t, const TagUpdate &u, bool (*convert)(const QVariant &, T *))
    {
        if (triggered(t, u, false))
            takeWindow(u, t.m_zones.*Field, convert);
    }
    static void updateSimulationMode(I &t, const TagUpdate &u);
    static void updatePositions(I &t, const TagUpdate &u);
    static JorvVArray addressTable(const I &t);
    static JorvVArray moduleList(const I &t);
    static JorvVArray moduleNames(const I &t);
    static JorvVArray busConfigRef(const I &t);
    static JorvVArray startPositions(const I &t);
    static void updateConversionTable(I &t, const TagUpdate &u);
    static void updateUsablePercentage(I &t, const TagUpdate &u);

    // Actual data (waterspraytagsactual.cpp).
    static JorvVArray busConfigAct(const I &t);
    static void takeBusConfig(I &t, const TagUpdate &u);
    static JorvVArray startActPositions(const I &t);
    static void takeActPositions(I &t, const TagUpdate &u);
    static void publishPressures(I &t, const TagUpdate &u);
    // A non-zero value also sets the interlock bit of digital input word 0 (until the next
    // input image from the coupler).
    static void setBeamOperational(I &t, int value);
    // A feed-line figure; the pressures recompute the usable pressure and maximum flow.
    template <auto Field, bool Recompute>
    static void setFeedLine(I &t, double value)
    {
        t.m_beam.*Field = value;
        if (Recompute)
            t.RecomputePressures(true);
    }
};

} // namespace jvl

#endif // JVL_WATERSPRAYTAGS_H
