#ifndef JORV_JORVQTCPSERVER_H
#define JORV_JORVQTCPSERVER_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPair>
#include <QtCore/QVariant>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

namespace jvl {

struct ListenSettings;

// Listening socket of a peer manager in daemon role, and the base of every other listener
// that lets in only allowed addresses. It makes no sockets itself: each accepted
// descriptor from an allowed address goes to the owner, which builds the serving link
// around it. A descriptor from any other address is closed at once and logged with that
// address; of many such, the 1st, 10th, 100th... are logged, with the count.
class JORV3CORE_EXPORT JorvQTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    typedef QPair<QHostAddress, int> Subnet;
    // A logging category as Q_LOGGING_CATEGORY defines it.
    typedef const QLoggingCategory &(*LogCategory)();

    // logName begins the server's log lines ("Peer link: refused connection from ..."), which
    // go to the category (the peer link's unless the owner names its own).
    explicit JorvQTcpServer(QObject *parent = nullptr,
                            const QString &logName = QStringLiteral("Peer link"),
                            LogCategory category = nullptr);

    // Takes the settings' allow-list and listens on their address ("any" or an IP address)
    // at the port, accepting through descriptor exhaustion (AcceptRecovery). An empty allow-list and an unreadable address are logged; false when
    // the server does not listen.
    bool listenWith(const ListenSettings &settings, quint16 port);

    // Peers that may connect: addresses with a prefix length. Loopback only by default.
    void setAllowedPeers(const QList<Subnet> &allowed);
    QList<Subnet> allowedPeers() const { return m_allowed; }
    static QList<Subnet> loopbackOnly();
    // Parses entries such as "127.0.0.1", "::1" or "10.1.0.0/16"; unreadable entries are
    // logged and skipped.
    static QList<Subnet> parseAllowedPeers(const QStringList &entries,
                                           const QString &logName = QStringLiteral("Peer link"),
                                           LogCategory category = nullptr);
    static bool isAllowed(const QHostAddress &address, const QList<Subnet> &allowed);
    // An IPv4 peer of a dual-stack listener shows as ::ffff:a.b.c.d; this is a.b.c.d.
    static QHostAddress plainAddress(const QHostAddress &address);
    // "address:port" of a peer for log lines, the address plain.
    static QString peerText(const QHostAddress &address, quint16 port);
    static QString peerText(const QAbstractSocket &socket);

    // Whether a new link from the peer may join the links served (their peers' addresses),
    // so that one peer holding many connections cannot starve the others: at most
    // maxConnections in all, maxPerPeer from one address, and no address more than half the
    // places. The loopback addresses are all this host: while only they are allowed they
    // count one by one (the hosts of a test on one machine); when other hosts may connect,
    // they share that half. A refusal is logged (1st, 10th, 100th... with the count).
    bool admitLink(const QAbstractSocket &peer, const QList<QHostAddress> &serving, int maxConnections,
                   int maxPerPeer);

    // Whether the allow-list lets the peer in; a refusal is logged as admit() logs it. For
    // a listener whose sockets another class accepts.
    bool admitPeer(const QHostAddress &address, quint16 port);

signals:
    void newSocketDescription(QVariant socketDescriptor);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
    // True for a descriptor from an allowed address; any other is logged and closed.
    bool admit(qintptr socketDescriptor);

private:
    QList<Subnet> m_allowed;
    QString m_logName;
    LogCategory m_category;
    quint64 m_refused = 0;  // connections from addresses not allowed
    quint64 m_gone = 0;     // connections ended before they were accepted
    quint64 m_refusedLinks = 0;  // connections past the bounds of admitLink
};

} // namespace jvl

#endif // JORV_JORVQTCPSERVER_H
