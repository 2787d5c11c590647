#ifndef JVL_QNXROUTERSIMULATOR_H
#define JVL_QNXROUTERSIMULATOR_H

// A QNX data router for tests and demos. It listens on 127.0.0.1 for bridge clients or
// dials a listening bridge, offers its articles to every connection, answers a subscribe
// with the publisher's id, "has publisher" and the article's data, sends data and
// heartbeats, and records every message it receives. Silence and raw (malformed) bytes
// are there on demand. The byte records are written here independently of the bridge's
// codec, so the two check each other.
//
// Threading: lives in the thread that creates it and works from that thread's event loop.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtNetwork/QHostAddress>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTcpSocket;
class QTimer;
QT_END_NAMESPACE

namespace jvl {

class QnxRouterSimulator : public QObject
{
    Q_OBJECT
public:
    // How an article is offered: 'A' (name only), 'a' (name and full header) or 'r'
    // (name, header text and the short header fields).
    enum class Offer { Plain, Header, ShortHeader };

    explicit QnxRouterSimulator(QObject *parent = nullptr);
    ~QnxRouterSimulator() override;

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // Dials a bridge that listens on 127.0.0.1 at the port, from the loopback address
    // (127.0.0.1 when none is given).
    void connectTo(quint16 port, const QHostAddress &from = QHostAddress());
    // Closes every connection.
    void disconnectAll();
    int connectionCount() const { return m_links.size(); }
    int connectionsSoFar() const { return m_connectionsSoFar; }

    // An article of the value type code with count elements (byte strings: elementSize
    // bytes each), all zero; offered at once to every connection and to later ones.
    void addArticle(const QString &name, int type, int count, Offer offer = Offer::Header,
                    int elementSize = 0, const QByteArray &headerText = QByteArray());
    // Withdraws the article ('X').
    void removeArticle(const QString &name);
    // Stores values at the index (ints, doubles or byte arrays by the article's type) and
    // sends them to every subscription of the article.
    void setValues(const QString &name, int index, const QVariantList &values);
    // The publisher id the simulator sends for the article: 163 bytes.
    QByteArray pblId(const QString &name) const;

    // Answer subscribe with 'G', 'O' and the data (default), or stay silent.
    void setAnswerSubscriptions(bool answer) { m_answer = answer; }
    // A heartbeat ('Z', a counter and a text) every period ms; 0 stops them (default).
    void setHeartbeatPeriod(int milliseconds);

    // A message to every connection, framed by its length.
    void sendMessage(const QByteArray &message);
    // Bytes to every connection as they are (no frame).
    void sendRaw(const QByteArray &bytes);

    // Every message received, oldest first; those of one command.
    QList<QByteArray> received() const { return m_received; }
    QList<QByteArray> received(char command) const;
    void clearReceived() { m_received.clear(); }
    // Subscriptions that are open now: id -> article name.
    QMap<qint32, QString> subscriptions() const { return m_subscriptions; }
    // The id of the newest open subscription of the name, -1 when there is none.
    qint32 subscriptionId(const QString &name) const;

    // Builders of router messages (unframed), for tests that send their own.
    static QByteArray int32(qint32 value);
    static QByteArray dataMessage(qint32 id, const QByteArray &pblid, int index, int count, int elementSize,
                                  int type, const QByteArray &elements);
    static QByteArray encode(int type, int elementSize, const QVariantList &values);

signals:
    void messageReceived(QByteArray message);
    void connectionsChanged(int connections);

private:
    struct Article
    {
        int type = 0;
        int count = 0;
        int elementSize = 0;
        Offer offer = Offer::Header;
        QByteArray headerText;
        QVariantList values;
        int number = 0;
    };

    void adopt(QTcpSocket *socket);
    void readFrom(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &message);
    void offer(QTcpSocket *socket, const QString &name, const Article &article);
    void sendData(QTcpSocket *socket, qint32 id, const QString &name, int index, const QVariantList &values);
    static void write(QTcpSocket *socket, const QByteArray &message);
    int widthOf(const Article &article) const;

    QTcpServer *m_server;
    QTimer *m_heartbeat;
    QList<QTcpSocket *> m_links;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QMap<QString, Article> m_articles;
    QMap<qint32, QString> m_subscriptions;
    QHash<qint32, QTcpSocket *> m_subscriptionLinks;
    QList<QByteArray> m_received;
    bool m_answer = true;
    int m_connectionsSoFar = 0;
    int m_articleNumbers = 0;
    quint32 m_beats = 0;
};

} // namespace jvl

#endif // JVL_QNXROUTERSIMULATOR_H
