#ifndef JVL_NET2SIMULATOR_H
#define JVL_NET2SIMULATOR_H

// A Net2 server of a Voith/Impact QCS for tests and demos, on 127.0.0.1 (a free port unless
// given): answers a registration with its session id, a poll with the descriptors of the
// registered items (stamps as set here), an item read with the item's descriptor and values,
// and a write by taking the values into the item and answering its descriptor. Every payload
// received is kept in order.
//
// Threading: event driven in the thread that made it (served while that thread runs its
// event loop).

#include <net2frame.h>

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>

namespace jvl {

class Net2Simulator : public QObject
{
public:
    struct Item
    {
        net2::Descriptor descriptor;
        QVector<QVariant> values;
    };

    explicit Net2Simulator(qint32 session = 4711);
    ~Net2Simulator() override;

    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    qint32 session() const { return m_session; }

    // Sets an item's values and type and moves its stamp on, so that the next poll reports it.
    void setItem(qint32 id, qint32 path, quint8 type, const QVector<QVariant> &values);
    Item item(qint32 id, qint32 path) const;
    // Every ms milliseconds (0: stop) moves the stamp of every item with values on, as a QCS
    // does at each new scan, so that the next poll reports them again and the client reads
    // their values. With noise, each repeat gives the items set by setItem their values again,
    // the non-zero ones moved at random by up to +-noise (a client that takes only a profile
    // that differs from the last one sees a new scan; zeros, the sheet's edges, stay).
    void repeatItems(int ms, double noise = 0.0);
    const QVector<QByteArray> &received() const { return m_received; }
    bool connected() const { return m_client != nullptr; }
    void dropClient();

private:
    void takeBytes();
    void answer(const QByteArray &payload);

    qint32 m_session;
    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;
    net2::Reader m_reader;
    QMap<QPair<qint32, qint32>, Item> m_items;
    QVector<QPair<qint32, qint32>> m_registered;
    QVector<QByteArray> m_received;
    QMap<QPair<qint32, qint32>, QVector<QVariant>> m_given;  // by setItem, for the noise
    QTimer m_repeat;
    double m_noise = 0.0;
};

} // namespace jvl

#endif // JVL_NET2SIMULATOR_H
