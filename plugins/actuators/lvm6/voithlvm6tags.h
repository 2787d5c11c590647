#ifndef JVL_VOITHLVM6_TAGS_H
#define JVL_VOITHLVM6_TAGS_H

// The tag tables of an LVM-6 instance that the instance creates itself, and the steps of
// their creation that are the driver's own. Order: base (verbose level, zone count, link and
// switch addresses, link timing, system type), listing, link state, actual data.

#include "voithlvm6instance.h"

#include <jorvlib/tagtable.h>

#include <type_traits>

namespace jvl {
namespace voithlvm6 {

struct VoithLVM6Tags
{
    using Spec = TagSpecFor<VoithLVM6Instance>;
    using Slot = void (VoithLVM6Instance::*)(JorvVArray, int, QVariant);

    // Units of the tables' extents (VoithLVM6Instance::TagUnitCount).
    enum Unit { Boxes = 1, Switches, ListedTags, Zones };

    static TagTable base();
    // ".Setup.Items": the names of every tag created before it.
    static TagTable listing();
    // Link states, heartbeat and alarm data.
    static TagTable linkState();
    // The actual-data tags of the instance's system type.
    static void createActual(VoithLVM6Instance &t);
    static JorvVArray startFeedback(const VoithLVM6Instance &t);
    // The setup, set, mode and calibration tags of the instance's system type, each
    // restored and handed to its handler once (calibration requests excepted).
    static void createSetup(VoithLVM6Instance &t);

    template <Slot slot>
    static void Call(VoithLVM6Instance &t, const TagUpdate &u)
    {
        (t.*slot)(u.values, u.index, u.updater);
    }

    // The setting or array a member names: one of the common record, the settings or the
    // zone arrays of the instance.
    template <typename Owner, typename T>
    static T &Field(VoithLVM6Instance &t, T Owner::*member)
    {
        if constexpr (std::is_same<Owner, Lvm6Settings>::value)
            return t.m_settings.*member;
        else if constexpr (std::is_same<Owner, Lvm6ZoneArrays>::value)
            return t.m_zones.*member;
        else
            return t.*member;
    }
    // The common head of the setup handlers: false for a request that is dropped without a
    // trace (a scalar not at index 0, an empty array); else the "update request" line.
    static bool ScalarRequest(VoithLVM6Instance &t, const TagUpdate &u);
    static bool ZoneRequest(VoithLVM6Instance &t, const TagUpdate &u);
    // Element j goes to position index + j below the zone count and the array's length; a
    // value that does not convert leaves its position alone.
    template <typename Array>
    static void StoreWindow(const VoithLVM6Instance &t, const TagUpdate &u, Array &array)
    {
        const qint64 end = qMin<qint64>(qint64(u.index) + u.values.size(), qMin<qint64>(t.nbrZones, array.size()));
        for (qint64 i = u.index; i < end; ++i)
            Convert(u.values.at(int(i - u.index)), array[int(i)]);
    }
    // bool and text always take the value; int and double only a number that converts
    // (an int only one within its range, a double only a finite one).
    static bool Convert(const QVariant &value, bool &out);
    static bool Convert(const QVariant &value, QString &out);
    static bool Convert(const QVariant &value, int &out);
    static bool Convert(const QVariant &value, double &out);
    // A plain setting or per-zone array: converted and stored. What did not convert is
    // published back as the value in force (change-only, so nothing else goes out).
    template <auto member>
    static void Scalar(VoithLVM6Instance &t, const TagUpdate &u)
    {
        if (!ScalarRequest(t, u))
            return;
        auto &setting = Field(t, member);
        Convert(u.values.at(0), setting);
        u.tag->UpdateChanged(setting, 0, QVariant());
    }
    // A position limit: a setting that also limits every later set-point write.
    template <auto member>
    static void PositionLimit(VoithLVM6Instance &t, const TagUpdate &u)
    {
        Scalar<member>(t, u);
        t.SetPositionLimits(t.Settings().positionMinimum, t.Settings().positionMaximum);
    }
    template <auto member>
    static void PerZone(VoithLVM6Instance &t, const TagUpdate &u)
    {
        if (!ZoneRequest(t, u))
            return;
        auto &array = Field(t, member);
        StoreWindow(t, u, array);
        Republish(u, array);
    }
    template <typename Array>
    static void Republish(const TagUpdate &u, const Array &array)
    {
        u.tag->UpdateChanged(array, 0, 0, QVariant(), 2);
    }
    // Runs the handler once with the values the tag starts with, then the follow-up.
    template <void (*handler)(VoithLVM6Instance &, const TagUpdate &),
              void (*after)(VoithLVM6Instance &, const TagUpdate &)>
    static void Settle(VoithLVM6Instance &t, const TagUpdate &u)
    {
        const QVariant empty{QString()};
        const JorvVArray values = u.values;
        handler(t, TagUpdate{u.spec, u.tag, 0, 0, values, 0, values.size(), empty});
        after(t, u);
    }

    // Per-zone values that go out in the value field of a block (scaled: as set-points).
    // An element that is no number at all leaves its zone as it is, with one line, and the
    // others are taken; a number whose block value does not fit (1e300, beyond the field)
    // refuses the write whole with one line, and nothing of it is sent. The tag shows the
    // values in force. The stored values at start pass the same way.
    static bool TakeBlockValues(VoithLVM6Instance &t, const TagUpdate &u, JorvDoubleArray &array, bool scaled,
                                const QString &what);

    // Setup handlers that check, correct or republish.
    static void updateSetpoints(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateWritePositions(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateTemperatureLimit(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateAddressTable(VoithLVM6Instance &t, const TagUpdate &u);
    static void updatePositionSlope(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateFirmwareFileName(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateProductionCodeList(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateSpeedCycles(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateCalibrationSpeed(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateMotorCurrent(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateOperationMode(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateCurrentSenseCycles(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateHeatingUpTime(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateTimeConstant(VoithLVM6Instance &t, const TagUpdate &u);
    static void updateSupplyFrequency(VoithLVM6Instance &t, const TagUpdate &u);

    // Steps of the setup tags' creation.
    static QVariant positionDeltaMax(const VoithLVM6Instance &t);
    static QVariant powerCycles(const VoithLVM6Instance &t);
    static JorvVArray startAddresses(const VoithLVM6Instance &t);
    static JorvVArray startSetpoints(const VoithLVM6Instance &t);
    static void prepareAddressTable(VoithLVM6Instance &t, const TagUpdate &u);
    static void resetStatuses(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeStoredSetpoints(VoithLVM6Instance &t, const TagUpdate &u);
    static void prepareSupplyFrequency(VoithLVM6Instance &t, const TagUpdate &u);

    static void takeNbrZones(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeLinkSettings(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeLinkMacs(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeSwitchIps(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeSwitchMacs(VoithLVM6Instance &t, const TagUpdate &u);
    static void takePollCycle(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeLinkTimeout(VoithLVM6Instance &t, const TagUpdate &u);
    static void presetLinkTimeout(VoithLVM6Instance &t, const TagUpdate &u);
    static void takeActuatorSystem(VoithLVM6Instance &t, const TagUpdate &u);
    static JorvVArray tagNames(const VoithLVM6Instance &t);
    static void publishNames(VoithLVM6Instance &t, const TagUpdate &u);
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_TAGS_H
