#ifndef JVL_SOLIDSSPRAYTAGS_H
#define JVL_SOLIDSSPRAYTAGS_H

// The tag tables of a solids-spray instance and the steps of their handlers that are the
// driver's own. Creation order: counts, link settings, the setup tags, the mode and
// set-point tags, the module tags, the listing, the link state.

#include "solidssprayinstance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/ek9000images.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/tagtable.h>

#include <QtCore/QReadWriteLock>

namespace jvl {

struct SolidsSprayInstance::TagSet
{
    using I = SolidsSprayInstance;
    using Spec = TagSpecFor<I>;

    static TagTable counts();
    static TagTable link();
    // Installation, scaling, limits, interlock masks, conversion tables, gains.
    static TagTable setup();
    // Zone modes, commands, set-points, offsets and solids-flow scaling.
    static TagTable setPoints();
    // The coupler's module list, module names and reference bus configuration.
    static TagTable modules();
    static TagTable listing();
    // Zone feedback, the coupler's images and bus table, calibration, feeding, machine
    // signals.
    static TagTable actual();
    static TagTable linkState();

    // The first line of every handler that acts: false (and nothing logged) for an update
    // it ignores, the "Publication Down" notice among them. A scalar handler acts on index
    // 0 only.
    static bool triggered(I &t, const TagUpdate &u, bool scalar);
    // The line of the handlers that take whole arrays.
    static void logWindow(I &t, const TagUpdate &u);
    // Settings that reach the device or decide over it (raw outputs, interlock masks, link
    // settings) are logged with who wrote them; the instance's own start calls are not.
    static void logWriter(I &t, const TagUpdate &u);
    static void updateLinkSettings(I &t, const TagUpdate &u);

    // Element conversions: "with check" ones report failure, "plain" ones take what Qt
    // gives (false, 0 or an empty text). No non-finite number is ever taken.
    static bool toDouble(const QVariant &v, double *out);
    static bool toInt(const QVariant &v, int *out);
    static bool toUInt(const QVariant &v, quint32 *out);
    static bool toDecimalInt(const QVariant &v, int *out);
    static bool toBoolPlain(const QVariant &v, bool *out);
    static bool toTextPlain(const QVariant &v, QString *out);

    // Stores the elements of the update's window that convert into the working copy;
    // values past its end are dropped.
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

    // Publishes the changed elements of an array the instance computed, with the plug-in's
    // name as the updater; nothing while the tag does not exist.
    template <typename Array>
    static void publishOwn(I &t, const char *suffix, const Array &values)
    {
        if (BridgePublication *tag = t.Tag(QLatin1String(suffix)))
            tag->UpdateChanged(values, 0, 0, QVariant(), ChangedWindow);
    }

    // Whole-array working copies as initial values of their tags.
    template <typename Array>
    static JorvVArray toValues(const Array &array)
    {
        JorvVArray values;
        values.reserve(int(array.size()));
        for (const auto &element : array)
            values.append(QVariant::fromValue(element));
        return values;
    }

    // Base tables (solidsspraytags.cpp).
    // A count taken from the tag when it lies in its range (else the default stays), then
    // published and logged.
    template <int SolidsSprayCounts::*Field>
    static void takeCount(I &t, const TagUpdate &u)
    {
        t.TakeCreated(u.spec, u.tag, u.values, t.m_counts.*Field);
        t.Log(1, QStringLiteral("%1: %2").arg(countText(u.spec.suffix)).arg(t.m_counts.*Field));
    }
    static QString countText(const char *suffix);
    static void takeActuatorSystem(I &t, const TagUpdate &u);
    static void takeLinkSettings(I &t, const TagUpdate &u);
    static void updatePollCycle(I &t, const TagUpdate &u);
    static void updateLinkTimeout(I &t, const TagUpdate &u);
    static JorvVArray tagNames(const I &t);
    static void publishNames(I &t, const TagUpdate &u);

