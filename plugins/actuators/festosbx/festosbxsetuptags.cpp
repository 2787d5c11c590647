// The setup, mode and setpoint tags: zone addresses, scaling, limits, retries, interlock
// masks, sequencer delays, the per-zone disable flags, setpoints and commands, and the
// module tables of the CPX terminals. Each handler copies accepted values into the working
// copy, which the poll cycle and the sequencers read at their next use.
#include "festosbxinstance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/handlersteps.h>

#include <QtCore/QWriteLocker>

#include <cmath>

namespace jvl {

namespace {

struct CpxModule
{
    const char *name;
    int pn;
    int moduleClass;
    int inWords;
    int outWords;
};

// The modules a steam box terminal is built of; row 0 stands for an unknown module.
const CpxModule kDefaultModules[] = {
    {"UNKNOWN", 0, 0, 0, 0},
    {"CPX-FB36-MB", 1912451, 1, 3, 2},
    {"CPX-4AI-P-D10", 560362, 2, 5, 0},
    {"CPX-VPPM", 542217, 4, 2, 1},
    {"CPX-MPA1S", 533360, 6, 1, 1},
    {"CPX-4DI", 195752, 5, 2, 0},
};

} // namespace

struct FestoSbxInstance::SetupTags
{
    using I = FestoSbxInstance;

    template <typename T, typename Array, Array FestoSbxCommon::*Field>
    static void updateArray(I &t, const TagUpdate &u)
    {
        StoreElements<T>(t.m_c.*Field, u);
    }
    // Zone z's row (see StoreValveAddresses): an entry that is no whole number leaves the
    // entry in force, or the zone out where none is; a channel that is no bit of a word
    // drives no valve.
    static void updateAddressTable(I &t, const TagUpdate &u)
    {
        StoreValveAddresses(t, 0, ZoneNumbers::FromOne, t.m_c.addressTable, &t.m_c.unreadableAddresses, u,
                            !t.m_sequencers.isEmpty());
    }
    static void updateSetPosition(I &t, const TagUpdate &u)
    {
        QWriteLocker lock(&t.m_setpointLock);
        StoreElements<double>(t.m_c.setpoints, u);
    }
    static void updateModuleNames(I &t, const TagUpdate &u)
    {
        StoreElements<QString>(t.m_c.moduleNames, u);
    }
    // A position limit also limits every later set-point write.
    template <double FestoSbxCommon::*Field>
    static void updatePositionLimit(I &t, const TagUpdate &u)
    {
        t.TakeScalar(u, t.m_c.*Field);
        t.SetPositionLimits(t.m_c.positionMinimum, t.m_c.positionMaximum);
    }
    template <typename T, T FestoSbxCommon::*Field>
    static void updateScalar(I &t, const TagUpdate &u)
    {
        t.TakeScalar(u, t.m_c.*Field);
    }
    // The published value shows the mode in force.
    static void updateSimulationMode(I &t, const TagUpdate &u)
    {
        TakeSwitch(u, t.m_c.simulationMode);
        u.tag->UpdateChanged(t.m_c.simulationMode, 0, QVariant());
    }
    // A slope of (almost) zero would divide the measured words by zero.
    template <double FestoSbxCommon::*Field, int Default>
    static void updateSlope(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        double value = 0.0;
        if (ConvertElement(u.values.at(0), value))
            t.m_c.*Field = value;
        if (std::fabs(t.m_c.*Field) < 0.001) {
            t.Log(1, QStringLiteral("%1 %2 is too small, %3 taken").arg(u.tag->getName()).arg(t.m_c.*Field).arg(Default));
            t.m_c.*Field = Default;
            u.tag->Update(QVariant(double(Default)), 0, QStringLiteral("publisher"));
        }
    }
    // A whole number: a double is rounded, a text must spell an integer.
    static void updateDeadBand(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        int whole = 0;
        if (ConvertElement(u.values.at(0), whole))
            t.m_c.positionDeadBand = whole;
    }
    // A mask is a bit pattern: a signed number of 32 bits stands for its bits (-1 is every
    // bit). One that is no mask becomes 1, with a line; the tag shows the mask in force.
    template <unsigned int FestoSbxCommon::*Field>
    static void updateMask(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        quint32 mask = 0;
        if (!elements::ToBits(u.values.at(0), &mask)) {
            mask = 1u;
            t.Log(1, QStringLiteral("*** %1 <%2> is no 32-bit mask, the default 0x1 taken ***")
                         .arg(u.tag->getName(), u.values.at(0).toString()));
        }
        t.m_c.*Field = mask;
        if (!u.updater.toString().isEmpty())
            t.Log(1, QStringLiteral("%1 set to 0x%2 by '%3'").arg(u.tag->getName()).arg(t.m_c.*Field, 0, 16)
                         .arg(u.updater.toString()));
        u.tag->UpdateChanged(t.m_c.*Field, 0, QVariant());
    }

