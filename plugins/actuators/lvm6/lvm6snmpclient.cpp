/*
 * Wraps net-snmp sessions so that a caller on one thread can send GETs and receive notifications
 * without waiting. Get opens or reuses a session, sends, and files the request under the id
 * net-snmp gives it; Listen adds one more session bound to a local port. Incoming messages are
 * read only in Poll, where net-snmp calls the static callbacks with the object as magic pointer;
 * they copy the PDU into plain Qt values for the caller's handler. Sessions stay open until the
 * destructor, and one process-wide lock serialises their opening.
 */
#include "lvm6snmpclient.h"

#include <QtCore/QRegularExpression>
#include <QtNetwork/QHostAddress>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/large_fd_set.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace jvl {
namespace voithlvm6 {

namespace {

// A switch that stays silent ends as Timeout after about two seconds: the first try and one retry
// at one second each. The retry, too, goes out only from Poll.
constexpr int kRetries = 1;
constexpr long kTimeoutMicroseconds = 1000000;
constexpr int kMaxReadsPerPoll = 256;

// net-snmp reads no configuration or persistent files of the host for this client.
void PrepareLibrary()
{
    // The options belong to the library and so to the whole process. The constructor calls this
    // before its object opens a session, because the first snmp_sess_init starts the library,
    // which would read the configuration files at that point.
    static std::once_flag once;
    std::call_once(once, [] {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    });
}

// net-snmp's first session sets up the library's globals without a lock of its own;
// instances in threads of their own open sessions one at a time.
std::mutex &OpenLock()
{
    static std::mutex lock;
    return lock;
}

// Copies the values, since net-snmp frees the PDU once the callback has returned. Types not
// handled below, such as an object identifier, keep just their OID and type, with isInteger false
// and bytes empty.
Lvm6SnmpClient::Binding TakeBinding(const netsnmp_variable_list *v)
{
    Lvm6SnmpClient::Binding b;
    for (size_t i = 0; i < v->name_length; ++i)
        b.oid << quint32(v->name[i]);
    b.type = v->type;
    switch (v->type) {
    case ASN_INTEGER:
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
        if (v->val.integer) {
            b.isInteger = true;
            // INTEGER keeps its sign; the unsigned types are cut to 32 bits first, so a counter
            // with all 32 bits set gives 4294967295 and not -1, whatever the width of a long.
            b.integer = v->type == ASN_INTEGER ? qint64(*v->val.integer) : qint64(quint32(*v->val.integer));
        }
        break;
    case ASN_OCTET_STR:
        if (v->val.string)
            b.bytes = QByteArray(reinterpret_cast<const char *>(v->val.string), int(v->val_len));
        break;
    default:
        break;
    }
    return b;
}

} // namespace

Lvm6SnmpClient::Lvm6SnmpClient(Handler handler)
    : m_handler(std::move(handler))
{
    PrepareLibrary();
}

Lvm6SnmpClient::~Lvm6SnmpClient()
{
    // Closing may report the requests still out; they are no longer wanted.
    m_requests.clear();
    // With the table empty and the handlers gone, Callback finds no entry for a request that
    // snmp_sess_close reports, so no caller code runs during destruction.
    m_handler = nullptr;
    m_notificationHandler = nullptr;
    for (void *s : qAsConst(m_sessions))
        snmp_sess_close(s);
    if (m_listener)
        snmp_sess_close(m_listener);
    m_listenCommunity.fill('\0');
}

bool Lvm6SnmpClient::Listen(const QString &address, quint16 port, const QByteArray &community,
                            NotificationHandler handler, QString *why)
{
    const QHostAddress host(address);
    if (m_listener) {
        *why = QStringLiteral("already listening");
        return false;
    }
    // Port 0 would bind to a port of the system's choosing, which no switch could be set up for,
    // so it is refused like a bad address.
    if (host.isNull() || host.protocol() != QAbstractSocket::IPv4Protocol || port == 0) {
        *why = QStringLiteral("'%1:%2' is no IPv4 address and port").arg(address).arg(port);
        return false;
    }
    const QByteArray spec = QStringLiteral("udp:%1:%2").arg(host.toString()).arg(port).toLatin1();
    const std::lock_guard<std::mutex> guard(OpenLock());
    // First: it sets the library up, whose transports do not open before (the listener is
    // the first thing of net-snmp a starting instance uses).
    netsnmp_session settings;
    snmp_sess_init(&settings);
    netsnmp_transport *transport = netsnmp_transport_open_server("snmptrap", spec.constData());
    if (!transport) {
        *why = QStringLiteral("cannot listen on '%1:%2'").arg(host.toString()).arg(port);
        return false;
    }
    // No peer name: the session is not tied to one sender, and the default version lets v1 and v2c
    // messages in alike. The magic pointer is this object, which must therefore stay at its
    // address while the session lives.
    settings.peername = nullptr;
    settings.version = SNMP_DEFAULT_VERSION;
    settings.callback = &Lvm6SnmpClient::NotificationCallback;
    settings.callback_magic = this;
    settings.isAuthoritative = SNMP_SESS_UNKNOWNAUTH;
    m_listener = snmp_sess_add(&settings, transport, nullptr, nullptr);  // takes the transport
    if (!m_listener) {
        *why = QStringLiteral("no SNMP session on '%1:%2'").arg(host.toString()).arg(port);
        return false;
    }
    // Setting these after the session is open loses nothing, as notifications are read only in
    // Poll. Where opening failed above, m_listener is still null and Listen may be called again.
    m_listenCommunity = community;
    m_notificationHandler = std::move(handler);
    return true;
}

bool Lvm6SnmpClient::ParseOid(const QString &text, QVector<quint32> *subIds)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('.')))
        t.remove(0, 1);
    subIds->clear();
    if (t.isEmpty())
        return false;
    for (const QString &part : t.split(QLatin1Char('.'))) {
        bool ok = false;
        const uint n = part.toUInt(&ok, 10);
        // toUInt alone would accept a sign or leading blanks, hence the digit test: ".1.3.6" gives
        // 1, 3, 6, while "1..3" and "1.+3" fail. After a failure subIds may hold the parts read so
        // far.
        if (!ok || part.isEmpty() || !part.at(0).isDigit())
            return false;
        subIds->append(n);
    }
    return subIds->size() <= MAX_OID_LEN;
}