    // Scalar setup values: element 0 of a write at index 0.
    template <auto Field>
    static QVariant setupValue(const I &t)
    {
        return QVariant::fromValue(t.m_setup.*Field);
    }
    // A number with check; a range set on the tag's `TagSpec` must hold it, else the value in force
    // stays and the tag shows what was written.
    template <auto Field>
    static void updateNumber(I &t, const TagUpdate &u)
    {
        double v = 0.0;
        if (!triggered(t, u, true) || !toDouble(u.values.at(0), &v))
            return;
        if (!u.spec.valueRange.isSet() || u.spec.valueRange.contains(v))
            t.m_setup.*Field = v;
    }
    template <auto Field>
    static void updateSwitch(I &t, const TagUpdate &u)
    {
        if (triggered(t, u, true))
            toBoolPlain(u.values.at(0), &(t.m_setup.*Field));
    }
    // A scaling slope of (almost) zero would divide by zero: it becomes the default, which
    // the tag then shows. Limit: minimum magnitude and default.
    template <auto Field, typename Limit>
    static void updateSlope(I &t, const TagUpdate &u)
    {
        if (!triggered(t, u, true))
            return;
        double v = 0.0;
        double &slope = t.m_setup.*Field;
        if (toDouble(u.values.at(0), &v))
            slope = v;
        if (qAbs(slope) < Limit::minimum) {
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
        logWriter(t, u);
        quint32 &mask = t.m_setup.*Field;
        if (!elements::ToBits(u.values.at(0), &mask)) {
            mask = Default;
            t.Log(1, QStringLiteral("*** %1 <%2> is no 32-bit mask, the default 0x%3 taken ***")
                         .arg(u.tag->getName(), u.values.at(0).toString()).arg(Default, 0, 16));
        }
        u.tag->UpdateChanged(static_cast<unsigned int>(mask), 0, QVariant());
    }

    // Zone-shaped working copies taken element by element over the update's window.
    template <auto Field, typename T>
    static void updateZoneWindow(I &t, const TagUpdate &u, bool (*convert)(const QVariant &, T *))
    {
        if (triggered(t, u, false))
            takeWindow(u, t.m_zones.*Field, convert);
    }
    template <auto Field>
    static void updateZoneSwitches(I &t, const TagUpdate &u)
    {
        updateZoneWindow<Field>(t, u, &toBoolPlain);
    }
    template <auto Field>
    static void updateZoneInts(I &t, const TagUpdate &u)
    {
        updateZoneWindow<Field>(t, u, &toInt);
    }
    template <auto Field>
    static void updateZoneNumbers(I &t, const TagUpdate &u)
    {
        updateZoneWindow<Field>(t, u, &toDouble);
    }
    // The set-points that the control reads as a whole: copied under the data lock.
    template <auto Field>
    static void updateLockedNumbers(I &t, const TagUpdate &u)
    {
        QWriteLocker lock(&t.m_dataLock);
        updateZoneWindow<Field>(t, u, &toDouble);
    }
    // Offsets written whole or not at all: a write that reaches past the working copy is
    // ignored; an element that is no number counts as 0.
    template <auto Field>
    static void updateOffsets(I &t, const TagUpdate &u)
    {
        if (u.index < 0 || u.values.isEmpty())
            return;
        logWindow(t, u);
        JorvDoubleArray &offsets = t.m_zones.*Field;
        if (u.index + u.values.size() > int(offsets.size()))
            return;
        for (int k = u.index; k < u.index + u.values.size(); ++k) {
            double v = 0.0;
            offsets[k] = toDouble(u.values.at(k - u.index), &v) ? v : 0.0;
        }
    }
    template <auto Field>
    static JorvVArray zoneValues(const I &t)
    {
        return toValues(t.m_zones.*Field);
    }
    // The coupler's tables, element by element over the update's window.
    template <auto Field, typename T>
    static void updateCouplerWindow(I &t, const TagUpdate &u, bool (*convert)(const QVariant &, T *))
    {
        if (triggered(t, u, false))
            takeWindow(u, t.m_coupler.*Field, convert);
    }

    // Setup tables (solidsspraysetuptags.cpp).
    static JorvVArray addressTable(const I &t);
    static JorvVArray moduleList(const I &t);
    static JorvVArray moduleNames(const I &t);
    static JorvVArray busConfigRef(const I &t);
    static void presetAddressTable(I &t);
    static void presetModules(I &t);
    static void presetBusConfigRef(I &t);
    template <int Set>
    static void updateConversionTable(I &t, const TagUpdate &u);
    static void updateMaximumFlows(I &t, int set);
    static void fitConversion(I &t, int set);

    // Actual-data tables (solidssprayactualtags.cpp).
    // The bus table from the reference rows and the module list: per bus position its
    // type, class, input address and words, output address and words (-1: no words of
    // that kind); the totals of input and output words.
    static JorvIntArray busTable(const I &t, int *inputWords, int *outputWords, int *refused);
    static JorvVArray busConfigAct(const I &t);
    static void takeBusConfig(I &t, const TagUpdate &u);
    static JorvVArray startActPercentages(const I &t);
    static void takeActPercentages(I &t, const TagUpdate &u);
    static JorvVArray feedingPressures(const I &t);
    static void takeFeedingPressures(I &t, const TagUpdate &u);
    static void takeMaximumFlows(I &t, const TagUpdate &u);
    static void updateStatus(I &t, const TagUpdate &u);
    static void updateMeasuredMass(I &t, const TagUpdate &u);
    static void updateFeedingPressure(I &t, const TagUpdate &u);
    static void updatePressureCalibration(I &t, const TagUpdate &u);
    static void updateSolidsFlowCalibration(I &t, const TagUpdate &u);
    // A raw output image written from outside: logged with its writer, taken or refused
    // whole, a text leaving its word (ek9000::StoreOutputWords).
    template <auto Field, ek9000::OutputImage Kind>
    static void updateImage(I &t, const TagUpdate &u);
    // A scalar of the beam: exactly one value at index 0.
    template <auto Field>
    static void updateBeamNumber(I &t, const TagUpdate &u);
    // A switched signal: its flag and its bit in digital output word 0.
    template <auto Flag, quint16 Bit>
    static void updateSignal(I &t, const TagUpdate &u);

    // Set-point tables (solidsspraysetpointtags.cpp).
    static JorvVArray startPercentages(const I &t);
    static void updateSolidsFlowSlope(I &t, const TagUpdate &u);
};

} // namespace jvl

#endif // JVL_SOLIDSSPRAYTAGS_H