    // Zone z: its group, the digital output word within the group and the valve's bit.
    static JorvVArray defaultAddresses(const I &t)
    {
        JorvVArray rows;
        const int size = qMax(1, t.m_c.zoneGroupSize);
        const int channels = qMax(1, t.m_c.nbrDOChannels);
        for (int z = 0; z < t.m_c.nbrZones; ++z) {
            rows << QVariant(z / size) << QVariant((z % size) / channels) << QVariant(((z % size) % channels) * 2 + 1);
        }
        return rows;
    }
    // Simulated, every zone starts near the middle of its range on the converter's grid.
    static JorvVArray initialSetpoints(const I &t)
    {
        if (!t.m_c.simulationMode)
            return JorvVArray();
        return SimulatedSetpoints(const_cast<I &>(t).m_random, t.m_c.nbrZones, t.m_c.positionMinimum,
                                  t.m_c.positionMaximum, t.m_c.positionSlope);
    }
    static JorvVArray defaultModuleList(const I &)
    {
        JorvVArray values;
        for (const CpxModule &m : kDefaultModules)
            values << QVariant(m.pn) << QVariant(m.moduleClass) << QVariant(m.inWords) << QVariant(m.outWords);
        return values;
    }
    static JorvVArray defaultModuleNames(const I &)
    {
        JorvVArray values;
        for (const CpxModule &m : kDefaultModules)
            values << QVariant(QString::fromLatin1(m.name));
        return values;
    }
    // The bus node, the analog input modules, the digital input modules, the I/P converter
    // and the valve modules, as many rows as the 20 of the table hold.
    static JorvVArray defaultBusConfig(const I &t)
    {
        JorvVArray values;
        auto add = [&values](int type, int count) {
            for (int k = 0; k < count && values.size() < 2 * FestoSbxCommon::kModuleRows; ++k)
                values << QVariant(type) << QVariant(1);
        };
        add(1, 1);
        add(2, t.m_c.nbrAIModules);
        add(5, t.m_c.nbrDIModules);
        add(3, 1);
        add(4, t.m_c.nbrDOModules);
        const int wanted = 3 + t.m_c.nbrAIModules + t.m_c.nbrDIModules + t.m_c.nbrDOModules;
        if (wanted > FestoSbxCommon::kModuleRows)
            t.Log(0, QStringLiteral("*** the module counts need %1 bus configuration rows, the table holds %2: the "
                                    "valve modules beyond are left out ***").arg(wanted).arg(FestoSbxCommon::kModuleRows));
        return values;
    }

