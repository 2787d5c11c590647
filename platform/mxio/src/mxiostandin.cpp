#include "mxiostate_p.h"

#include <QtCore/QStringList>

namespace mxiostandin {
namespace Internal {

namespace {

// The racks named by JORV_MXIO_RACKS, put in place when the state is first used: a host
// process (the demo's daemon) has no test to add them.
bool addEnvironmentRacks(State &s)
{
    const QString spec = qEnvironmentVariable("JORV_MXIO_RACKS");
    if (spec.trimmed().isEmpty())
        return false;
    QMap<QString, QVector<quint16>> racks;
    QString error;
    if (!parseRacks(spec, &racks, &error)) {
        qWarning("MXIO stand-in: JORV_MXIO_RACKS ignored: %s", qPrintable(error));
        return false;
    }
    for (auto it = racks.cbegin(); it != racks.cend(); ++it) {
        Rack rack;
        rack.modules.append(makeModule(0x4200));
        for (quint16 type : it.value())
            rack.modules.append(makeModule(type));
        s.racks.insert(it.key(), rack);
    }
    return true;
}

} // namespace

State &state()
{
    static State s;
    static const bool fromEnvironment = addEnvironmentRacks(s);
    Q_UNUSED(fromEnvironment)
    return s;
}

bool parseRacks(const QString &spec, QMap<QString, QVector<quint16>> *racks, QString *error)
{
    racks->clear();
    const QStringList entries = spec.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const int eq = entry.indexOf(QLatin1Char('='));
        const QString ip = entry.left(eq).trimmed();
        if (eq < 0 || ip.isEmpty()) {
            *error = QStringLiteral("\"%1\" is not <address>=<module type>,...").arg(entry.trimmed());
            return false;
        }
        QVector<quint16> types;
        const QStringList words = entry.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &word : words) {
            bool ok = false;
            const quint16 type = word.trimmed().toUShort(&ok, 0);
            if (!ok) {
                *error = QStringLiteral("rack %1: \"%2\" is not a module type word").arg(ip, word.trimmed());
                return false;
            }
            types.append(type);
        }
        racks->insert(ip, types);
    }
    return true;
}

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
    case 6: m.kind = (type & 0xF0FF) == 0x6000 ? Kind::Rtd : Kind::Thermocouple; break;
    default: m.kind = Kind::Passive; break;
    }
    if (type == 0x4200 || type == 0x4010 || type == 0x4020 || type == 0x4021)
        m.kind = Kind::Cpu;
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
    auto rack = s.racks.find(ip);
    if (rack == s.racks.end() || slot < 0 || slot >= rack->modules.size())
        return nullptr;
    return &rack->modules[slot];
}

} // namespace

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
    s.racks.insert(ip, rack);
}

bool addRacks(const QString &spec, QString *error)
{
    QMap<QString, QVector<quint16>> racks;
    QString why;
    if (!parseRacks(spec, &racks, &why)) {
        if (error)
            *error = why;
        return false;
    }
    for (auto it = racks.cbegin(); it != racks.cend(); ++it)
        addRack(it.key(), it.value());
    return true;
}

void setReachable(const QString &ip, bool reachable)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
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
    Module *m = moduleAt(s, ip, slot);
    return m && channel >= 0 && channel < m->channels ? m->values.at(channel) : 0.0;
}

void setOpenInput(const QString &ip, int slot, int channel, bool open)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    Module *m = moduleAt(s, ip, slot);
    if (m && channel >= 0 && channel < m->channels)
        m->open[channel] = open;
}

void setDigitalBits(const QString &ip, int slot, quint32 bits)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (Module *m = moduleAt(s, ip, slot))
        m->bits = bits;
}

quint32 digitalBits(const QString &ip, int slot)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    Module *m = moduleAt(s, ip, slot);
    return m ? m->bits : 0;
}

void injectResult(const QString &function, int code, int times, const QString &ip)
{
    if (times < 1)
        return;
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.injections.append(Injection{function, ip, code, times});
}

QVector<Call> calls(const QString &function)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (function.isEmpty())
        return s.log;
    QVector<Call> named;
    for (const Call &c : s.log)
        if (c.function == function)
            named.append(c);
    return named;
}

void clearCalls()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.log.clear();
}

int openHandles(const QString &ip)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    int n = 0;
    for (const QString &address : qAsConst(s.handles))
        n += address == ip ? 1 : 0;
    return n;
}

} // namespace mxiostandin
