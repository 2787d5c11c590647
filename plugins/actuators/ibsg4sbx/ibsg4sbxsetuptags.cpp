// The setup, mode, setpoint and Interbus configuration tags. Each handler copies accepted
// values into the working copy, which the sequencers read at their next step; the Interbus
// tables go on to the driver.
#include "ibsg4sbxinstance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/handlersteps.h>

#include <QtCore/QWriteLocker>

#include <cmath>

namespace jvl {

namespace {

struct G4Module
{
    const char *id;
    int moduleClass;
    int inWords;
    int outWords;
    const char *name;
};

// The modules of the steam box's bus; the other rows of the table are empty.
const G4Module kDefaultModules[] = {
    {"0008", 0, 0, 0, "IB ST 24 BK-T"},
    {"01BF", 5, 1, 1, "IB ST 24 DIO 8/8R/3"},
    {"02BD", 4, 0, 2, "IB ST 24 DO 32/2"},
    {"0103", 5, 1, 1, "IB ST 24 DIO 16"},
    {"047D", 2, 0, 4, "IB ST 24 AO 4/SF4"},
    {"0101", 4, 0, 1, "VE2IBFNA64640-16"},
    {"0301", 4, 0, 3, "VE2IBFNA64640-48"},
};

template <typename Array>
ibsg4::IbsG4Ints ToG4(const Array &a)
{
    ibsg4::IbsG4Ints ints;
    for (int v : a)
        ints.append(v);
    return ints;
}

} // namespace

struct IbsG4SbxInstance::SetupTags
{
    using I = IbsG4SbxInstance;

    template <typename T, typename Array, Array IbsG4SbxCommon::*Field>
    static void updateArray(I &t, const TagUpdate &u)
    {
        StoreElements<T>(t.m_c.*Field, u);
    }
    // Zone z's row (see StoreValveAddresses): an entry that is no whole number leaves the
    // entry in force, or the zone out where none is; a channel that is no bit of a word
    // drives no valve.
    static void updateAddressTable(I &t, const TagUpdate &u)
    {
        StoreValveAddresses(t, 1, ZoneNumbers::FromZero, t.m_c.addressTable, &t.m_c.unreadableAddresses, u,
                            !t.m_sequencers.isEmpty());
    }
    static void updateSetPosition(I &t, const TagUpdate &u)
    {
        QWriteLocker lock(&t.m_setpointLock);
        StoreElements<double>(t.m_c.setpoints, u);
    }
    // Ids are hexadecimal texts; every element is read as one.
    static void updateModuleList(I &t, const TagUpdate &u)
    {
        if (u.index < 0 || u.values.isEmpty())
            return;
        for (int k = 0; k < u.values.size() && u.index + k < t.m_c.moduleList.size(); ++k) {
            bool ok = false;
            const int value = u.values.at(k).toString().trimmed().toInt(&ok, 16);
            if (ok)
                t.m_c.moduleList[u.index + k] = value;
        }
        t.m_driver.updateIbsG4ModuleList(ToG4(t.m_c.moduleList));
    }
    static void updateModuleNames(I &t, const TagUpdate &u)
    {
        if (!StoreElements<QString>(t.m_c.moduleNames, u))
            return;
        ibsg4::IbsG4Texts names;
        for (const QString &name : qAsConst(t.m_c.moduleNames))
            names.append(name);
        t.m_driver.updateIbsG4ModuleNames(names);
    }
    static void updateBusConfigRef(I &t, const TagUpdate &u)
    {
        if (StoreElements<int>(t.m_c.busConfigRef, u))
            t.m_driver.updateIbsG4BusConfigRef(ToG4(t.m_c.busConfigRef));
    }
    // A position limit also limits every later set-point write.
    template <double IbsG4SbxCommon::*Field>
    static void updatePositionLimit(I &t, const TagUpdate &u)
    {
        t.TakeScalar(u, t.m_c.*Field);
        t.SetPositionLimits(t.m_c.positionMinimum, t.m_c.positionMaximum);
    }
    template <typename T, T IbsG4SbxCommon::*Field>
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
    // A slope of (almost) zero would divide the converter words by zero.
    static void updateSlope(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        double value = 0.0;
        if (ConvertElement(u.values.at(0), value))
            t.m_c.positionSlope = value;
        if (std::fabs(t.m_c.positionSlope) < 0.001) {
            t.Log(1, QStringLiteral("%1 %2 is too small, 327.67 taken").arg(u.tag->getName()).arg(t.m_c.positionSlope));
            t.m_c.positionSlope = 327.67;
            u.tag->Update(QVariant(327.67), 0, QStringLiteral("publisher"));
        }
    }
    // A mask is a 16-bit pattern: a signed number of 16 bits stands for its bits (-1 is every
    // bit, -32767 0x8001). One that is no 16-bit mask (a text, 65536) becomes 0 (every
    // converter to the minimum), never a cut one; the tag shows the mask in force, and a
    // write names its writer.
    static void updateInterlockMask(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        quint16 mask = 0;
        if (!elements::ToBits(u.values.at(0), &mask))
            t.Log(1, QStringLiteral("*** %1 <%2> is no 16-bit mask, the default 0 taken ***")
                         .arg(u.tag->getName(), u.values.at(0).toString()));
        t.m_c.interlockEnableMask = mask;
        if (!u.updater.toString().isEmpty())
            t.Log(1, QStringLiteral("%1 set to 0x%2 by '%3'").arg(u.tag->getName())
                         .arg(t.m_c.interlockEnableMask, 0, 16).arg(u.updater.toString()));
        u.tag->UpdateChanged(static_cast<unsigned int>(t.m_c.interlockEnableMask), 0, QVariant());
    }