QString Lvm6SnmpClient::OidText(const QVector<quint32> &subIds)
{
    QStringList parts;
    for (quint32 n : subIds)
        parts << QString::number(n);
    return parts.join(QLatin1Char('.'));
}

// Opens a session at the first request for a host and port and reuses it afterwards. The community
// counts only at the opening, as it is not part of the key. why must not be null; Get passes a
// string of its own.
void *Lvm6SnmpClient::session(const QString &host, quint16 port, const QByteArray &community, QString *why)
{
    const QString key = host + QLatin1Char('/') + QString::number(port);
    if (void *s = m_sessions.value(key))
        return s;
    // Only a literal IPv4 address: nothing here looks a name up.
    const QHostAddress address(host);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        *why = QStringLiteral("'%1' is no IPv4 address").arg(host);
        return nullptr;
    }
    const QByteArray peer = QStringLiteral("udp:%1:%2").arg(address.toString()).arg(port).toLatin1();
    // data() detaches this copy from the caller's array, so the wipe below clears the copy alone.
    // The copy and peer must outlive snmp_sess_open, since the settings merely point at them.
    QByteArray secret = community;
    const std::lock_guard<std::mutex> guard(OpenLock());
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.peername = const_cast<char *>(peer.constData());
    settings.version = SNMP_VERSION_1;
    settings.community = reinterpret_cast<u_char *>(secret.data());
    settings.community_len = size_t(secret.size());
    settings.retries = kRetries;
    settings.timeout = kTimeoutMicroseconds;
    void *s = snmp_sess_open(&settings);  // copies peer name and community
    secret.fill('\0');
    if (!s) {
        *why = QStringLiteral("no SNMP session to '%1' could be opened").arg(key);
        return nullptr;
    }
    m_sessions.insert(key, s);
    return s;
}

