#ifndef JVL_VOITHLVM6_SNMPCLIENT_H
#define JVL_VOITHLVM6_SNMPCLIENT_H

// SNMPv1 GET requests to the switches of the box network, through net-snmp's single-session
// API: one session per switch, one retry, one second a try; and, when asked to listen, the
// notifications (traps, informs) the switches send to a UDP address of this host. Answers,
// time-outs, failures and notifications come back only from Poll, in the caller's thread.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <functional>

struct snmp_session;
struct snmp_pdu;

namespace jvl {
namespace voithlvm6 {

class Lvm6SnmpClient
{
public:
    struct Binding
    {
        QVector<quint32> oid;
        int type = 0;           // the ASN.1 type of the value (0x80-0x82: an exception)
        bool isInteger = false;
        qint64 integer = 0;
        QByteArray bytes;       // an octet string's bytes
    };
    enum class Outcome { Answer, Timeout, Failed };
    struct Answer
    {
        QString host;
        int tag = 0;            // the caller's tag of the request
        Outcome outcome = Outcome::Failed;
        int errorStatus = 0;    // of an answer: 0, or the agent's error (2: no such name)
        QVector<Binding> bindings;
    };
    using Handler = std::function<void(const Answer &)>;
    struct Notification
    {
        QString sender;         // "address/port"
        QString host;           // the sender's address
        int pduType = 0;        // 0xA4 v1 trap, 0xA6 inform request, 0xA7 v2 trap
        bool communityOk = false;  // its community is the configured one
        QVector<quint32> notifyId;  // snmpTrapOID's value, or a v1 trap's enterprise
        int errorStatus = 0;
        QVector<Binding> bindings;
    };
    // Returns whether an inform is to be answered.
    using NotificationHandler = std::function<bool(const Notification &)>;

    explicit Lvm6SnmpClient(Handler handler);
    // Closes every session; requests still out get no answer.
    ~Lvm6SnmpClient();
    Lvm6SnmpClient(const Lvm6SnmpClient &) = delete;
    Lvm6SnmpClient &operator=(const Lvm6SnmpClient &) = delete;

    // Sends one GET of the OID to the IPv4 host and UDP port with the read community;
    // false, and why, when it could not be sent. The community is never logged.
    bool Get(const QString &host, quint16 port, const QByteArray &community, const QVector<quint32> &oid,
             int tag, QString *why);
    // Listens for notifications on the IPv4 address and UDP port; only those with the
    // community are for this instance. false, and why, when it cannot.
    bool Listen(const QString &address, quint16 port, const QByteArray &community, NotificationHandler handler,
                QString *why);
    bool IsListening() const { return m_listener != nullptr; }
    // Takes whatever arrived and ends requests whose time is up, each with one call of the
    // handler; each notification goes to the notification handler, and an inform it wants
    // answered gets its response. Never blocks.
    void Poll();
    // The text an inform's first binding is answered with.
    static const char *InformResponseText() { return "This is the response."; }
    int Outstanding() const { return m_requests.size(); }

    // Dotted decimal (a leading dot allowed) to sub-identifiers; false for anything else.
    static bool ParseOid(const QString &text, QVector<quint32> *oid);
    static QString OidText(const QVector<quint32> &oid);

private:
    struct Request
    {
        void *session = nullptr;
        QString host;
        int tag = 0;
    };
    static int Callback(int operation, ::snmp_session *session, int requestId, ::snmp_pdu *pdu,
                        void *magic);
    static int NotificationCallback(int operation, ::snmp_session *session, int requestId, ::snmp_pdu *pdu,
                                    void *magic);
    void notified(::snmp_pdu *pdu);
    void pollSession(void *session);
    void *session(const QString &host, quint16 port, const QByteArray &community, QString *why);

    Handler m_handler;
    QHash<QString, void *> m_sessions;  // "host/port" -> net-snmp session
    QHash<int, Request> m_requests;     // net-snmp request id -> request
    void *m_listener = nullptr;         // the notification session
    QByteArray m_listenCommunity;
    NotificationHandler m_notificationHandler;
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_SNMPCLIENT_H