    // Zone z: its group, the digital output word after the heartbeat's, the valve's bit.
    static JorvVArray defaultAddresses(const I &t)
    {
        JorvVArray rows;
        const int size = qMax(1, t.m_c.zoneGroupSize);
        for (int z = 0; z < t.m_c.nbrZones; ++z)
            rows << QVariant(z / size) << QVariant(z / size + 1) << QVariant(z % size);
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
        for (const G4Module &m : kDefaultModules)
            values << QVariant(QString::fromLatin1(m.id)) << QVariant(m.moduleClass) << QVariant(m.inWords)
                   << QVariant(m.outWords);
        return values;
    }
    static JorvVArray defaultModuleNames(const I &)
    {
        JorvVArray values;
        for (const G4Module &m : kDefaultModules)
            values << QVariant(QString::fromLatin1(m.name));
        return values;
    }

};

namespace {

using I = IbsG4SbxInstance;
using Spec = TagSpecFor<I>;
using SetupTagSet = IbsG4SbxInstance::SetupTags;
using C = IbsG4SbxCommon;

Spec Stored(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::StoredConfiguration, type, std::move(initial), description);
}

const Spec kSetup[] = {
    Spec(".Setup.AddressTable", TagKind::StoredResizable, QMetaType::Int, 0,
         "Jorv IbsG4-SBX actuator setup data: address assignment table, column 0=IP-Converter, 1=Module, "
         "2=Channel")
        .columns(3)
        .rows(1, I::Zones)
        .initialValues(&SetupTagSet::defaultAddresses)
        .handler(&SetupTagSet::updateAddressTable),
    Stored(".Setup.SimulationMode", QMetaType::Bool, false,
           "Jorv IbsG4-SBX actuator setup data: simulation mode for actuator communication [false]")
        .handler(&SetupTagSet::updateSimulationMode),
    Stored(".Setup.PositionSlope", QMetaType::Double, 327.67,
           "Jorv IbsG4-SBX actuator setup data: slope for position scaling [327.67]")
        .handler(&SetupTagSet::updateSlope),
    Stored(".Setup.PositionOffset", QMetaType::Double, 0.0,
           "Jorv IbsG4-SBX actuator setup data: offset for position scaling [0.0]")
        .handler(&SetupTagSet::updateScalar<double, &C::positionOffset>),
    Stored(".Setup.PositionMinimum", QMetaType::Double, 0.0,
           "Jorv IbsG4-SBX actuator setup data: minimum actuator position [0.0]")
        .handler(&SetupTagSet::updatePositionLimit<&C::positionMinimum>),
    Stored(".Setup.PositionMaximum", QMetaType::Double, 100.0,
           "Jorv IbsG4-SBX actuator setup data: maximum actuator position [100.0]")
        .handler(&SetupTagSet::updatePositionLimit<&C::positionMaximum>),
    Stored(".Setup.PositionDeadBand", QMetaType::Double, 0.1,
           "Jorv IbsG4-SBX actuator setup data: actuator position deadband [0.1]")
        .handler(&SetupTagSet::updateScalar<double, &C::positionDeadBand>),
    Stored(".Setup.PositionDeltaDelay", QMetaType::Double, 0.0,
           "Jorv IbsG4-SBX actuator setup data: additional steam valve settling time calculated by this delay * abs "
           "( position change ) / 100.0 [0ms]")
        .range(0.0, 10000.0, 0.0)
        .handler(&SetupTagSet::updateScalar<double, &C::positionDeltaDelay>),
    Stored(".Setup.InterlockEnableMask", QMetaType::Int, 0,
           "Jorv IbsG4-SBX actuator setup data: bit mask to enable / disable closing all outputs on appropriate "
           "hardware interlock inputs [0x01]")
        .handler(&SetupTagSet::updateInterlockMask),
    Stored(".Setup.SolenoidValveOpenDelay", QMetaType::Int, 100,
           "Jorv IbsG4-SBX actuator setup data: solenoid valve open delay [100ms]")
        .handler(&SetupTagSet::updateScalar<int, &C::solenoidValveOpenDelay>),
    Stored(".Setup.SolenoidValveCloseDelay", QMetaType::Int, 100,
           "Jorv IbsG4-SBX actuator setup data: solenoid valve close delay [1000ms]")
        .handler(&SetupTagSet::updateScalar<int, &C::solenoidValveCloseDelay>),
    Stored(".Setup.IPConverterSettleDelay", QMetaType::Int, 300,
           "Jorv IbsG4-SBX actuator setup data: I/P converter settle delay [300ms]")
        .handler(&SetupTagSet::updateScalar<int, &C::ipConverterSettleDelay>),
    Stored(".Setup.SteamValveSettleDelay", QMetaType::Int, 1000,
           "Jorv IbsG4-SBX actuator setup data: steam valve settle delay [1000ms]")
        .handler(&SetupTagSet::updateScalar<int, &C::steamValveSettleDelay>),
    Spec(".Mode.ActuatorDisable", TagKind::StoredResizable, QMetaType::Bool, false,
         "Jorv IbsG4-SBX actuator mode data: actuator disable mode")
        .columns(1, I::Zones)
        .handler(&SetupTagSet::updateArray<bool, JorvBoolArray, &C::disabled>),
    Spec(".Set.Position", TagKind::StoredResizable, QMetaType::Double, 0.0,
         "Jorv IbsG4-SBX actuator setup data: position setpoint [%]")
        .columns(1, I::Zones)
        .initialValues(&SetupTagSet::initialSetpoints)
        .limitedToPositions()
        .handler(&SetupTagSet::updateSetPosition),
    Spec(".Set.Command", TagKind::Volatile, QMetaType::Int, 10, "Jorv IbsG4-SBX actuator setup data: command")
        .columns(1, I::Zones)
        .primed()
        .handler(&SetupTagSet::updateArray<int, JorvIntArray, &C::commands>),
    Spec(".IbsG4.ModuleList", TagKind::StoredResizable, QMetaType::QString, QString(),
         "Jorv IbsG4-SBX actuator setup data: Interbus-S G4 bus module list, column 0=Id, 1=Class, 2=InWords, "
         "3=OutWords")
        .columns(4)
        .rows(IbsG4SbxCommon::kModuleRows)
        .initialValues(&SetupTagSet::defaultModuleList)
        .handler(&SetupTagSet::updateModuleList),
    Spec(".IbsG4.ModuleNames", TagKind::StoredResizable, QMetaType::QString, QString(),
         "Jorv IbsG4-SBX actuator setup data: Interbus-S G4 bus module names")
        .columns(IbsG4SbxCommon::kModuleRows)
        .initialValues(&SetupTagSet::defaultModuleNames)
        .handler(&SetupTagSet::updateModuleNames),
    Spec(".IbsG4.BusConfig.Ref", TagKind::StoredResizable, QMetaType::Int, 0,
         "Jorv IbsG4-SBX actuator setup data: Interbus-S G4 bus configuration reference, column 0=Type, "
         "1=Enable")
        .columns(2)
        .rows(IbsG4SbxCommon::kModuleRows)
        .handler(&SetupTagSet::updateBusConfigRef),
};

} // namespace

void IbsG4SbxInstance::CreateSetupDataTags()
{
    ResetArray(m_c.addressTable, 3 * m_c.nbrZones, 0);
    m_c.unreadableAddresses = NoValveAddresses(3 * m_c.nbrZones);
    CreateTags(TagTable(kSetup));
}

} // namespace jvl
