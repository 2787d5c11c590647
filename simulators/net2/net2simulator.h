#ifndef JVL_NET2SIMULATOR_H
#define JVL_NET2SIMULATOR_H

// A Net2 server of a Voith/Impact QCS for tests and demos, on 127.0.0.1 (a free port unless
// given), on the simulator base: answers a registration with its session id, a poll with the
// descriptors of the registered items (stamps as set here), an item read with the item's
// descriptor and values, and a write by taking the values into the item and answering its
// descriptor. The latest 2000 payloads received are kept in order. Its codec is its own
// (net2wire.h), written from the wire format, not the link's.
//
// Threading: served in the transport's thread; every member may be called from any thread.

#include <QtCore/QByteArray>
#include <QtCore/QVariant>
#include <QtCore/QVector>

#include <memory>

namespace jvl {

namespace sim {
class Transport;
}

class Net2Simulator
{
public:
    struct Descriptor
    {
        qint32 id = 0;
        qint32 path = 0;
        qint32 count = 0;
        qint32 reserved = 0;
        qint32 stamp = 0;
        qint32 valid = 0;
        quint8 type = 0;
    };
    struct Item
    {
        Descriptor descriptor;
        QVector<QVariant> values;
    };

    explicit Net2Simulator(qint32 session = 4711);
    ~Net2Simulator();

    bool listen(quint16 port = 0);
    void stop();
    quint16 port() const;
    qint32 session() const;
    sim::Transport &transport();

    // Sets an item's values and type and moves its stamp on, so that the next poll reports it.
    void setItem(qint32 id, qint32 path, quint8 type, const QVector<QVariant> &values);
    Item item(qint32 id, qint32 path) const;
    // Every ms milliseconds (0: stop) moves the stamp of every item with values on, as a QCS
    // does at each new scan, so that the next poll reports them again and the client reads
    // their values. With noise, each repeat gives the items set by setItem their values again,
    // the non-zero ones moved at random by up to +-noise (a client that takes only a profile
    // that differs from the last one sees a new scan; zeros, the sheet's edges, stay).
    void repeatItems(int ms, double noise = 0.0);
    // With repeatItems, a 32-bit item that counts the repeats in tens (the QCS's heartbeat; the
    // noise moves it by less than a step).
    void countRepeats(qint32 id, qint32 path);
    QVector<QByteArray> received() const;
    bool connected() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_NET2SIMULATOR_H
