// The script of the simulated router.
#include "adsrouter_p.h"

#include <QtCore/QStringList>

using adsstandin::Internal::Plc;
using adsstandin::Internal::Router;
using adsstandin::Internal::Symbol;

namespace adsstandin {

namespace {

using Lock = std::lock_guard<std::mutex>;

} // namespace

// "5.12.34.56.1.1:851" gives the net id bytes 5, 12, 34, 56, 1, 1 and port 851. Parts that are
// missing or not numbers become 0.
AmsAddr address(const QString &text)
{
    AmsAddr a{};
    const QStringList parts = text.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('.'));
    for (int i = 0; i < 6 && i < parts.size(); ++i)
        a.netId.b[i] = uint8_t(parts.at(i).toUInt());
    a.port = uint16_t(text.section(QLatin1Char(':'), 1, 1).toUInt());
    return a;
}

void reset()
{
    Router &r = Router::get();
    // Lets a delivery that runs end first, so that nothing of the old script reaches a
    // test after the reset.
    r.waitIdle(5000);
    // Taken only after waitIdle, which locks the same non-recursive mutex. The counters nextPort
    // and nextNotification are not set back.
    Lock lock(r.mutex);
    r.localNetId = AmsNetId{{127, 0, 0, 1, 1, 1}};
    r.dllVersion = 3 | (1 << 8) | (4024 << 16);
    r.ports.clear();
    r.plcs.clear();
    r.notifications.clear();
    r.injections.clear();
    r.writeLog.clear();
    r.callCounts.clear();
}

void setLocalNetId(const AmsNetId &netId)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    r.localNetId = netId;
}

void setDllVersion(int32_t version)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    r.dllVersion = version;
}

void addPlc(const AmsAddr &plc, const QString &deviceName)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    // Adding an address twice keeps the first PLC with its name, symbols and handles.
    if (r.plc(plc))
        return;
    Plc p;
    p.address = plc;
    p.deviceName = deviceName;
    r.plcs.append(p);
}

void addSymbol(const AmsAddr &plc, const QString &name, const QString &type, uint32_t size,
               const QString &comment, const QByteArray &value)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *p = r.plc(plc);
    if (!p)
        return;
    Symbol s;
    s.name = name;
    s.type = type;
    s.comment = comment;
    s.offset = p->nextOffset;
    // The value gets exactly size bytes, cut or filled with zeros; later writes through setValue
    // keep that size.
    s.value = value.left(int(size));
    s.value.append(QByteArray(int(size) - s.value.size(), '\0'));
    // Offsets advance in steps of 4: a symbol of 8 bytes at 0 puts the next at 8, and one of 11
    // bytes there puts the third at 20.
    p->nextOffset += (size + 3) & ~3u;
    p->symbols.append(s);
}

void loadNewProgram(const AmsAddr &plc)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    if (Plc *p = r.plc(plc)) {
        // Raised before changed is called, because sampleOf reads the version for the report. Old
        // handles stay in the map but no longer match, which ends their value reports.
        ++p->version;
        r.changed(*p, QString());
    }
}

void setValue(const AmsAddr &plc, const QString &name, const QByteArray &value)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *p = r.plc(plc);
    Symbol *s = p ? p->find(name) : nullptr;
    if (!s)
        return;
    const QByteArray before = s->value;
    // Overwrites only the leading bytes: 07 00 on an 8-byte symbol leaves the other six as they
    // were, and excess input is cut.
    s->value.replace(0, qMin(value.size(), s->value.size()), value.left(s->value.size()));
    // Writing the same bytes again queues no report.
    if (s->value != before)
        r.changed(*p, s->name);
}

QByteArray value(const AmsAddr &plc, const QString &name)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *p = r.plc(plc);
    Symbol *s = p ? p->find(name) : nullptr;
    return s ? s->value : QByteArray();
}

// The first change comes one full period from now; a period of 0 or less stops the changes.
void setChanging(const AmsAddr &plc, const QString &name, int periodMs)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *p = r.plc(plc);
    if (Symbol *s = p ? p->find(name) : nullptr) {
        s->changingMs = periodMs;
        s->nextChange = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
    }
}

// Only the flag is set here. setValue and the periodic change do not look at it, so they still
// alter a held symbol.
void setHeld(const AmsAddr &plc, const QString &name, bool held)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *p = r.plc(plc);
    if (Symbol *s = p ? p->find(name) : nullptr)
        s->held = held;
}

// A stopped PLC keeps its values still and reports nothing, but reach still lets requests through
// to it.
void setRunning(const AmsAddr &plc, bool running)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    if (Plc *p = r.plc(plc))
        p->running = running;
}

// Requests to an unreachable PLC end in ErrTimeout and its reports are not queued. Its changing
// values keep counting meanwhile.
void setReachable(const AmsAddr &plc, bool reachable)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    if (Plc *p = r.plc(plc))
        p->reachable = reachable;
}

// Entries add up and are used in the order given. With times 2 the next two matching calls fail
// and the third goes through; an indexGroup of 0 matches any group.
void injectError(const QString &function, int32_t code, int times, uint32_t indexGroup)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    r.injections.append(Internal::Injection{function, code, times, indexGroup});
}

QList<Write> writes()
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    return r.writeLog;
}

// Calls that ended in an injected error count too. The name must match exactly, and one never
// called gives 0.
int calls(const QString &function)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    return r.callCounts.value(function);
}

int openPorts()
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    return int(r.ports.size());
}

int notifications()
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    return r.notifications.size();
}

// Includes handles taken under an older symbol version, since a new program does not remove them.
int handles()
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    int n = 0;
    for (const Plc &p : r.plcs)
        n += p.handles.size();
    return n;
}

bool waitIdle(int timeoutMs)
{
    // No lock here, as Router::waitIdle takes the mutex itself.
    return Router::get().waitIdle(timeoutMs);
}

} // namespace adsstandin
