#ifndef JORV_GDS_CODEX_H
#define JORV_GDS_CODEX_H

#include <jorvlib/gdswire.h>
#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/qnxtypes.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtNetwork/QTcpSocket>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace jvl {

class CloudInstance;

namespace QXX {

class QnxSpur;
class VQPublisher;
class VQSubscriber;

// One TCP connection to a QNX data router: frames and parses its messages, keeps the
// router's names and this link's subscriptions and publishers by id, files the router's
// names in the cloud as remote names of the link's peer name, and makes a bridging
// subscription for every offered name that a local subscriber wants.
//
// Lives in its owner's thread. A message that does not hold what its command needs
// closes the connection with a log line; the usual disconnection handling follows, which
// also withdraws the names the router offered. A 'D' message that would grow a tag past
// the bridge's MaxWriteValues (index + count) is refused with a log line; the link stays.
class JORV3LIB_EXPORT gds_codex : public QTcpSocket
{
    Q_OBJECT
public:
    // Ids of this link's subscriptions and publishers start here.
    static constexpr qint32 FirstGdsId = 100;

    gds_codex(QnxSpur &owner, QString prefix, int linkId, QString peerName, QObject *parent = nullptr);
    ~gds_codex() override;

    // Bounds of a link that a router opened, before the time scale: a message that has
    // begun must arrive whole within frameMs, and a whole message must arrive within
    // silenceMs of the last; either failing closes the link with a log line. 0 leaves
    // that one unbounded (the default).
    void setTimeouts(int frameMs, int silenceMs);

    // Writes one frame while connected; otherwise nothing.
    virtual void UserSendMessage(int length, void *data);
    virtual void NameFound(QString &name, PblHdr *header);
    virtual void NameLost(QString &name);

    int RegisterSubscriber(long id, VQSubscriber *subscriber);
    // Removes the subscription and tells the router.
    int UnRegisterSubscriber(long id);
    int RegisterPublisher(long id, VQPublisher *publisher);
    int UnRegisterPublisher(long id);
    // A write of the values at the index, converted by kind (a value type code, or 12).
    // Nothing for empty values or another kind; a write that does not fit the write
    // buffer is refused with a log line.
    void RequestUpdate(long id, PblId pblid, unsigned char kind, JorvVArray &values, int index);
    // data must hold count elements of the type (see GdsWire::DecodeValues).
    void DataFromGds(VQSubscriber *subscriber, const void *data, int index, int count,
                     unsigned char type, unsigned int elementSize);
    void DataFromGds(VQPublisher *publisher, const void *data, int index, int count,
                     unsigned char type, unsigned int elementSize);

    long getGdsId();
    QString GetVersion();
    void CreationLock();
    void CreationUnlock();
    VQSubscriber *findSubscriber(long id);
    VQPublisher *findPublisher(long id);

    QnxSpur *owner() const { return m_owner; }
    int linkId() const { return m_linkId; }
    QString peerName() const { return m_peerName; }
    int heartbeats();
    bool isLinkConnected() const { return m_connected; }
    // Local names offered by the router, mapped to the router's names.
    QMap<QString, QString> foundNames() const { return m_foundNames; }

signals:
    void sigSendingData(int, QByteArray);
    void sigMessageError(QString err);
    void sigNameFound(QString name, PblHdr hdr);
    void sigNameLost(QString name, PblHdr hdr);
    void sigRouterVersion(QString version);
    void sigRouterVersionHeartBeat(QString beat);
    void sigSocketState(bool);
    void sigLibError(QString err);
    void SignalLostRemoteDescriptor(int);
    void SignalLostRemotePublication(int, QString);
    void SignalNewRemotePublication(int, QString);

public slots:
    // Acts on one checked message (the frame without its length field).
    void codex(QByteArray message);
    void slot_connected();
    void slot_disconnected();
    void slot_readyRead();
    void slot_newpublication(QString newPub);
    void slot_lostpublication(QString Pub);

private:
    void send(const QByteArray &message);
    void bridge(const QString &routerName, const QString &localName);
    void dispatch(const QByteArray &message, const RouterMessage &m);
    void withdrawFoundNames();
    void dropMalformed(const QString &why);
    // Whether a 'D' message stays within the bound; a refusal is logged.
    bool withinBound(const RouterMessage &m);
    // Starts, restarts or stops the clocks after a read.
    void runClocks(bool completed);
    void frameTimedOut();
    void silenceTimedOut();
    QString peerText() const;
    // What a refused write names: the tag it came from, or the router's name.
    QString writtenName(long id);

    QMutex m_creationLock;
    QnxSpur *m_owner;
    GdsFrameCutter m_cutter;
    QString m_version;
    bool m_versionKnown = false;
    const PblHdr m_emptyHeader {};
    QMutex m_idLock;
    qint32 m_idCounter = FirstGdsId;
    QMutex m_heartbeatLock;
    qint32 m_heartbeats = 0;
    QMutex m_subscriptionLock;
    QMap<long, VQSubscriber *> m_subscriptions;
    QMap<long, QString> m_subscriptionNames;
    // Local names of the bridging subscriptions, so that a name is bridged once.
    QMap<QString, long> m_bridged;
    QMutex m_publisherLock;
    QMap<long, VQPublisher *> m_publishers;
    QMutex m_writeLock;
    int m_linkId;
    QString m_peerName;
    CloudInstance *m_cloud;
    int m_socketDescriptor = -1;
    bool m_connected = false;
    QMap<QString, QString> m_wantedNames;
    QMap<QString, QString> m_foundNames;
    quint64 m_namesRefused = 0;  // offered names past the bound
    QString m_prefix;
    bool m_mapping;
    // Before the time scale, for the log.
    int m_frameMs = 0;
    int m_silenceMs = 0;
    QTimer *m_frameTimer = nullptr;
    QTimer *m_silenceTimer = nullptr;
    quint64 m_refusedData = 0;
};

} // namespace QXX
} // namespace jvl

#endif // JORV_GDS_CODEX_H
