#ifndef JVL_DE485_LINK_H
#define JVL_DE485_LINK_H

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

namespace de485 {

// A converter port's address from its settings text: "host:port"; the port is 4001 when
// the text has no ":" or the part after it is no port number.
struct ConverterAddress
{
    QString host;
    quint16 port = 4001;
    // Why a port written as a number names none (beyond 1..65535): no connection, never
    // another port's.
    QString unfitPort;

    static ConverterAddress Parse(const QString &settings);
};

// The TCP connection to one converter port.
class ConverterTransport : public TcpTransport
{
public:
    ConverterTransport(const ConverterAddress &address, const QString &description)
        : TcpTransport(description), m_address(address)
    {
        setEndpoint(address.host, address.port);
    }

    const ConverterAddress &converterAddress() const { return m_address; }

private:
    ConverterAddress m_address;
};

// What every DE link has: one TCP connection to a converter port on the kit's link
// supervisor, the first attempt one reconnect period after construction, then every period
// while unconnected (scaled). On connect the input already received is flushed and the
// socket gets receive and send time-outs and the TCP user time-out of one reconnect period.
// The kinds of link read the socket and hear of connects and drops through the hooks.
// Lives in its owner's thread.
class ConverterLink : public QObject
{
    Q_OBJECT

public:
    // settings: "host[:port]"; linkIndex: from 0; reconnectPeriod: ms; owner: log level,
    // log prefix and the QObject parent; description: what the transport says it is.
    ConverterLink(const QString &settings, int linkIndex, int reconnectPeriod, DriverInstance *owner,
                  const QString &description);
    ~ConverterLink() override;

    bool isConnected() const { return m_connected; }
    const ConverterAddress &converterAddress() const { return m_transport->converterAddress(); }

signals:
    void SignalLinkConnected(int linkID, bool connected);

protected:
    void log(int level, const QString &text) const;
    // A line a link outage repeats (DriverInstance::LogRepeated of the owner).
    void logRepeated(const QString &kind, const QString &text) const;
    QTcpSocket *socket() { return m_transport->socket(); }
    // Closes the connection as a drop does and opens it again after the reconnect period:
    // replies still on their way to the old one are lost with it.
    void dropConnection();
    int linkIndex() const { return m_linkIndex; }
    // After the flush, before the connect is reported.
    virtual void linkUp() {}
    // After a drop, before it is reported.
    virtual void linkDown() {}
    virtual void bytesReady() = 0;

private:
    void connected();
    void stateChanged();
    void setSocketOptions();

    DriverInstance *m_owner;
    int m_linkIndex;
    int m_reconnectPeriod;
    bool m_connected = false;
    bool m_closing = false;  // the link closes the socket itself
    bool m_dropped = false;  // the connection was dropped by dropConnection
    ConverterTransport *m_transport = nullptr;  // owned by m_links
    LinkSupervisor m_links;
};

// The link to one converter port of an actuator system. Carries one batch at a time,
// strictly one request after the other: writes a request (Latin-1, no terminator), waits for
// its reply ("[" up to the first "]") or the receive time-out, then writes the next. Every
// request of a batch is reported once, in order, with the empty text for a missing reply;
// bytes before a reply's "[" (a stray CR/LF) are dropped, so the reply is not lost.
//
// A reply is taken only whole: printable ASCII from its "[" to its "]", from the bus
// address asked and in the form its request asks for (DeCodec::ReplyAnswers; through an
// echo service, the text written). A damaged one, or one of another address, ends its
// request as a missing reply, with a counted line, so that nothing of it reaches a zone and
// the instance's heartbeat counts only replies taken. Noise between replies also gets a
// counted line.
//
// A disconnect drops the batch: its open requests are not reported and the receive timer
// stops, so no stale empty reply follows.
//
// The line has no request numbers: a reply is known by its bus address. One that answers a
// request whose time-out passed is late and dropped (with a counted line), also when it
// comes in one read with the answer to the request open now; the request stays unanswered.
// A batch of which no request was answered within its receive time-out closes the
// connection (and opens it again after the reconnect period): on a new connection no late
// reply can come.
class DE485TcpIpTransCeiver : public ConverterLink
{
    Q_OBJECT

public:
    // echoed: the port is an echo service that answers every text with itself (simulation).
    DE485TcpIpTransCeiver(const QString &settings, int linkIndex, int reconnectPeriod, DriverInstance *owner,
                          bool echoed = false);
    ~DE485TcpIpTransCeiver() override;

    bool isBusy() const { return m_requestIndex < m_requests.size(); }

    // Starts a batch: false, with nothing changed, when not connected or busy. An empty
    // batch returns true, writes nothing and reports nothing. receiveTimeout: ms per
    // request, scaled.
    bool SendRequests(int userKey, int completionBase, int receiveTimeout, const JorvStringArray &requests);

signals:
    // completionIndex: completion base + the requests of the batch answered or timed out.
    void SignalActuatorReply(int linkID, int userKey, int completionIndex, QString reply);

protected:
    void linkUp() override;
    void linkDown() override;
    void bytesReady() override;

private:
    void writeNextRequest();
    void receiveTimeout();
    // Counts the request in flight as done and writes the next, or stops the timer.
    void advance();

    QTimer m_receiveTimer;
    AwaitedReplies m_awaited;  // by bus address
    JorvStringArray m_requests;
    int m_requestIndex = 0;
    bool m_answered = false;  // a request of the batch in flight was answered
    int m_userKey = -1;
    int m_completionBase = -1;
    bool m_echoed = false;
};

} // namespace de485
} // namespace jvl

#endif // JVL_DE485_LINK_H