    static void create(I &t);
};

namespace {

using I = FestoSbxInstance;
using Spec = TagSpecFor<I>;
using SetupTagSet = FestoSbxInstance::SetupTags;
using C = FestoSbxCommon;

Spec Stored(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, type, std::move(initial), description);
}

const Spec kSetup[] = {
    Spec(".Setup.AddressTable", TagKind::StoredResizable, QMetaType::Int, 0,
         "Jorv Festo-SBX actuator setup data: address assignment table, column 0=IP-Converter, 1=Module, 2=Channel")
        .columns(3)
        .rows(1, I::Zones)
        .initialValues(&SetupTagSet::defaultAddresses)
        .handler(&SetupTagSet::updateAddressTable),
    Stored(".Setup.SimulationMode", QMetaType::Bool, false,
           "Jorv Festo-SBX actuator setup data: simulation mode for actuator communication [false]")
        .handler(&SetupTagSet::updateSimulationMode),
    Stored(".Setup.PositionSlope", QMetaType::Double, 20.0,
           "Jorv Festo-SBX actuator setup data: slope for position scaling [20.0]")
        .handler(&SetupTagSet::updateSlope<&C::positionSlope, 20>),
    Stored(".Setup.PositionOffset", QMetaType::Double, 0.0,
           "Jorv Festo-SBX actuator setup data: offset for position scaling [0.0]")
        .handler(&SetupTagSet::updateScalar<double, &C::positionOffset>),
    Stored(".Setup.PositionMinimum", QMetaType::Double, 0.0,
           "Jorv Festo-SBX actuator setup data: minimum actuator position [0.0]")
        .handler(&SetupTagSet::updatePositionLimit<&C::positionMinimum>),
    Stored(".Setup.PositionMaximum", QMetaType::Double, 100.0,
           "Jorv Festo-SBX actuator setup data: maximum actuator position [100.0]")
        .handler(&SetupTagSet::updatePositionLimit<&C::positionMaximum>),
    Stored(".Setup.PositionDeadBand", QMetaType::Double, 2.0,
           "Jorv Festo-SBX actuator setup data: actuator position deadband [2.0]")
        .handler(&SetupTagSet::updateDeadBand),
    Stored(".Setup.PositionDeltaDelay", QMetaType::Double, 0.0,
           "Jorv Festo-SBX actuator setup data: additional steam valve settling time calculated by this delay * abs ( "
           "position change ) / 100.0 [0ms]")
        .range(0.0, 10000.0, 0.0)
        .handler(&SetupTagSet::updateScalar<double, &C::positionDeltaDelay>),
    Stored(".Setup.PositionNbrRetries", QMetaType::Int, 2,
           "Jorv Festo-SBX actuator setup data: actuator position number of retries [2]")
        .range(0, 100, 2)
        .handler(&SetupTagSet::updateScalar<int, &C::positionNbrRetries>),
    Stored(".Setup.PressureSlope", QMetaType::Double, 1000.0,
           "Jorv Festo-SBX actuator setup data: slope for pressure scaling [1000.0]")
        .handler(&SetupTagSet::updateSlope<&C::pressureSlope, 1000>),
    Stored(".Setup.PressureOffset", QMetaType::Double, 0.0,
           "Jorv Festo-SBX actuator setup data: offset for pressure scaling [0.0]")
        .handler(&SetupTagSet::updateScalar<double, &C::pressureOffset>),
    Stored(".Setup.PressureMinimum", QMetaType::Double, 0.0,
           "Jorv Festo-SBX actuator setup data: minimum actuator pressure [0.0]")
        .handler(&SetupTagSet::updateScalar<double, &C::pressureMinimum>),
    Stored(".Setup.PressureMaximum", QMetaType::Double, 2.0,
           "Jorv Festo-SBX actuator setup data: maximum actuator pressure [2.0]")
        .handler(&SetupTagSet::updateScalar<double, &C::pressureMaximum>),
    Stored(".Setup.InterlockEnableMask", QMetaType::UInt, 1u,
           "Jorv Festo-SBX actuator setup data: bit mask to enable / disable closing all outputs on appropriate "
           "hardware interlock inputs [0x01]")
        .handler(&SetupTagSet::updateMask<&C::interlockEnableMask>),
    Stored(".Setup.InterlockPolarityMask", QMetaType::UInt, 1u,
           "Jorv Festo-SBX actuator setup data: bit mask to invert polarity of appropriate hardware interlock inputs, "
           "0=normal, 1=inverted [0x01]")
        .handler(&SetupTagSet::updateMask<&C::interlockPolarityMask>),
    Stored(".Setup.SolenoidValveOpenDelay", QMetaType::Int, 50,
           "Jorv Festo-SBX actuator setup data: solenoid valve open delay [50ms]")
        .handler(&SetupTagSet::updateScalar<int, &C::solenoidValveOpenDelay>),
    Stored(".Setup.SolenoidValveCloseDelay", QMetaType::Int, 50,
           "Jorv Festo-SBX actuator setup data: solenoid valve close delay [50ms]")
        .handler(&SetupTagSet::updateScalar<int, &C::solenoidValveCloseDelay>),
    Stored(".Setup.IPConverterSettleDelay", QMetaType::Int, 200,
           "Jorv Festo-SBX actuator setup data: I/P converter settle delay [200ms]")
        .handler(&SetupTagSet::updateScalar<int, &C::ipConverterSettleDelay>),
    Stored(".Setup.SteamValveSettleDelay", QMetaType::Int, 700,
           "Jorv Festo-SBX actuator setup data: steam valve settle delay [700ms]")
        .handler(&SetupTagSet::updateScalar<int, &C::steamValveSettleDelay>),
    Spec(".Mode.ActuatorDisable", TagKind::StoredResizable, QMetaType::Bool, false,
         "Jorv Festo-SBX actuator mode data: actuator disable mode")
        .columns(1, I::Zones)
        .handler(&SetupTagSet::updateArray<bool, JorvBoolArray, &C::disabled>),
    Spec(".Set.Position", TagKind::StoredResizable, QMetaType::Double, 0.0,
         "Jorv Festo-SBX actuator setup data: position setpoint [%]")
        .columns(1, I::Zones)
        .initialValues(&SetupTagSet::initialSetpoints)
        .limitedToPositions()
        .handler(&SetupTagSet::updateSetPosition),
    Spec(".Set.Command", TagKind::Volatile, QMetaType::Int, 10, "Jorv Festo-SBX actuator setup data: command")
        .columns(1, I::Zones)
        .primed()
        .handler(&SetupTagSet::updateArray<int, JorvIntArray, &C::commands>),
    // Decimal values as stored: PN, Class and the word counts are plain numbers.
    Spec(".Festo.ModuleList", TagKind::StoredResizable, QMetaType::Int, 0,
         "Jorv Festo-SBX actuator setup data: Festo CPX-FB36 bus module list, column 1=PN, 2=Class, 3=InWords, "
         "4=OutWords")
        .columns(4)
        .rows(FestoSbxCommon::kModuleRows)
        .initialValues(&SetupTagSet::defaultModuleList)
        .handler(&SetupTagSet::updateArray<int, JorvIntArray, &C::moduleList>),
    Spec(".Festo.ModuleNames", TagKind::StoredResizable, QMetaType::QString, QString(),
         "Jorv Festo-SBX actuator setup data: Festo CPX-FB36 bus module names")
        .columns(FestoSbxCommon::kModuleRows)
        .initialValues(&SetupTagSet::defaultModuleNames)
        .handler(&SetupTagSet::updateModuleNames),
    Spec(".Festo.BusConfig.Ref", TagKind::StoredResizable, QMetaType::Int, 0,
         "Jorv Festo-SBX actuator setup data: Festo CPX-FB36 bus configuration reference, column 0=Type, 1=Enable")
        .columns(2)
        .rows(FestoSbxCommon::kModuleRows)
        .initialValues(&SetupTagSet::defaultBusConfig)
        .handler(&SetupTagSet::updateArray<int, JorvIntArray, &C::busConfigRef>),
};

} // namespace

void FestoSbxInstance::SetupTags::create(I &t)
{
    ResetArray(t.m_c.addressTable, 3 * t.m_c.nbrZones, 0);
    t.m_c.unreadableAddresses = NoValveAddresses(3 * t.m_c.nbrZones);
    t.CreateTags(TagTable(kSetup));
}

} // namespace jvl
