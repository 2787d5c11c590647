/*
 * Keeps the simulated PLCs with their symbols and handles, decides whether a request gets an
 * answer, and delivers notifications from a thread of its own. A request passes enter, which
 * counts it and may return an injected error, and then reach, which checks port and address. A
 * value change goes through changed and sampleOf, which copies the bytes at that moment, into a
 * queue that run empties by calling the callbacks. The state is shared under one mutex that the
 * caller already holds for the lookups, checks and queueing, while waitIdle takes it itself.
 */
#include "adsrouter_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QtEndian>

#include <cstring>

namespace adsstandin {
namespace Internal {

namespace {

bool sameNetId(const AmsNetId &a, const AmsNetId &b)
{
    return std::memcmp(a.b, b.b, sizeof a.b) == 0;
}

void append32(QByteArray &out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void append16(QByteArray &out, uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// Whole milliseconds scaled up, so the last four digits are always zero; the Unix epoch itself
// gives 116444736000000000.
int64_t fileTimeNow()
{
    // 100 ns units since 1601-01-01 UTC.
    return (QDateTime::currentMSecsSinceEpoch() + Q_INT64_C(11644473600000)) * 10000;
}

} // namespace

// The first match wins, ignoring case. The pointer leads into the symbol list, so use it under the
// router lock and before the list changes.
Symbol *Plc::find(const QString &name)
{
    for (Symbol &s : symbols)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QByteArray Plc::uploadImage() const
{
    QByteArray image;
    for (const Symbol &s : symbols) {
        const QByteArray name = s.name.toLatin1();
        const QByteArray type = s.type.toLatin1();
        const QByteArray comment = s.comment.toLatin1();
        // The fixed part is six 32-bit and three 16-bit fields, 30 bytes; each text adds its
        // closing zero, which the 16-bit lengths leave out.
        uint32_t length = 30 + name.size() + 1 + type.size() + 1 + comment.size() + 1;
        // Rounds up to a multiple of 4: texts of 20, 19 and 10 characters need 30 + 21 + 20 + 11 =
        // 82 bytes and take 84. A reader steps to the next entry by this length, so the padding
        // below must match it.
        length = (length + 3) & ~3u;
        QByteArray entry;
        append32(entry, length);
        append32(entry, s.group);
        append32(entry, s.offset);
        append32(entry, uint32_t(s.value.size()));
        append32(entry, 0);  // data type id
        append32(entry, 0);  // flags
        append16(entry, uint16_t(name.size()));
        append16(entry, uint16_t(type.size()));
        append16(entry, uint16_t(comment.size()));
        entry.append(name).append('\0').append(type).append('\0').append(comment).append('\0');
        entry.append(QByteArray(int(length) - entry.size(), '\0'));
        image.append(entry);
    }
    return image;
}

Router &Router::get()
{
    static Router router;
    return router;
}

// The thread starts here and uses the other members at once, so m_thread has to stay the last one
// declared.
Router::Router() : m_thread([this] { run(); })
{
}

Router::~Router()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Joined after the lock is released, because run needs the mutex to see m_stop and leave.
    // Deliveries still queued are dropped.
    m_thread.join();
}

int32_t Router::enter(const char *function, uint32_t group)
{
    const QString name = QLatin1String(function);
    ++callCounts[name];
    // The oldest matching injection wins, and an injection with group 0 matches a call of any
    // group.
    for (int i = 0; i < injections.size(); ++i) {
        Injection &in = injections[i];
        if (in.function != name || (in.group != 0 && in.group != group))
            continue;
        // Copied first, because removeAt ends the life of the entry that in refers to.
        const int32_t code = in.code;
        if (--in.times <= 0)
            injections.removeAt(i);
        return code;
    }
    return 0;
}

Plc *Router::plc(const AmsAddr &address)
{
    for (Plc &p : plcs)
        if (sameNetId(p.address.netId, address.netId) && p.address.port == address.port)
            return &p;
    return nullptr;
}

int32_t Router::reach(int32_t port, const AmsAddr *address, Plc **found)
{
    if (ports.count(port) == 0)
        return ErrPortNotOpen;
    if (!address)
        return ErrTargetMachineNotFound;
    Plc *p = plc(*address);
    if (!p) {
        // A known net id with another port gives a different code than an unknown machine: with
        // only 5.12.34.56.1.1:851 present, port 852 ends here.
        for (const Plc &other : plcs)
            if (sameNetId(other.address.netId, address->netId))
                return ErrTargetPortNotFound;
        return ErrTargetMachineNotFound;
    }
    if (!p->reachable)
        return ErrTimeout;
    *found = p;
    return 0;
}

// An injected error comes before the port and address checks, so it shows even on a closed port.
// found is set only when the result is 0.
int32_t Router::request(const char *function, int32_t port, const AmsAddr *address, Plc **found, uint32_t group)
{
    if (const int32_t e = enter(function, group))
        return e;
    return reach(port, address, found);
}

bool Router::sampleOf(const Notification &n, QByteArray &sample)
{
    Plc *p = plc(n.plc);
    if (!p || !p->running || !p->reachable)
        return false;
    if (n.group == ADSIGRP_SYM_VERSION) {
        sample = QByteArray(1, char(p->version));
    } else if (n.group == ADSIGRP_SYM_VALBYHND) {
        auto h = p->handles.constFind(n.offset);
        // A handle from before a program change yields no sample, even if the symbol still exists.
        if (h == p->handles.constEnd() || h->version != p->version)
            return false;
        const Symbol *s = p->find(h->name);
        if (!s)
            return false;
        sample = s->value;
    } else {
        return false;
    }
    // The report has exactly the length asked for: a longer value is cut, a shorter one is filled
    // with zeros.
    sample = sample.left(int(n.length));
    if (sample.size() < int(n.length))
        sample.append(QByteArray(int(n.length) - sample.size(), '\0'));
    return true;
}

void Router::changed(Plc &plc, const QString &name)
{
    for (auto n = notifications.constBegin(); n != notifications.constEnd(); ++n) {
        if (!sameNetId(n->plc.netId, plc.address.netId) || n->plc.port != plc.address.port)
            continue;
        bool touched = false;
        // An empty name stands for a new symbol version and touches only the version
        // notifications; value notifications are matched through the name behind their handle.
        if (name.isEmpty()) {
            touched = n->group == ADSIGRP_SYM_VERSION;
        } else if (n->group == ADSIGRP_SYM_VALBYHND) {
            auto h = plc.handles.constFind(n->offset);
            touched = h != plc.handles.constEnd() && h->name.compare(name, Qt::CaseInsensitive) == 0;
        }
        QByteArray sample;
        if (touched && sampleOf(*n, sample))
            queue(n.key(), sample);
    }
}

void Router::queue(uint32_t notification, const QByteArray &sample)
{
    m_queue.push_back(Delivery{notification, sample});
    m_wake.notify_all();
}

void Router::dropNotificationsOf(int32_t port)
{
    for (auto n = notifications.begin(); n != notifications.end();) {
        if (n->port == port)
            n = notifications.erase(n);
        else
            ++n;
    }
}

bool Router::waitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // An empty queue is not enough, since run takes a delivery out before its callback starts;
    // m_busy covers that time. Called from inside a callback, this can only time out.
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_queue.empty() && !m_busy; });
}

void Router::tick(std::chrono::steady_clock::time_point now)
{
    for (Plc &p : plcs) {
        if (!p.running)
            continue;
        for (Symbol &s : p.symbols) {
            if (s.changingMs <= 0 || now < s.nextChange)
                continue;
            // Counted from now, so periods missed while a callback ran are not made up.
            s.nextChange = now + std::chrono::milliseconds(s.changingMs);
            // The bytes count up as one little-endian number.
            for (int i = 0; i < s.value.size(); ++i) {
                s.value[i] = char(uint8_t(s.value[i]) + 1);
                // A byte that wrapped to zero carries into the next: FF 00 becomes 00 01, while 07
                // 00 stops after the first byte as 08 00.
                if (s.value.at(i) != char(0))
                    break;
            }
            changed(p, s.name);
        }
    }
}

void Router::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!m_stop) {
        // The 5 ms limit keeps tick running when nothing is queued, so it also bounds how finely a
        // changing period can be met.
        m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            break;
        tick(std::chrono::steady_clock::now());
        while (!m_queue.empty() && !m_stop) {
            const Delivery d = m_queue.front();
            m_queue.pop_front();
            auto n = notifications.constFind(d.notification);
            // The notification may have been deleted after its report was queued.
            if (n == notifications.constEnd())
                continue;
            // A copy, because the entry can be erased as soon as the lock is released for the
            // callback.
            const Notification target = *n;
            QByteArray header(int(offsetof(AdsNotificationHeader, data)) + std::max(1, d.sample.size()), '\0');
            auto *h = reinterpret_cast<AdsNotificationHeader *>(header.data());
            h->hNotification = d.notification;
            h->nTimeStamp = fileTimeNow();
            h->cbSampleSize = uint32_t(d.sample.size());
            std::memcpy(h->data, d.sample.constData(), size_t(d.sample.size()));
            // Set before unlocking, so that waitIdle never sees an empty queue while the last
            // callback is still to run.
            m_busy = true;
            lock.unlock();
            target.callback(&target.plc, h, target.user);
            lock.lock();
            m_busy = false;
        }
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

} // namespace Internal
} // namespace adsstandin
