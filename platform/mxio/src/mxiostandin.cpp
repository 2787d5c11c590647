/*
 * Holds the simulated racks' configuration and read-out: it turns texts and calls into racks,
 * wires, channel values and pending results inside one State, which the MXIO calls work on, and
 * hands back their log. Texts are first parsed into maps, which leaves the State alone, and only a
 * fully parsed map is applied. The public functions fetch state() and then hold its mutex while
 * they touch it. The helpers that are handed a State or Rack take no lock, so their caller must
 * hold it. A module's index in its rack is its slot number, with the CPU at 0.
 */
#include "mxiostate_p.h"

#include <hostedfaults.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>

#include <algorithm>

namespace mxiostandin {
namespace Internal {

namespace {

// The stand-in's only lines are these (the environment's racks, wires and faults); the
// category stays in this file.
Q_LOGGING_CATEGORY(lcMxio, "jorv.platform.mxio")

// The racks named by JORV_MXIO_RACKS and then the wires named by JORV_MXIO_WIRES, put in
// place when the state is first used: a host process (the demo's daemon) has no test to add
// them.
void addEnvironmentRacks(State &s)
{
    const QString spec = qEnvironmentVariable("JORV_MXIO_RACKS");
    if (spec.trimmed().isEmpty())
        return;
    QMap<QString, QVector<quint16>> racks;
    QString error;
    if (!parseRacks(spec, &racks, &error)) {
        qCWarning(lcMxio, "MXIO stand-in: JORV_MXIO_RACKS ignored: %s", qPrintable(error));
        return;
    }
    for (auto it = racks.cbegin(); it != racks.cend(); ++it) {
        Rack rack;
        // The CPU goes in first, so that the modules that follow get the indexes 1, 2, ... of
        // their slots.
        rack.modules.append(makeModule(0x4200));
        for (quint16 type : it.value())
            rack.modules.append(makeModule(type));
        s.racks.insert(it.key(), rack);
    }
}

void addEnvironmentWires(State &s)
{
    const QString spec = qEnvironmentVariable("JORV_MXIO_WIRES");
    if (spec.trimmed().isEmpty())
        return;
    QMap<QString, QVector<Wire>> wires;
    QString error;
    if (!parseWires(spec, &wires, &error) || !addWiresLocked(s, wires, &error))
        qCWarning(lcMxio, "MXIO stand-in: JORV_MXIO_WIRES ignored: %s", qPrintable(error));
}

bool addEnvironment(State &s)
{
    // Called only so that the faults object is built now rather than at the first MXIO call that
    // asks for it.
    wireFaults();
    addEnvironmentRacks(s);
    // Wires come after racks, because wireFault() refuses a wire whose rack is not there yet.
    addEnvironmentWires(s);
    // The value carries no news; it lets state() run this as the initialiser of a static.
    return true;
}

// "<slot>.<channel>" into its numbers.
bool parseChannel(const QString &text, int *slot, int *channel)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    bool slotOk = false, channelOk = false;
    if (parts.size() == 2) {
        *slot = parts.at(0).trimmed().toInt(&slotOk);
        *channel = parts.at(1).trimmed().toInt(&channelOk);
    }
    // "1.0" gives slot 1, channel 0. With "1" or "1.0.2" the flags stay false and the numbers are
    // not looked at. Upper limits depend on the rack and are left to wireFault().
    return slotOk && channelOk && *slot >= 0 && *channel >= 0;
}

QString wireText(const Wire &w)
{
    return QStringLiteral("%1.%2>%3.%4").arg(w.outSlot).arg(w.outChannel).arg(w.inSlot).arg(w.inChannel);
}

// Why the wire does not fit the rack at ip, or empty.
QString wireFault(const State &s, const QString &ip, const Wire &w)
{
    const auto rack = s.racks.constFind(ip);
    if (rack == s.racks.cend())
        return QStringLiteral("no rack at %1").arg(ip);
    // Null for a slot the rack does not have and for slot 0, so a wire cannot name the CPU.
    const auto moduleIn = [&rack](int slot) {
        return slot >= 1 && slot < rack->modules.size() ? &rack->modules.at(slot) : nullptr;
    };
    const Module *out = moduleIn(w.outSlot);
    const Module *in = moduleIn(w.inSlot);
    const bool digital = out && in && out->kind == Kind::DigitalOut && in->kind == Kind::DigitalIn;
    const bool analog = out && in && out->kind == Kind::AnalogOut
                        && (in->kind == Kind::AnalogIn || in->kind == Kind::Rtd || in->kind == Kind::Thermocouple);
    // A missing module makes both flags false, so past this return out and in are not null.
    if (!digital && !analog)
        return QStringLiteral("rack %1: %2 does not lead from an output to an input of its kind").arg(ip, wireText(w));
    if (w.outChannel >= out->channels || w.inChannel >= in->channels)
        return QStringLiteral("rack %1: %2 names a channel its module does not have").arg(ip, wireText(w));
    return QString();
}

} // namespace

// One object for the whole process: a fault in force is met by the calls to every rack, not by one
// handle's alone.
jvl::sim::WireFaults &wireFaults()
{
    static jvl::sim::HostedFaults faults(
        "MXIO stand-in", "JORV_MXIO_CONTROL_PORT", "JORV_MXIO_FAULT",
        "a Modbus exception, MXIO result 1000 + code", 4, [](bool warning, const std::string &line) {
            if (warning)
                qCWarning(lcMxio, "%s", line.c_str());
            else
                qCInfo(lcMxio, "%s", line.c_str());
        });
    return faults.faults();
}

State &state()
{
    static State s;
    // Being static, this runs once, and threads that arrive meanwhile wait for it; that is why the
    // environment functions need no lock. They must use the State they are given, since calling
    // state() from there would re-enter this initialisation.
    static const bool fromEnvironment = addEnvironment(s);
    Q_UNUSED(fromEnvironment)
    return s;
}

namespace {

// "<address>=<item>,<item>;<address>=...": each entry's address handed to begin, then its
// items to take; false with *error at the first entry or item that is not right.
template <typename BeginEntry, typename TakeItem>
bool parseEntries(const QString &spec, const char *form, QString *error, BeginEntry begin, TakeItem take)
{
    // Empty parts are skipped, so a trailing ";" or "," does no harm and an empty text succeeds
    // with no entries. A part of blanks alone is not empty and is refused.
    const QStringList entries = spec.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const int eq = entry.indexOf(QLatin1Char('='));
        // Without a "=" eq is -1 and left() returns the whole text, so an empty address alone
        // would not show the mistake.
        const QString ip = entry.left(eq).trimmed();
        if (eq < 0 || ip.isEmpty()) {
            *error = QStringLiteral("\"%1\" is not %2").arg(entry.trimmed(), QLatin1String(form));
            return false;
        }
        // Called before the items are looked at, so "<address>=" with nothing behind it still
        // yields an entry: for racks, one with just the CPU.
        begin(ip);
        const QStringList items = entry.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &item : items) {
            // take has written *error itself when it returns false.
            if (!take(ip, item.trimmed()))
                return false;
        }
    }
    return true;
}

} // namespace

