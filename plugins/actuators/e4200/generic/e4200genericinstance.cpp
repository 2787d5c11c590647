#include "e4200genericinstance.h"

#include "e4200genericpublication.h"
#include "e4200tags.h"

#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/setpointlimits.h>
#include <jorvlib/tagpreparation.h>
#include <jorvmoxa/moxamodules.h>

#include <algorithm>
#include <cmath>

namespace jvl {

Q_LOGGING_CATEGORY(lcE4200Generic, "jorv.plugin.e4200generic")

namespace {

E4200Kind GenericKind()
{
    E4200Kind kind = {
        "MOXA E4200 Generic plugin: ",
        6,
        "actuator system type, this is generic MOXA ioLogik E4200 publisher plugin",
        "",
        "",
        "",
        0,
        0,
        0,
        5000,
        30000,
        "192.168.199.254",
    };
    kind.zoned = false;
    return kind;
}

const E4200Kind kGeneric = GenericKind();

const int kMostAnalogChannels = 32;

} // namespace

E4200GenericInstance::E4200GenericInstance(PluginInterface *plugin, const QString &name)
    : E4200Instance(plugin, name, kGeneric, &lcE4200Generic)
{
    m_tags.reserve(256);
    Start();
}

E4200GenericInstance::~E4200GenericInstance()
{
    // The tags refer to the rack array, which the frame deletes after this.
    qDeleteAll(m_tags);
    m_tags.clear();
}

const TagSpec &E4200GenericInstance::AddressesSpec() const
{
    // Never asked: this kind has no address table.
    return E4200Tags::common(E4200Tags::InfoModulesTag);
}

int E4200GenericInstance::Columns(int rack, int slot) const
{
    moxa::MoxaE4200Array *racks = Racks();
    if (racks->isCPU(rack, slot))
        return 3;
    if (racks->isDI(rack, slot) || racks->isDO(rack, slot))
        return 1;
    return std::max(0, racks->nbrChannels(rack, slot));
}

void E4200GenericInstance::StartUp()
{
    CreatePublications();
    for (E4200GenericPublication *tag : qAsConst(m_tags))
        UpdatePublication(tag);
}

void E4200GenericInstance::CreatePublications()
{
    moxa::MoxaE4200Array *racks = Racks();
    m_slotsPerRack = 1;
    for (int r = 0; r < NbrRacks(); ++r)
        m_slotsPerRack = std::max(m_slotsPerRack, racks->nbrSlots(r));
    m_tags.fill(nullptr, NbrRacks() * m_slotsPerRack);
    // Every channel of every module is polled.
    racks->setInUse(true);
    racks->poll();

    const TagOwner owner = Owner();
    for (int r = 0; r < NbrRacks(); ++r) {
        for (int s = 0; s < std::max(racks->nbrSlots(r), 1); ++s) {
            const bool word = racks->isDI(r, s) || racks->isDO(r, s);
            const bool cpu = racks->isCPU(r, s);
            const QString shortName = racks->nbrSlots(r) > 0 ? racks->shortName(r, s) : QStringLiteral("???");
            const QString suffix = cpu ? QStringLiteral("status") : word ? QStringLiteral("word") : QStringLiteral("double");
            const QString name = QStringLiteral(".rack%1.slot%2.%3.%4").arg(r + 1).arg(s).arg(shortName, suffix);
            const QString description = racks->nbrSlots(r) > 0
                                            ? QStringLiteral("Rack #%1: %2").arg(r + 1).arg(racks->description(r, s))
                                            : QString();
            UserDataProperty property;
            JorvVArray values;
            const QVariant initial = cpu || word ? QVariant(0u) : QVariant(0.0);
            InitTagValues(values, initial, property, description, 1, racks->nbrSlots(r) > 0 ? Columns(r, s) : 0,
                          false, 0);
            auto *tag = new E4200GenericPublication(owner.plugin, owner.database, name, property, values,
                                                    owner.instanceName, this, r, s);
            if (!tag->isPublished()) {
                Log(1, QStringLiteral("*** could not publish '%1' ***").arg(name));
                delete tag;
                continue;
            }
            m_tags[r * m_slotsPerRack + s] = tag;
        }
    }
}

void E4200GenericInstance::UpdatePublication(E4200GenericPublication *tag)
{
    moxa::MoxaE4200Array *racks = Racks();
    if (!tag || !racks || !racks->isValid())
        return;
    const int r = tag->Rack();
    const int s = tag->Slot();
    JorvVArray values;
    if (racks->isCPU(r, s)) {
        for (int c = 0; c < 3; ++c)
            values.append(RackStatusValues().value(3 * r + c));
    } else if (racks->isDI(r, s) || racks->isDO(r, s)) {
        unsigned long bits = 0;
        int count = 0;
        if (!racks->dataDIO(r, s, bits, count, 0))
            return;
        values.append(static_cast<unsigned int>(bits));
    } else {
        double read[kMostAnalogChannels] = {};
        int count = 0;
        if (!racks->dataAIO(r, s, read, count, 0))
            return;
        for (int c = 0; c < std::min(count, kMostAnalogChannels); ++c)
            values.append(std::floor(read[c] * 1000.0 + 0.5) / 1000.0);
    }
    tag->UpdateChanged(values, 0, 0, QVariant(QStringLiteral("e4200generic<%1>").arg(InstanceName())), 3);
}

void E4200GenericInstance::timeoutPollCycleTimer()
{
    LogCycle(1, QStringLiteral("Poll cycle timer [%1ms] triggered..").arg(PollCycleTime()));
    moxa::MoxaE4200Array *racks = Racks();
    StatusReadBack();
    for (int r = 0; r < NbrRacks(); ++r) {
        const int s = racks->status(r);
        if (s == moxa::MoxaStatus::ErrorStatus)
            racks->disconnect(r);
        else if (s == moxa::MoxaStatus::DisconnectedStatus)
            racks->connect(r);
    }
    // What clients wrote is flushed first, then read back.
    if (racks->flush() && racks->poll()) {
        LogCycle(1, QStringLiteral("Flushing & polling MOXA I/O completed.."));
        CountHeartBeat(true);
        for (E4200GenericPublication *tag : qAsConst(m_tags))
            UpdatePublication(tag);
        return;
    }
    for (int r = 0; r < NbrRacks(); ++r)
        UpdatePublication(m_tags.value(r * m_slotsPerRack));
}

void E4200GenericInstance::ClientWrite(const QString &tag, const QString &writer, int rack, int slot,
                                       const JorvVArray &values, int index)
{
    moxa::MoxaE4200Array *racks = Racks();
    if (!racks || !(racks->isDO(rack, slot) || racks->isAO(rack, slot)))
        return;
    Log(1, QStringLiteral("Update request %1 (%2) <%3:%4>").arg(tag, writer).arg(rack + 1).arg(slot));
    const int columns = Columns(rack, slot);
    if (index < 0 || index >= columns)
        return;
    const int n = std::min(values.size(), columns - index);
    if (racks->isDO(rack, slot)) {
        quint64 word = 0;
        if (n < 1 || !elements::ToBits(values.value(0), 64, &word)) {
            Log(1, QStringLiteral("*** %1: no output word in the request, refused ***").arg(tag));
            return;
        }
        // The word is a pattern of the module's channels: a signed number of that width stands
        // for its bits (-1 is every channel). One with a bit beyond the channels would be cut
        // off: refused whole, never written as a different word.
        const int channels = racks->nbrChannels(rack, slot);
        if (!elements::ToBits(values.value(0), std::min(channels, 64), &word)) {
            Log(1, QStringLiteral("*** %1: word <%2> sets bits beyond the module's %3 channels, refused ***")
                       .arg(tag, values.value(0).toString()).arg(channels));
            return;
        }
        racks->cacheDO(rack, slot, static_cast<unsigned long>(word), 0, channels);
        return;
    }
    // An analog value that is no number at all leaves its channel as it is and the others are
    // taken, never written as 0 mA; one that is not finite refuses the whole request.
    const int count = std::min(n, kMostAnalogChannels - index);
    double doubles[kMostAnalogChannels] = {};
    bool left[kMostAnalogChannels] = {};
    JorvVArray taken;
    for (int i = 0; i < count; ++i) {
        taken.append(values.at(i));
        left[i] = !elements::IsNumber(values.at(i));
        if (left[i])
            continue;
        if (!elements::ToDouble(values.at(i), &doubles[i])) {
            Log(1, QStringLiteral("*** %1: value #%2 <%3> is no finite number, request refused ***")
                       .arg(tag)
                       .arg(index + i)
                       .arg(values.at(i).toString()));
            return;
        }
        taken[i] = doubles[i];
    }
    for (int i = 0; i < count; ++i)
        if (left[i])
            Log(1, elements::NoNumberLine(tag, index + i, values.at(i), QStringLiteral("its channel")));
    // A module drives only its own range: a value beyond it is limited to it before it is
    // cached, never handed on (-50 mA, 1e300 mA), with one line for the write.
    double low = 0.0;
    double high = 0.0;
    if (moxa::AnalogOutputRange(racks->type(rack, slot), &low, &high)) {
        const QString limited = LimitSetpoints(taken, index, PositionLimits{low, high});
        if (!limited.isEmpty()) {
            Log(1, QStringLiteral("'%1': %2").arg(tag, limited));
            for (int i = 0; i < count; ++i)
                if (!left[i])
                    doubles[i] = taken.at(i).toDouble();
        }
    }
    // Each run of channels taken goes to the cache; a channel left keeps what it holds.
    for (int first = 0; first < count;) {
        if (left[first]) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < count && !left[last + 1])
            ++last;
        racks->cacheAO(rack, slot, doubles + first, index + first, last - first + 1);
        first = last + 1;
    }
}

} // namespace jvl
