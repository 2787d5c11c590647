#ifndef VURADCLIENT_H
#define VURADCLIENT_H

// The ODX client loop of one instance on a thread of its own: reads the item file, starts
// the jorv3odx client, looks up and registers the item lists, runs the update cycle and
// restarts after every failure (at once after an update failure, after 2 s on a requested
// restart, after 60 s otherwise). Ends for good when no item file can be read, and on Stop.
//
// Settings (enable, force, link status) may be set from any thread; the state is read with
// Snapshot(), and `changed` runs in the loop's thread after each change.

#include "vuraditems.h"
#include "vuraditemtags.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vurad {

class VuRadClient {
public:
    static constexpr int AlarmWords = 600;

    struct State {
        int linkStatus = 0;     // 0 started, 1 offline, 2 online, 3 error
        bool connected = false;
        int lastError = 0;
        int errorCounter = 0;
        int readCount = 0;
        int writeCount = 0;
        bool ended = false;     // no item file: no client runs
        std::vector<int> alarms = std::vector<int>(AlarmWords, 0);
    };

    // instanceName: the tag prefix with its prefix word (Q1.VuRad); instanceId: the bare id
    // (Q1); pluginName: vu-rad. Files live in storageDirectory.
    VuRadClient(const QString& instanceName, const QString& instanceId, const QString& pluginName,
                const QString& storageDirectory);
    ~VuRadClient();
    VuRadClient(const VuRadClient&) = delete;
    VuRadClient& operator=(const VuRadClient&) = delete;

    void Start();
    // Ends the loop, shuts the client down and joins the thread.
    void Stop();

    void SetEnable(bool enable) { m_enable = enable; }
    void SetForce(bool force) { m_force = force; }
    // 0 asks the running client to restart.
    void SetLinkStatus(int status);
    void SetLogLevels(int logLevel, int displayLevel);
    // The level the library reads through the address it was started with; taken over by
    // the loop before each start-up and each update.
    void SetDebugLevel(int level) { m_debugRequest = level; }
    void ClearLinkStatus();
    void ClearLinkErrors();
    State Snapshot() const;

    // A wait of the loop (ms, unscaled); returns false when the loop is to stop. The default
    // waits the period through the time scale.
    std::function<bool(int milliseconds)> wait;
    std::function<void()> changed;
    // Counts for the target expansion, taken at Start.
    int zones = 10;
    int databoxes = 100;
    // Resolves the ODX server's host name to an IPv4 address in network byte order; the
    // default asks the system's resolver.
    std::function<bool(const QString& host, unsigned int& address)> resolveHost;

    // The tags of the items: what the instance publishes and what is written to them.
    VuRadItemTags& ItemTags() { return m_itemTags; }

private:
    void run();
    bool initialize();
    bool connect(unsigned int address);
    int registerLists();
    void cycle();
    bool failed();
    void nap();
    bool resolve(unsigned int& address);
    bool pause(int milliseconds);
    void raiseAlarm(int code);
    void clearAlarms();
    void log(const QString& text, int level);
    template <typename F>
    void update(F f);

    VuRadItemTags m_itemTags;
    VuRadItemStore m_store;
    OdxContext m_context{};
    unsigned short m_flags = 0;
    int m_debugLevel = 1;
    QString m_instanceName;
    QString m_pluginName;
    QByteArray m_linkName;
    int m_linkCounter = 1;
    bool m_lastEnable = false;
    bool m_alarmsRaised = false;

    std::atomic<bool> m_enable{true};
    std::atomic<bool> m_force{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_logLevel{1};
    std::atomic<int> m_displayLevel{1};
    std::atomic<int> m_debugRequest{1};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    State m_state;
    std::thread m_thread;
};

} // namespace vurad

#endif // VURADCLIENT_H