// On false the map still holds what came before the mistake, so the caller must drop it. error
// must not be null here.
bool parseRacks(const QString &spec, QMap<QString, QVector<quint16>> *racks, QString *error)
{
    racks->clear();
    // A rack named again is the later entry's.
    const auto begin = [racks](const QString &ip) { (*racks)[ip].clear(); };
    return parseEntries(spec, "<address>=<module type>,...", error, begin, [&](const QString &ip, const QString &word) {
        bool ok = false;
        // Base 0 goes by the prefix: "0x4402" and "17410" are the same word, and a leading 0 means
        // octal. A number above 65535 clears ok.
        const quint16 type = word.toUShort(&ok, 0);
        if (!ok) {
            *error = QStringLiteral("rack %1: \"%2\" is not a module type word").arg(ip, word);
            return false;
        }
        (*racks)[ip].append(type);
        return true;
    });
}

bool parseWires(const QString &spec, QMap<QString, QVector<Wire>> *wires, QString *error)
{
    wires->clear();
    // Not cleared, unlike in parseRacks(): an address named twice collects the wires of both
    // entries.
    const auto begin = [wires](const QString &ip) { (*wires)[ip]; };
    return parseEntries(spec, "<address>=<output>><input>,...", error, begin, [&](const QString &ip, const QString &text) {
        // "1.0>4.0" splits into output slot 1, channel 0 and input slot 4, channel 0. A second ">"
        // ends up in the right half, which then fails as a number.
        const int arrow = text.indexOf(QLatin1Char('>'));
        Wire w;
        if (arrow < 0 || !parseChannel(text.left(arrow), &w.outSlot, &w.outChannel)
            || !parseChannel(text.mid(arrow + 1), &w.inSlot, &w.inChannel)) {
            *error = QStringLiteral("rack %1: \"%2\" is not <slot>.<channel>><slot>.<channel>").arg(ip, text);
            return false;
        }
        (*wires)[ip].append(w);
        return true;
    });
}

