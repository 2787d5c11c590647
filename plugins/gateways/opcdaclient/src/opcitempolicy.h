#ifndef JORV_OPCDACLIENT_OPCITEMPOLICY_H
#define JORV_OPCDACLIENT_OPCITEMPOLICY_H

// The decisions of the OPC group and the item publications that do not need a server or a
// tag: the group's name and rate, how values travel after the subscription attempt, value
// scaling, the assembly of arrays from element items and the sequencing of one item's writes.

#include <jorvwintypes.h>
#include <jorvcom.h>

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtCore/QVariant>

namespace opcdaclient {

// The OPC group's name on the server: the group-name setting, "_" and the connect counter,
// so each reconnect makes a fresh group (JorvGroup_PM1_3).
QString OpcGroupName(const QString &setting, int connectCounter);

// The rate tag's value after the server revised a requested rate: the revised rate when the
// server wrote one (nonzero), else the stored default of 1000 ms.
unsigned int OpcRevisedRate(unsigned int revised);

// Delivery of one group. Writes follow reads: when the subscription cannot be set up the
// group falls back to timed reads, and then the publications write synchronously as well.
class OpcDelivery
{
public:
    explicit OpcDelivery(bool asynchronousRequested) : m_asynchronous(asynchronousRequested) {}
    void adviseFailed() { m_asynchronous = false; }
    bool asynchronous() const { return m_asynchronous; }

private:
    bool m_asynchronous;
};

// Whether offset and slope change values at all.
bool OpcScalingActive(double offset, double slope);
// slope * value + offset for a value of the item's base type: signed and unsigned integers
// rounded to nearest (ties to even), reals as doubles; other types and values that do not
// convert come back unchanged.
QVariant OpcScaleValue(const QVariant &value, VARTYPE type, double offset, double slope);

// Assembles an array from its element items: the whole array is published once every
// element has arrived since the last publication, or once no element arrived for the
// timeout. Counts distinct elements: an element that arrives twice is one element.
class OpcArrayReceiver : public QObject
{
    Q_OBJECT

public:
    explicit OpcArrayReceiver(int size, int timeoutMs = 1000, QObject *parent = nullptr);
    // Notes one element; true when the array is now complete (the caller publishes it).
    bool received(int index);
    int distinctReceived() const { return m_received.size(); }
    bool waiting() const { return m_timer.isActive(); }
    void setSize(int size) { m_size = size; }

signals:
    // Elements stopped coming before the array was complete; publish what is stored.
    void timedOut(int elementsReceived);

public slots:
    void timeout();

private:
    int m_size;
    QSet<int> m_received;
    QTimer m_timer;
};

// One item's asynchronous writes: never two at once, and a write requested while one runs
// is sent once that one completes, with the latest value, however many were requested.
class OpcWriteSequencer
{
public:
    // A write request: true when it may be sent now; otherwise it is counted as pending.
    bool request();
    // The running write is sent (or failed to start: false).
    void started(bool running) { m_running = running; }
    // The running write completed: true when a pending write must now be sent.
    bool completed();
    bool running() const { return m_running; }
    int pending() const { return m_pending; }

private:
    bool m_running = false;
    int m_pending = 0;
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCITEMPOLICY_H
