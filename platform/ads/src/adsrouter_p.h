#ifndef JORV_ADSROUTER_P_H
#define JORV_ADSROUTER_P_H

#include "adsstandin.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace adsstandin {
namespace Internal {

struct Symbol
{
    QString name;
    QString type;
    QString comment;
    uint32_t group = 0x4040;
    uint32_t offset = 0;
    QByteArray value;
    bool held = false;
    int changingMs = 0;
    std::chrono::steady_clock::time_point nextChange;
};

struct Handle
{
    QString name;
    uint32_t version = 0;  // symbol version it was taken under
};

struct Notification
{
    int32_t port = 0;
    AmsAddr plc{};
    uint32_t group = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    PAdsNotificationFuncEx callback = nullptr;
    uint32_t user = 0;
};

struct Plc
{
    AmsAddr address{};
    QString deviceName;
    bool running = true;
    bool reachable = true;
    uint8_t version = 1;
    QList<Symbol> symbols;
    QMap<uint32_t, Handle> handles;
    uint32_t nextHandle = 0x10000001;
    uint32_t nextOffset = 0;

    Symbol *find(const QString &name);
    QByteArray uploadImage() const;
};

struct Delivery
{
    uint32_t notification = 0;
    QByteArray sample;
};

struct Injection
{
    QString function;
    int32_t code = 0;
    int times = 0;
    uint32_t group = 0;
};

// The whole router: its state under one lock, the delivery queue and the router thread.
// Callbacks run on the router thread without the lock held, so a callback may call the
// router again and a caller may delete a notification while a delivery runs.
class Router
{
public:
    static Router &get();
    ~Router();

    std::mutex mutex;
    AmsNetId localNetId{{127, 0, 0, 1, 1, 1}};
    int32_t dllVersion = 3 | (1 << 8) | (4024 << 16);
    std::set<int32_t> ports;
    int32_t nextPort = 30000;
    uint32_t nextNotification = 1;
    QList<Plc> plcs;
    QMap<uint32_t, Notification> notifications;
    QList<Injection> injections;
    QList<Write> writeLog;
    QHash<QString, int> callCounts;

    // Under the lock: counts the call, then the injected code (0 when none).
    int32_t enter(const char *function, uint32_t group = 0);
    Plc *plc(const AmsAddr &address);
    // Under the lock: a PLC able to answer a request to the address, else the code.
    int32_t reach(int32_t port, const AmsAddr *address, Plc **found);
    // Under the lock: enter, then reach.
    int32_t request(const char *function, int32_t port, const AmsAddr *address, Plc **found, uint32_t group = 0);
    // Under the lock: the current bytes a notification reports; false when it no longer
    // can (handle gone, symbol gone).
    bool sampleOf(const Notification &n, QByteArray &sample);
    // Under the lock: queues a report to every notification whose sample the change
    // touches (every one of the PLC when name is empty).
    void changed(Plc &plc, const QString &name);
    void queue(uint32_t notification, const QByteArray &sample);
    void dropNotificationsOf(int32_t port);

    bool waitIdle(int timeoutMs);

private:
    Router();
    void run();
    void tick(std::chrono::steady_clock::time_point now);

    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Delivery> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace Internal
} // namespace adsstandin

#endif // JORV_ADSROUTER_P_H