bool addWiresLocked(State &s, const QMap<QString, QVector<Wire>> &wires, QString *error)
{
    // Every wire is checked before the first is put in, so one that does not fit leaves the wiring
    // as it was.
    for (auto it = wires.cbegin(); it != wires.cend(); ++it) {
        for (const Wire &w : it.value()) {
            const QString fault = wireFault(s, it.key(), w);
            if (!fault.isEmpty()) {
                *error = fault;
                return false;
            }
        }
    }
    for (auto it = wires.cbegin(); it != wires.cend(); ++it) {
        QVector<Wire> &rackWires = s.racks[it.key()].wires;
        // Only the input side is compared, so one output may drive several inputs. Within one text
        // the later wire wins too: "1.0>4.0,1.1>4.0" leaves 1.1>4.0.
        for (const Wire &w : it.value()) {
            // An input reads one output: a new wire to it replaces the old.
            rackWires.erase(std::remove_if(rackWires.begin(), rackWires.end(), [&w](const Wire &old) {
                                return old.inSlot == w.inSlot && old.inChannel == w.inChannel;
                            }),
                            rackWires.end());
            rackWires.append(w);
        }
    }
    return true;
}

// Copies at the time of reading, so writing an output needs no knowledge of wires. One pass is
// enough, since a wire starts at an output and no wire leads into one. The indexes are not checked
// here: addWiresLocked() did that, and addRack() replaces modules and wires together.
void followWires(Rack &rack, int inSlot)
{
    for (const Wire &w : qAsConst(rack.wires)) {
        if (w.inSlot != inSlot)
            continue;
        const Module &out = rack.modules.at(w.outSlot);
        Module &in = rack.modules[w.inSlot];
        if (in.kind == Kind::DigitalIn) {
            const quint32 bit = 1u << w.inChannel;
            // With out.bits 0x2, outChannel 1 and inChannel 0, (0x2 >> 1) & 1 is 1 and bit 0 of
            // the input is set. The input's other bits stay as they are.
            in.bits = (out.bits >> w.outChannel) & 1u ? in.bits | bit : in.bits & ~bit;
        } else {
            // The open flag is left alone, so readValues() still gives 32768.0 for a wired input
            // that is open.
            in.values[w.inChannel] = out.values.at(w.outChannel);
        }
    }
}

// 0x3400 has 4 channels, 0x1600 has 16 and 0x2300 has 32; other digits stand for themselves.
int channelCount(quint16 type)
{
    const int n = (type >> 8) & 0x0F;
    return n == 6 ? 16 : n == 3 ? 32 : n;
}

Module makeModule(quint16 type)
{
    Module m;
    m.type = type;
    switch (type >> 12) {
    case 1: m.kind = Kind::DigitalIn; break;
    case 2: m.kind = Kind::DigitalOut; break;
    case 3: m.kind = Kind::AnalogIn; break;
    case 4: m.kind = Kind::AnalogOut; break;
    // The mask drops the channel digit: 0x6200 becomes 0x6000 and is an RTD module, while 0x6210
    // becomes 0x6010 and is a thermocouple module.
    case 6: m.kind = (type & 0xF0FF) == 0x6000 ? Kind::Rtd : Kind::Thermocouple; break;
    default: m.kind = Kind::Passive; break;
    }
    // Must follow the switch, which takes these words for analog outputs because of their high
    // digit 4.
    if (type == 0x4200 || type == 0x4010 || type == 0x4020 || type == 0x4021)
        m.kind = Kind::Cpu;
    // A CPU gets no channels although 0x4200 has the digit 2. Both lists below get exactly this
    // length, so an index checked against channels fits them.
    m.channels = m.kind == Kind::Cpu ? 0 : channelCount(type);
    m.values.fill(0.0, m.channels);
    m.open.fill(false, m.channels);
    return m;
}

} // namespace Internal

using namespace Internal;

namespace {

// The module at a configured slot, or null.
Module *moduleAt(State &s, const QString &ip, int slot)
{
    // Slot 0 is accepted here, unlike in an I/O call. The pointer leads into the State and is good
    // only while the lock is held and the racks stay put.
    auto rack = s.racks.find(ip);
    if (rack == s.racks.end() || slot < 0 || slot >= rack->modules.size())
        return nullptr;
    return &rack->modules[slot];
}

// A test reads a wired input as the plug-ins do.
void followWiresAt(State &s, const QString &ip, int slot)
{
    auto rack = s.racks.find(ip);
    if (rack != s.racks.end())
        followWires(*rack, slot);
}

} // namespace