bool Lvm6SnmpClient::Get(const QString &host, quint16 port, const QByteArray &community,
                         const QVector<quint32> &name, int tag, QString *why)
{
    QString reason;
    if (community.isEmpty())
        reason = QStringLiteral("no SNMP community is configured");
    else if (name.isEmpty() || name.size() > MAX_OID_LEN)
        reason = QStringLiteral("invalid OID");
    void *s = reason.isEmpty() ? session(host, port, community, &reason) : nullptr;
    if (!s) {
        if (why)
            *why = reason;
        return false;
    }
    netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_GET);
    std::vector<::oid> subIds(name.cbegin(), name.cend());
    snmp_add_null_var(pdu, subIds.data(), subIds.size());
    // Once sent, the PDU belongs to the library; with id 0 it is still ours to free. Entering the
    // request after sending is early enough, because its answer is read only by a later Poll.
    const int id = snmp_sess_async_send(s, pdu, &Lvm6SnmpClient::Callback, this);
    if (id == 0) {
        snmp_free_pdu(pdu);
        if (why)
            *why = QString::fromLatin1(snmp_api_errstring(snmp_errno));
        return false;
    }
    m_requests.insert(id, Request{s, host, tag});
    return true;
}

void Lvm6SnmpClient::pollSession(void *s)
{
    // Each read takes one datagram: read while answers wait, before any time-out is
    // judged (bounded, so that a flood cannot hold the thread).
    for (int datagrams = 0; datagrams < kMaxReadsPerPoll; ++datagrams) {
        // The large set grows for descriptors from FD_SETSIZE up, which a plain fd_set cannot
        // hold. The zero time-out makes select only look; the wait that snmp_sess_select_info2
        // works out is not used.
        netsnmp_large_fd_set fds;
        netsnmp_large_fd_set_init(&fds, FD_SETSIZE);
        NETSNMP_LARGE_FD_ZERO(&fds);
        int count = 0;
        int block = 0;
        timeval wait{};
        snmp_sess_select_info2(s, &count, &fds, &wait, &block);
        timeval none{0, 0};
        const bool readable = count > 0 && netsnmp_large_fd_set_select(count, &fds, nullptr, nullptr, &none) > 0;
        if (readable)
            snmp_sess_read2(s, &fds);
        netsnmp_large_fd_set_cleanup(&fds);
        if (!readable)
            break;
    }
    snmp_sess_timeout(s);
}

void Lvm6SnmpClient::Poll()
{
    // A copy of the handles: a handler may call Get for a new host, which inserts into m_sessions
    // while this loop runs. That session gets its turn at the next Poll.
    const QList<void *> sessions = m_sessions.values();
    for (void *s : sessions)
        pollSession(s);
    if (m_listener)
        pollSession(m_listener);
}

int Lvm6SnmpClient::NotificationCallback(int operation, ::snmp_session *, int, ::snmp_pdu *pdu, void *magic)
{
    auto *self = static_cast<Lvm6SnmpClient *>(magic);
    if (self && operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu)
        self->notified(pdu);
    return 1;
}

