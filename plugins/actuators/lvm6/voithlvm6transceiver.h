#ifndef JVL_VOITHLVM6_TRANSCEIVER_H
#define JVL_VOITHLVM6_TRANSCEIVER_H

#include "aesblockcipher.h"

#include <jorvcore/base/jorvstringarray.h>
#include <jorvlib/awaitedreplies.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/transporttcp.h>

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <functional>

namespace jvl {

class DriverInstance;

namespace voithlvm6 {

// A controller box's address: "host" or "host:port". Without a colon the port is 22222,
// except for "127.0.0.1" alone, the local echo port 7; a port that is not a number stays
// 22222. An empty host or port 0 is no address: no connection is tried.
struct BoxAddress
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 22222;
    // Why a port written as a number names none (beyond 1..65535): no connection, never
    // another port's. Parse leaves port 0 with it.
    QString unfitPort;

    static BoxAddress Parse(const QString &settings);
    bool isValid() const { return !host.isEmpty() && port != 0; }
};

// The TCP connection to one controller box.
class BoxTransport : public TcpTransport
{
public:
    BoxTransport() : TcpTransport(QStringLiteral("ACB-6 controller box over TCP")) {}

    // An address that is not valid leaves the transport without an endpoint: bad settings.
    void setAddress(const BoxAddress &address)
    {
        m_address = address;
        setEndpoint(address.isValid() ? address.host : QString(), address.port);
    }
    const BoxAddress &boxAddress() const { return m_address; }

private:
    BoxAddress m_address;
};

// The link to one ACB-6 controller box: connects and reconnects by itself on the kit's
// link supervisor (first attempt 3 s after construction or a settings change, then every
// reconnect period, all through the time scale), sends a batch of 16-character blocks one
// at a time, each as one AES-128 block, and hands every decrypted reply on with its
// completion index. A reply that does not come within the batch's time-out ends the batch:
// it and every block not yet sent get an empty reply, given once the link is idle again.
// The blocks carry no request numbers: a reply is known by its slot and character. One that
// answers a block whose time-out passed is late and dropped (with a counted line), also
// when it comes in one read with the answer to the block sent now.
//
// Without a 16-byte key the link refuses to start: it logs why, never connects and
// refuses every batch. Lives in its owner's thread.
class VoithLVM6TransCeiver : public QObject
{
    Q_OBJECT

public:
    // key: exactly 16 bytes; settings: "host[:port]"; linkIndex: the box from 0;
    // reconnectPeriod: ms (0 or less: no periodic retry); owner: log level and prefix, and
    // the QObject parent.
    VoithLVM6TransCeiver(const QByteArray &key, const QString &settings, int linkIndex, int reconnectPeriod,
                         DriverInstance *owner);
    ~VoithLVM6TransCeiver() override;

    bool isStarted() const { return m_started; }
    bool isConnected() const { return m_connected; }
    bool isBusy() const { return m_currentIndex < m_commands.size(); }
    const BoxAddress &boxAddress() const { return m_transport->boxAddress(); }

    // Starts a batch: false, with nothing changed, when not connected or busy. An empty
    // batch returns true and sends nothing. timeout: ms per reply, scaled.
    bool SendCommands(int userKey, int completionBase, int timeout, const JorvStringArray &commands);
    // Closes the connection, takes the new address and reconnects after 3 s.
    void ChangeLinkSettings(const QString &settings);
    // The connection aborted at once (a box that reported a reset); reconnects later.
    void AbortConnection();
    // The same for a box that answered none of a batch in time: the blocks carry no request
    // numbers, so a reply that came after its time-out would be taken for the answer to a
    // later block; on a new connection none can come. Its reconnect lines are counted.
    void DropUnanswered();
    // The owner took this box's replies of a batch, none dropped: the link's fault lines
    // (time-outs, late replies, set-up) not repeated in the last ten such batches end. Replies
    // that merely arrived end nothing: garbled ones come as fast as sound ones.
    void ExchangeTaken();

signals:
    void SignalLinkConnected(int linkID, bool connected);
    // One per block of a batch, in order; reply is empty when none came in time.
    void SignalActuatorReply(int linkID, int userKey, int completionIndex, QString reply);

private:
    void log(int level, const QString &text) const;
    // A set-up line: counted (1st, 10th, 100th...) while the box is dropped for silence.
    void logSetUp(const QString &kind, const QString &text);
    void attempt();
    void sendNextCommand();
    void connected();
    void stateChanged();
    void bytesReady();
    void receiveTimeout();
    // The link idle: no batch, no reply awaited.
    void endBatch();
    void setSocketOptions();

    DriverInstance *m_owner;
    int m_linkIndex;
    RepeatedLines m_repeatedTimeouts;
    AesBlockCipher m_cipher;
    bool m_started = false;
    bool m_connected = false;
    bool m_closing = false;  // the link closes the socket itself
    bool m_dropped = false;  // DropUnanswered closed it; the reconnect lines are counted
    BoxTransport *m_transport = nullptr;  // owned by m_links
    LinkSupervisor m_links;
    QTimer m_receiveTimer;
    AwaitedReplies m_awaited;  // by slot and lower-case character
    int m_userKey = -1;
    int m_completionBase = -1;
    int m_currentIndex = 0;
    JorvStringArray m_commands;
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_TRANSCEIVER_H
