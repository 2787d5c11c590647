#ifndef JORV_MULTIPEERSPUR_H
#define JORV_MULTIPEERSPUR_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/remotesper.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/jorv3core_global.h>
#include <jorvcore/peer/peersettings.h>

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QReadWriteLock>
#include <QtCore/QVariant>

#include <memory>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace jvl {

class JorvQTcpServer;
class PluginInterface;
class Publication;

namespace Internal {
class LinkGroup;
}

namespace UCON {

class PeerClient;
class PeerRemote;
class remotePublisher;

// One peer connection point. Daemon role: listens, offers every global local publication
// to each allowed peer through a shadow subscription and publishes a tag listing its
// connections. Client role: keeps one link to a peer, reconnecting every 5000 ms while it
// is down. Created, used and deleted in the multi-peer plug-in's thread.
class JORV3CORE_EXPORT MultiPeerSpur : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 4801;
    static constexpr int ReconnectPeriodMs = 5000;

    explicit MultiPeerSpur(PluginInterface &plugin);
    ~MultiPeerSpur() override;

    // Splits "address[:port]"; a port that does not read as 0..65535 keeps 4801. Returns
    // true for the daemon role (address "NULL" in any case, or "-1").
    static bool ParsePeerArgument(const QString &peerArgument, QString *address, quint16 *port);

    virtual bool Load(UNIQUID id, QString prefix, QString peerArgument);
    virtual bool Unload();
    virtual void UserNewSubscription(QString name);
    virtual void RemotePublicationNameFound(QString name, UserDataProperty property, bool valid);
    virtual void getRemotePublicationNameInfo(QList<RemoteSper> &list);

    void UserNewPublication(QString name, long pluginId, long entryId, UserDataProperty property,
                            bool valid);
    void AttachSubscription(int handle, PeerClient *link);
    remotePublisher *GetSubscriber(int handle);
    void RemoveRemote(PeerClient *link);

    void startTimer();
    void stopTimer();
    // The link settings read by the last Load, bounds included.
    const PeerSettings &settings() const { return m_settings; }
    QString getScramKey() const { return m_scrambleKey; }
    bool isScramEnabled() const { return m_scrambling; }
    int newInterfaceInstance() { return m_nextLinkNumber++; }

    PluginInterface *plugin() const { return m_plugin; }
    bool isDaemon() const { return m_server != nullptr; }
    bool isListening() const;
    quint16 port() const { return m_port; }
    QString address() const { return m_address; }
    QString peerName() const { return m_peerName; }
    PeerRemote *link() const { return m_link; }
    Publication *connectionsTag() const { return m_connectionsTag; }
    QList<QString> offeredNames() const { return m_shadowsByName.keys(); }
    int servingLinkCount() const { return m_servingLinks.size(); }
    // Bytes all links of this manager hold unsent.
    qint64 unsentBytes() const;
    // Bytes of begun frames all its links hold.
    qint64 receivedBytes() const;
    // What the links this manager makes share.
    std::shared_ptr<Internal::LinkGroup> linkGroup() const { return m_linkGroup; }

public slots:
    virtual void slot_NewConnection(QVariant socket);
    virtual void slot_DeadConnection(int socket);
    // A reconnect tick: connects the client link when it is down and mayConnect() allows.
    virtual void slot_timeout();

protected:
    // What a peer plug-in built on this class may change: where the link settings come
    // from (read once per Load), the subscriber text of the daemon's shadow subscriptions,
    // and whether the client link may connect now.
    virtual PeerSettings ReadSettings();
    virtual QString shadowSubscriberText() const;
    virtual bool mayConnect();

private:
    // False, with a log line, when the new link would pass the connection bounds.
    bool admitLink(PeerClient *link);
    void refreshConnectionsTag();
    void connectLink();

    bool m_loaded = false;
    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    quint16 m_port = DefaultPort;
    QString m_address = QStringLiteral("null");
    QString m_peerName;
    PeerRemote *m_link = nullptr;
    JorvQTcpServer *m_server = nullptr;
    QMap<int, PeerClient *> m_servingLinks;
    QMap<QString, remotePublisher *> m_shadowsByName;
    QMap<int, remotePublisher *> m_shadowsByHandle;
    int m_nextHandle = 0;
    QTimer *m_timer = nullptr;
    int m_nextLinkNumber = 1;
    Publication *m_connectionsTag = nullptr;
    bool m_scrambling = false;
    QString m_scrambleKey;
    PeerSettings m_settings;
    std::shared_ptr<Internal::LinkGroup> m_linkGroup;
    PluginInterface *m_plugin;
};

} // namespace UCON
} // namespace jvl

#endif // JORV_MULTIPEERSPUR_H