// Traps and informs with a wrong community reach the handler too: communityOk is just a flag, and
// the decision is the handler's. Its result matters for informs alone.
void Lvm6SnmpClient::notified(::snmp_pdu *pdu)
{
    if (pdu->command != SNMP_MSG_TRAP && pdu->command != SNMP_MSG_TRAP2 && pdu->command != SNMP_MSG_INFORM)
        return;
    Notification n;
    n.pduType = int(pdu->command);
    n.errorStatus = int(pdu->errstat);
    // "UDP: [127.0.0.1]:40123->[127.0.0.1]:1162": the sender comes first.
    if (pdu->transport_data) {
        if (netsnmp_transport *t = snmp_sess_transport(m_listener)) {
            if (t->f_fmtaddr) {
                char *text = t->f_fmtaddr(t, pdu->transport_data, pdu->transport_data_length);
                static const QRegularExpression sender(QStringLiteral("\\[([^\\]]+)\\]:(\\d+)"));
                const QRegularExpressionMatch m = sender.match(QString::fromLatin1(text ? text : ""));
                if (m.hasMatch()) {
                    // The first match is the sender, so the example gives port 40123 after the
                    // slash, not 1162. Without a match both texts stay empty.
                    n.host = m.captured(1);
                    n.sender = n.host + QLatin1Char('/') + m.captured(2);
                }
                free(text);
            }
        }
    }
    const QByteArray community = pdu->community
                                     ? QByteArray(reinterpret_cast<const char *>(pdu->community), int(pdu->community_len))
                                     : QByteArray();
    // An empty configured community matches nothing, not even a message whose community is empty.
    n.communityOk = !m_listenCommunity.isEmpty() && community == m_listenCommunity;
    static const oid kTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    // A v1 trap names its enterprise in its header; v2 traps and informs carry their id as the
    // value of the binding named kTrapOid.
    if (pdu->command == SNMP_MSG_TRAP) {
        for (size_t i = 0; i < pdu->enterprise_length; ++i)
            n.notifyId << quint32(pdu->enterprise[i]);
    }
    for (const netsnmp_variable_list *v = pdu->variables; v; v = v->next_variable) {
        n.bindings << TakeBinding(v);
        if (v->type == ASN_OBJECT_ID && v->val.objid
            && snmp_oid_compare(v->name, v->name_length, kTrapOid, OID_LENGTH(kTrapOid)) == 0) {
            // val_len counts bytes: ten sub-identifiers of eight bytes make 80, and 80 / 8 gives
            // ten rounds.
            for (size_t i = 0; i < v->val_len / sizeof(oid); ++i)
                n.notifyId << quint32(v->val.objid[i]);
        }
    }
    const bool answer = m_notificationHandler && m_notificationHandler(n);
    if (pdu->command != SNMP_MSG_INFORM || !answer || !m_listener)
        return;
    // The clone keeps the request id and the sender's address, so the response reaches the sender
    // and matches its inform. Only the first binding is overwritten; the others go back as they
    // came.
    netsnmp_pdu *reply = snmp_clone_pdu(pdu);
    if (!reply)
        return;
    reply->command = SNMP_MSG_RESPONSE;
    reply->errstat = 0;
    reply->errindex = 0;
    if (reply->variables) {
        const char *text = InformResponseText();
        snmp_set_var_typed_value(reply->variables, ASN_OCTET_STR, text, strlen(text));
    }
    // A PDU that was sent is freed by the library; at 0 it is still ours.
    if (snmp_sess_send(m_listener, reply) == 0)
        snmp_free_pdu(reply);
}

int Lvm6SnmpClient::Callback(int operation, ::snmp_session *, int requestId, ::snmp_pdu *pdu, void *magic)
{
    auto *self = static_cast<Lvm6SnmpClient *>(magic);
    // A resend is no result: the request stays in the table until an answer or the final time-out.
    if (!self || operation == NETSNMP_CALLBACK_OP_RESEND)
        return 1;
    const auto it = self->m_requests.find(requestId);
    if (it == self->m_requests.end())
        return 1;
    Answer a;
    a.host = it->host;
    a.tag = it->tag;
    // Removed before the handler runs, so Outstanding() no longer counts it and the handler may
    // call Get, which changes this table. Host and tag are copied first, as erase ends the
    // iterator.
    self->m_requests.erase(it);
    if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu) {
        // An agent's error reply is an Answer as well, so the handler has to look at errorStatus
        // before using the bindings.
        a.outcome = Outcome::Answer;
        a.errorStatus = int(pdu->errstat);
        for (const netsnmp_variable_list *v = pdu->variables; v; v = v->next_variable)
            a.bindings << TakeBinding(v);
    } else {
        a.outcome = operation == NETSNMP_CALLBACK_OP_TIMED_OUT ? Outcome::Timeout : Outcome::Failed;
    }
    if (self->m_handler)
        self->m_handler(a);
    return 1;
}

} // namespace voithlvm6
} // namespace jvl
