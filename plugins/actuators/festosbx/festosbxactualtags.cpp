// The actual-data tags: per-zone feedback, states and retries, the terminals' process
// images, the actual bus configuration and the interlock flags.
#include "festosbxinstance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/handlersteps.h>

namespace jvl {

struct FestoSbxInstance::ActualTags
{
    using I = FestoSbxInstance;

    // Status codes 0..23 are taken, element by element.
    static void updateActStatus(I &t, const TagUpdate &u)
    {
        for (int k = 0; k < u.values.size() && u.index + k < t.m_c.status.size(); ++k) {
            int code = 0;
            if (elements::ToInt(u.values.at(k), &code) && code >= 0 && code <= 23)
                t.m_c.status[u.index + k] = code;
        }
    }
    // Raw valve words: the poll cycle sends them with its next write, 16 bits each (-1 is
    // every valve of the word). A write with an element that is no 16-bit pattern (65536,
    // 0.5) is refused whole, never cut, and the tag shows the words in force again; a text
    // leaves its word as it is and the others are taken.
    static void updateDigitalOutputs(I &t, const TagUpdate &u)
    {
        if (u.index < 0)
            return;
        t.Log(1, QStringLiteral("digital outputs written by '%1': %2 words from [%3]")
                     .arg(u.updater.toString()).arg(u.values.size()).arg(u.index));
        StoreWordsWhole(t, t.m_c.digitalOutputs, u, NonNumbers::LeavePosition);
    }
    // Without input modules of its own (or simulated) the steam box takes the beam flags
    // from other plug-ins and mirrors them into every group's first digital input word.
    template <int FestoSbxCommon::*Flag, unsigned int Bit>
    static void updateBeamFlag(I &t, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        int value = 0;
        if (!elements::ToInt(u.values.at(0), &value))
            return;
        t.m_c.*Flag = value;
        if (!t.m_c.simulationMode && t.m_c.nbrDIModules > 0)
            return;
        for (int g = 0; g < t.m_c.groups(); ++g) {
            const int word = g * t.m_c.diWordsPerGroup();
            if (word >= t.m_c.digitalInputs.size())
                break;
            if (value != 0)
                t.m_c.digitalInputs[word] |= Bit;
            else
                t.m_c.digitalInputs[word] &= ~Bit;
        }
    }
    static JorvVArray initialPositions(const I &t)
    {
        JorvVArray values;
        if (t.m_c.simulationMode) {
            for (double v : t.m_c.setpoints)
                values << QVariant(v);
        }
        return values;
    }
    static JorvVArray busConfigAct(const I &t)
    {
        JorvVArray values;
        for (int v : t.m_c.busConfigAct)
            values << QVariant(v);
        return values;
    }

    static void create(I &t);
};

namespace {

using I = FestoSbxInstance;
using Spec = TagSpecFor<I>;
using ActualTagSet = FestoSbxInstance::ActualTags;
using C = FestoSbxCommon;

Spec Volatile(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::Volatile, type, std::move(initial), description);
}

const Spec kActual[] = {
    Volatile(".Act.Position", QMetaType::Double, 0.0, "Jorv Festo-SBX actuator actual data: position feedback [%]")
        .columns(1, I::Zones)
        .initialValues(&ActualTagSet::initialPositions),
    Volatile(".Act.Pressure", QMetaType::Double, 0.0, "Jorv Festo-SBX actuator actual data: pressure feedback [bar]")
        .columns(1, I::Zones),
    Volatile(".Act.Status", QMetaType::Int, 9, "Jorv Festo-SBX actuator actual data: actuator status")
        .columns(1, I::Zones)
        .handler(&ActualTagSet::updateActStatus),
    Volatile(".Act.StatusBits", QMetaType::Int, 2,
             "Jorv Festo-SBX actuator actual data: status bits. Please see the appropriate documentation")
        .columns(1, I::Zones),
    Volatile(".Act.NbrRetries", QMetaType::Int, 0,
             "Jorv Festo-SBX actuator actual data: actuator number of positioning retries")
        .columns(1, I::Zones),
    Volatile(".Festo.BusConfig.Act", QMetaType::Int, 0,
             "Jorv Festo-SBX actuator actual data: Festo CPX-FB36 bus configuration actual, column 1=Type, 2=Class, "
             "3=InAddr, 4=InWords, 5=OutAddr, 6=OutWords")
        .columns(6)
        .rows(FestoSbxCommon::kModuleRows)
        .initialValues(&ActualTagSet::busConfigAct),
    Volatile(".Festo.DigitalInputs", QMetaType::UInt, 0u,
             "Jorv Festo-SBX actuator actual data: Festo CPX-FB36 digital inputs")
        .columns(1, I::DIWords)
        .rows(1, I::Groups),
    Volatile(".Festo.DigitalOutputs", QMetaType::UInt, 0u,
             "Jorv Festo-SBX actuator actual data: Festo CPX-FB36 digital outputs")
        .columns(1, I::DOWords)
        .rows(1, I::Groups)
        .handler(&ActualTagSet::updateDigitalOutputs),
    Volatile(".Festo.AnalogInputs", QMetaType::UInt, 0u,
             "Jorv Festo-SBX actuator actual data: Festo CPX-FB36 pressure measurement analog inputs")
        .columns(1, I::AIWords)
        .rows(1, I::Groups),
    Volatile(".Festo.AnalogOutputs", QMetaType::UInt, 0u,
             "Jorv Festo-SBX actuator actual data: Festo CPX-FB36 analog outputs")
        .columns(1, I::AOWords)
        .rows(1, I::Groups),
    Spec(".Act.SystemRetracted", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "Jorv Festo-SBX actuator actual data: system retracted"),
    Spec(".Act.BeamOperational", TagKind::StoredConfiguration, QMetaType::Int, 0,
         "Jorv Festo-SBX actuator actual data: beam operational")
        .handler(&ActualTagSet::updateBeamFlag<&C::beamOperational, 0x1u>),
    Spec(".Act.BeamWarmUpMode", TagKind::StoredConfiguration, QMetaType::Int, 0,
         "Jorv Festo-SBX actuator actual data: beam warm-up mode")
        .handler(&ActualTagSet::updateBeamFlag<&C::beamWarmUp, 0x8u>),
};

} // namespace

void FestoSbxInstance::ActualTags::create(I &t)
{
    QStringList problems;
    festo::ComputeBusConfig(t.m_c.moduleList, t.m_c.busConfigRef, t.m_c.busConfigAct, t.m_c.inputImageSize,
                            t.m_c.outputImageSize, FestoSbxCommon::kExchangeWords, &problems);
    for (const QString &problem : qAsConst(problems))
        t.Log(0, QStringLiteral("*** %1 ***").arg(problem));
    t.Log(1, QStringLiteral("bus configuration: %1 input words, %2 output words per terminal")
                 .arg(t.m_c.inputImageSize).arg(t.m_c.outputImageSize));
    // Each image goes in one request, which Modbus limits.
    if (t.m_c.inputImageSize > 125 || t.m_c.outputImageSize > 123)
        t.Log(0, QStringLiteral("*** the terminals' images (%1 input, %2 output words) exceed one Modbus request "
                                "(125 read, 123 written): their exchanges will fail ***")
                     .arg(t.m_c.inputImageSize).arg(t.m_c.outputImageSize));
    if (t.m_c.simulationMode) {
        for (int z = 0; z < t.m_c.nbrZones; ++z)
            t.m_c.positions[z] = t.m_c.setpoints[z];
    }
    t.CreateTags(TagTable(kActual));
}

} // namespace jvl
