#ifndef JVL_D2EDIDETINSTANCE_H
#define JVL_D2EDIDETINSTANCE_H

#include "net2frame.h"

#include <jorvlib/driverinstance.h>

#include <QtCore/QList>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

namespace jvl {

class Publication;

// "jorv.plugin.d2edid": every log line of the Net2 link.
Q_DECLARE_LOGGING_CATEGORY(lcNet2)

// One Net2 client: registers the capture items of "<name>.D2Edid.CaptureInfo" (rows of ID,
// PATH, element count) with the server at "<name>.D2Edid.HostIP" and ".HostServicePort",
// polls their descriptors every "<name>.D2Edid.PollTime" seconds while idle, reads the
// values of every item whose stamp changed into "<name>.D2Edid.<ID>.<PATH>" and sends every
// write another component makes to an item tag. A change of host, port or capture rows
// closes the link; the next tick (every second) reconnects and registers again.
//
// Exchange states: 0 unconnected, 1 registration sent, 2 poll sent, 3 item read sent,
// 4 write sent, 5 idle. Writes made while the link is busy wait in a bounded queue. Every
// request has a deadline (kAnswerTimeout): a server that does not answer it whole in time
// loses the link, with a log line.
class D2EdidetInstance : public DriverInstance
{
    Q_OBJECT

public:
    static constexpr int kTick = 1000;         // ms of the timer
    static constexpr int kMaxRows = 26;        // capture rows at most
    static constexpr int kMaxQueuedWrites = 256;
    // ms a request (and a connection attempt) may wait for its whole answer, before the
    // time scale; then the link is dropped and the next tick connects again.
    static constexpr int kAnswerTimeout = 10000;

    struct Item
    {
        net2::Descriptor descriptor;
        qint32 acknowledged = -5;
        Publication *tag = nullptr;  // owned (child)
        int capacity = 0;            // values of the capture row
        JorvVArray inForce;          // the values last read or sent, which a refused write shows again
    };

    D2EdidetInstance(PluginInterface *plugin, QString name, const QStringList &arguments = {});
    ~D2EdidetInstance() override;

    int State() const { return m_state; }
    int ItemCount() const { return m_items.size(); }
    int QueuedWrites() const { return m_writes.size(); }

    // Handlers of the set-up tags.
    void CloseLink();
    void RebuildItems();
    // A written port: taken when it is a TCP port (the link closes to reconnect there),
    // else refused with its line and the port in force shown again.
    void PortWritten(const JorvVArray &values);

private:
    void SlotTimeout();
    void SlotConnected();
    void SlotDisconnected();
    void SlotBytesReady();
    void AnswerTimedOut();
    void TakePayload(const QByteArray &payload);
    void ItemWritten(Item *item, const JorvVArray &values, int index);
    // A write that does not go out: the item's tag shows the values in force again.
    void ShowInForce(Item *item);
    bool NextItemRead();
    // An item answer's values into its tag: at most the capture row's count, non-finite
    // numbers refused (counted, the 1st, 10th, 100th... answer with them logged).
    void Publish(Item *item, const QVector<QVariant> &values);
    // Sends a request and starts its deadline.
    void Send(const QByteArray &payload);
    // Nothing waits for an answer.
    void Idle();
    void DeleteItems();
    // The port of the tag, or -1 with a line when it is none.
    int TakePort(const QVariant &value, const QString &what);
    QVector<net2::Descriptor> Descriptors() const;

    QTcpSocket m_socket;
    QTimer m_timer;
    QTimer m_deadline;  // single shot: runs while a request or connection attempt waits
    net2::Reader m_reader;
    qint32 m_session = -1;
    int m_itemIndex = 0;
    int m_state = 0;
    bool m_connected = false;
    int m_pollCounter = 0;
    int m_port = -1;  // the server's port in force; -1 while none fits (no connection)
    QList<QByteArray> m_writes;
    QList<Item *> m_items;  // owned
    quint64 m_nonFiniteRefused = 0;  // values
    quint64 m_nonFiniteAnswers = 0;  // answers holding any
    quint64 m_strayAnswers = 0;      // item answers that name another item than the one asked
};

} // namespace jvl

#endif // JVL_D2EDIDETINSTANCE_H
