#ifndef JORV_JORVQTCPSERVER_H
#define JORV_JORVQTCPSERVER_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QVariant>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

namespace jvl {

// Listening socket of a peer manager in daemon role. It makes no sockets itself: each
// accepted descriptor from an allowed address goes to the owner, which builds the
// serving link around it. A descriptor from any other address is closed at once and
// logged with that address.
class JORV3CORE_EXPORT JorvQTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    typedef QPair<QHostAddress, int> Subnet;

    explicit JorvQTcpServer(QObject *parent = nullptr);

    // Peers that may connect: addresses with a prefix length. Loopback only by default.
    void setAllowedPeers(const QList<Subnet> &allowed);
    QList<Subnet> allowedPeers() const { return m_allowed; }
    static QList<Subnet> loopbackOnly();
    // Parses entries such as "127.0.0.1", "::1" or "10.1.0.0/16"; unreadable entries are
    // logged and skipped.
    static QList<Subnet> parseAllowedPeers(const QStringList &entries);
    static bool isAllowed(const QHostAddress &address, const QList<Subnet> &allowed);

signals:
    void newSocketDescription(QVariant socketDescriptor);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QList<Subnet> m_allowed;
};

} // namespace jvl

#endif // JORV_JORVQTCPSERVER_H
