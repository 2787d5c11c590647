#ifndef JORV_PEERCLIENT_H
#define JORV_PEERCLIENT_H

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/jorv3core_global.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/tcptransportmedia.h>

#include <QtCore/QObject>
#include <QtCore/QVariant>

namespace jvl {
namespace UCON {

class MultiPeerSpur;
class remotePublisher;

// One TCP connection between two peer managers: sending (with the optional scramble
// envelope), receiving, and the reaction to a lost connection. PeerDaemon is the serving
// end, PeerRemote the connecting end. Lives in the multi-peer plug-in's thread.
//
// Every body that arrives is checked before it is acted on; a malformed one closes the
// connection with a log line. A frame with the wrong scramble key is dropped and logged
// once; after MaxWrongKeyFrames of them the connection is closed with a summary line.
// Of the links of one manager that end so, only a few write their lines
// (TcpTransportMedia::logEnd).
class JORV3CORE_EXPORT PeerClient : public QObject
{
    Q_OBJECT
public:
    // Frames with a wrong scramble key after which a connection is closed.
    static constexpr int MaxWrongKeyFrames = 3;

    // socketDescriptor: an accepted socket on the serving end, -1 on the connecting end.
    PeerClient(MultiPeerSpur *manager, int socketDescriptor, QObject *parent = nullptr);
    ~PeerClient() override;

    virtual void newPublisher(remotePublisher *shadow);
    // A checked body (the message without its length field).
    virtual void ReceiveStream(QByteArray &body);
    // Leaves every shadow subscription, disconnects, deletes itself later.
    virtual void connectionLost();
    virtual void UserRequestAutoUpdate(int handle, JorvVArray values, int index, QVariant userData);
    virtual void NameAdded(QString name);
    virtual void PeerDown();

    void Send(const QByteArray &message);
    // Leaves every shadow subscription, then disconnects the socket.
    void Kill();
    // "address:port:n", fixed at construction.
    QVariant getInterfaceID() const { return m_interfaceId; }
    int getSocketDesc() const { return m_socketDescriptor; }
    TcpTransportMedia *transport() { return &m_transport; }
    MultiPeerSpur *manager() const { return m_manager; }

signals:
    void signal_DeadConnection(int socket);

public slots:
    void connected();
    void disconnected();
    void socketError(int socket);
    void slot_ReceiveStream(QByteArray rcv);
    void slot_SetSocketDescriptor(int socketDescriptor);
    void SlotUserRequestAutoUpdate(int HND, JorvVArray i1, int index, QVariant UserData);
    void Slot_NameAdded(QString name);

protected:
    // Unwraps, checks and acts on one body; it may lie in the transport's buffer, valid
    // only during the call.
    void receiveBody(const QByteArray &rcv);
    // Closes the connection after a malformed message; the loss is handled as usual.
    void dropMalformed(const QString &why);
    // Decodes an update or update request, which arrive unchecked; a malformed one
    // closes the connection and gives false.
    bool decodeUpdate(const QByteArray &body, UpdateEvent *update);
    QString peerText() const;
    // Whether a message is wanted, judged from the first `size` bytes of its body while it
    // is still arriving (at least 8 once the body has them): a refused one is dropped unread
    // as it comes. Takes every message unless a link knows better.
    virtual PeerFrameCutter::Verdict judgeHead(const char *body, int size, int whole);

private:
    // The transport's judge: unwraps a scramble envelope's head, then asks judgeHead.
    PeerFrameCutter::Verdict judgeFrame(const char *head, int size, int whole);

    QVariant m_interfaceId;
    int m_socketDescriptor;
    int m_wrongKeyFrames = 0;
    // Whether this link's wrong-key lines are written, and what its last one adds.
    bool m_logWrongKey = true;
    QString m_wrongKeyNote;
    TcpTransportMedia m_transport;
    MultiPeerSpur *m_manager;
};

} // namespace UCON
} // namespace jvl

#endif // JORV_PEERCLIENT_H
