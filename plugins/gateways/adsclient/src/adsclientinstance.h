#ifndef JORV_ADSCLIENT_ADSCLIENTINSTANCE_H
#define JORV_ADSCLIENT_ADSCLIENTINSTANCE_H

#include "adsitempattern.h"

#include <adsapi.h>

#include <jorvlib/driverinstance.h>

#include <QtCore/QMap>
#include <QtCore/QTimer>

#include <atomic>

namespace jvl {

// "jorv.plugin.ads-client": every log line of the ADS client.
Q_DECLARE_LOGGING_CATEGORY(lcAdsClient)

class AdsClientPublication;
struct AdsClientTags;

// One ADS server (AMS Net ID and port, "<id>.AdsClient.Link.Settings") followed through the
// ADS router: its symbol table is uploaded whenever its symbol version changes, the symbols
// an item pattern selects become tags "<item prefix>.<symbol>", kept current by device
// notifications and written back to the PLC.
//
// Set-up, teardown, the tag handlers and both timers run in the instance's thread; the
// symbol walk and the value notifications run on the router's thread under the callback
// mutex (adscallbacks.h) and hand the instance's own tags back to its thread. The link
// status word is shared between the two without a lock.
class AdsClientInstance : public DriverInstance
{
    Q_OBJECT

public:
    AdsClientInstance(PluginInterface *plugin, const QString &id);
    ~AdsClientInstance() override;

    // Bit 0 of the link status.
    bool IsConnected() const { return (m_linkStatus.load() & 1) != 0; }
    // A write that failed: the link counts as down until the next walk (any thread).
    void LinkWriteFailed(int code);
    AmsAddr ServerAddress() const { return m_server; }

    // The router's callbacks (its thread, callback mutex held).
    void SymbolTableChanged(const AmsAddr *address);
    void ValueNotification(const AmsAddr *address, const AdsNotificationHeader *notification, uint32_t user);

    // A Windows file time as "yyyy-MM-dd hh:mm:ss.zzz".
    static QString TimeStampText(qint64 fileTime);

protected:
    int TagUnitCount(int unit) const override;

private slots:
    void LinkHeartBeatTriggered();
    void LinkReconnectTriggered();

private:
    friend struct AdsClientTags;

    void SetUpLink();
    void ArmReconnect(int milliseconds);
    // Sets or clears bit 0; publishes the status when it changed (from any thread).
    void SetConnected(bool connected);
    void PublishLinkStatus();
    // The check of a server that stopped while connected; true while it runs.
    bool ServerRunning();
    bool ServerReady();
    void RenewSymbolVersionNotification();
    void PublishSymbolLists();
    void ReleaseSymbols();
    QString AddressText() const;

    QString m_id;
    QString m_linkSettings;
    QTimer m_heartBeatTimer;
    QTimer m_reconnectTimer;
    int m_linkTimeout = 30000;
    std::atomic<int> m_linkStatus{0};
    int m_heartBeat = 0;
    bool m_simulation = false;
    bool m_ignoreOwnUpdates = true;
    bool m_linkArmed = false;  // ports open and a server to check
    QString m_itemPrefix;
    bool m_patternMatching = true;
    int m_itemPatternCount = 20;
    QMap<QString, AdsItemPattern> m_itemPatterns;  // by pattern text; a repeated text keeps the last right

    // ADS state, under the callback mutex once the link is set up.
    AmsAddr m_server{};
    int32_t m_transmitPort = 0;
    int32_t m_receivePort = 0;
    uint32_t m_versionNotification = 0;
    QMap<uint32_t, AdsClientPublication *> m_publications;  // symbol handle -> tag, owned
    QMap<QString, uint32_t> m_symbolHandles;                // symbol name -> handle
    QMap<QString, int> m_browsedNames;
};

} // namespace jvl

#endif // JORV_ADSCLIENT_ADSCLIENTINSTANCE_H