// nextHandle is not set back, so a handle from before gets MXIO_HANDLE_ERROR instead of reaching a
// later connection. The environment's racks do not return, as state() adds them once, and the wire
// faults are not touched.
void reset()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.version = 0x2500;
    s.buildDate = 0x20181017;
    s.racks.clear();
    s.handles.clear();
    s.injections.clear();
    s.log.clear();
    s.callCount = 0;
    s.clock = nullptr;
}

void setClock(std::function<qint64()> clock)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.clock = std::move(clock);
}

void setDllVersion(quint16 version, quint32 buildDate)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.version = version;
    s.buildDate = buildDate;
}

void addRack(const QString &ip, const QVector<quint16> &moduleTypes)
{
    Rack rack;
    rack.modules.append(makeModule(0x4200));
    for (quint16 type : moduleTypes)
        rack.modules.append(makeModule(type));
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // A handle stores the address and looks its rack up at each call, so open handles reach the
    // new rack. Values, status words and wires start afresh.
    s.racks.insert(ip, rack);
}

bool addRacks(const QString &spec, QString *error)
{
    QMap<QString, QVector<quint16>> racks;
    // The parser writes its message unconditionally, while the caller's error may be null.
    QString why;
    if (!parseRacks(spec, &racks, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // addRack() locks for each rack, so another thread may see the first racks before the last
    // ones are in.
    for (auto it = racks.cbegin(); it != racks.cend(); ++it)
        addRack(it.key(), it.value());
    return true;
}

bool addWires(const QString &spec, QString *error)
{
    QMap<QString, QVector<Wire>> wires;
    QString why;
    State &s = state();
    // Held over both the check and the wiring, so that no rack can be replaced between them.
    QMutexLocker lock(&s.mutex);
    if (!parseWires(spec, &wires, &why) || !addWiresLocked(s, wires, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void setReachable(const QString &ip, bool reachable)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // An unknown address is ignored. Open handles are kept, so calls on them succeed again once
    // the rack is reachable.
    auto rack = s.racks.find(ip);
    if (rack != s.racks.end())
        rack->reachable = reachable;
}

void setStatusWords(const QString &ip, quint16 word1, quint16 word2)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    auto rack = s.racks.find(ip);
    if (rack != s.racks.end()) {
        rack->word1 = word1;
        rack->word2 = word2;
    }
}

quint16 statusWord1(const QString &ip)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // value() gives a default Rack's word for an unknown address and, unlike operator[], does not
    // add a rack.
    return s.racks.value(ip).word1;
}

void setAnalogValue(const QString &ip, int slot, int channel, double value)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    Module *m = moduleAt(s, ip, slot);
    if (m && channel >= 0 && channel < m->channels)
        m->values[channel] = value;
}

double analogValue(const QString &ip, int slot, int channel)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // Comes before the read because it writes the outputs' present values into this module.
    followWiresAt(s, ip, slot);
    Module *m = moduleAt(s, ip, slot);
    return m && channel >= 0 && channel < m->channels ? m->values.at(channel) : 0.0;
}

void setOpenInput(const QString &ip, int slot, int channel, bool open)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    Module *m = moduleAt(s, ip, slot);
    // Only the flag changes; the stored value stays and is read again once the input is closed.
    if (m && channel >= 0 && channel < m->channels)
        m->open[channel] = open;
}

void setDigitalBits(const QString &ip, int slot, quint32 bits)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // Replaces the bits of all channels at once, where E42_DO_Writes changes just the channels it
    // names.
    if (Module *m = moduleAt(s, ip, slot))
        m->bits = bits;
}

quint32 digitalBits(const QString &ip, int slot)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    followWiresAt(s, ip, slot);
    Module *m = moduleAt(s, ip, slot);
    return m ? m->bits : 0;
}

void injectResult(const QString &function, int code, int times, const QString &ip)
{
    // injected() hands out the code before it counts down, so a stored 0 would still spoil one
    // call.
    if (times < 1)
        return;
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // injected() searches from the front, so of several entries that match a call the oldest is
    // used up first.
    s.injections.append(Injection{function, ip, code, times});
}

QVector<Call> calls(const QString &function)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (function.isEmpty())
        return QVector<Call>(s.log.begin(), s.log.end());
    QVector<Call> named;
    for (const Call &c : s.log)
        if (c.function == function)
            named.append(c);
    return named;
}

quint64 callCount()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.callCount;
}

void clearCalls()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // callCount stays: after five calls and a clear, the next call is number 6.
    s.log.clear();
}

int openHandles(const QString &ip)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    int n = 0;
    // A handle closed by MXEIO_Disconnect or a lost socket has left the list and no longer counts.
    for (const Handle &handle : qAsConst(s.handles))
        n += handle.ip == ip ? 1 : 0;
    return n;
}

} // namespace mxiostandin
