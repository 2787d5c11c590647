#ifndef JORV_OPCDACLIENT_OPCPUBLICATION_H
#define JORV_OPCDACLIENT_OPCPUBLICATION_H

// The tag of one OPC item, or of one array assembled from numbered element items. Values
// from the server (data changes, timed reads, the first read) are scaled, grow the tag when
// they need more columns (republished with the new shape) and are published where they
// changed; an array is published whole once every element has arrived, or a second after
// the last one came. Write requests of subscribers are published and written to the server;
// an item never has two asynchronous writes at once: requests during a running one are
// coalesced into one write of the latest values when it completes. How writes travel
// follows the group's delivery, so after the subscription fell back to timed reads the
// writes are synchronous too.
//
// Access modes: 1 read only, 5 read only (forced): values published, writes refused;
// 3 read and write; 2 write only, 6 write only (forced): values not published, only their
// quality kept.

#include "opcitempolicy.h"
#include "opcwrappers.h"

#include <jorvlib/bridgepublication.h>

#include <QtCore/QVarLengthArray>

namespace opcdaclient {

class VOpcServer;

class VOpcPublication : public jvl::BridgePublication, public ITransactionComplete
{
    Q_OBJECT

public:
    // Publishes the tag at once with the values; `item` becomes the first of its items.
    // `delivery` is the group's: writes go asynchronously while it is asynchronous (null:
    // always synchronously). A maximum size below 1 is no limit.
    VOpcPublication(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                    VOpcServer *server, QString name, UserDataProperty property, JorvVArray &values,
                    COPCItem *item, quint16 quality, const OpcDelivery *delivery, bool ignoreRefresh,
                    int maximumSize, int access, double offset, double slope, QObject *parent = nullptr);
    ~VOpcPublication() override;

    // One more element item of an array, in element order.
    void AddItem(COPCItem *item);
    const QVarLengthArray<COPCItem *, 256> &Items() const { return m_items; }
    quint16 Quality() const { return m_quality; }
    int Access() const { return m_access; }
    bool Writable() const { return m_access == 2 || m_access == 3 || m_access == 6; }
    bool Readable() const { return m_access == 1 || m_access == 3 || m_access == 5; }

    // One value read from the server for one of the items: the number of values published,
    // the new column count after a resize, or 0.
    int OpcUpdate(const VARIANT *value, QVariant userData, quint16 quality, COPCItem *item);
    // Stores one array element's values; publishes the array once it is complete.
    int UpdateArrayElement(JorvVArray &values, int index, QVariant userData);

    // Publishes and writes a subscriber's values; always false (the core must not apply the
    // request again, the subscribers have the values already). A request with a value that
    // its item's type does not hold (beyond its range, a fraction for a whole type, not
    // finite) is refused whole: one line, nothing published or written. A text that is no
    // number at all, for an item of a number type, leaves its element as it is (one line)
    // and the others are taken.
    bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData) override;
    void TransactionComplete(COPCTransaction *transaction) override;

public slots:
    void ArrayReceiveTimeout();

private:
    void Log(int level, const QString &text) const;
    bool Asynchronous() const { return m_delivery && m_delivery->asynchronous(); }
    // The item's part of the stored values as a VARIANT of its canonical type. An element item
    // whose value is not known or does not fit its type is skipped, never written as 0.
    bool ValueFor(COPCItem *item, const JorvVArray &stored, VARIANT *out) const;
    // The item that element `position` of the tag is written to; null when none is.
    COPCItem *ItemAt(int position) const;
    // The written values as they are taken: false, after one line, when an element does not
    // fit the type of the item it goes to; an element that is no number for an item of a
    // number type takes the value in force, after its line.
    bool TakeWritten(JorvVArray &values, int index);
    // Sends one asynchronous write of the item, counting the read it makes ignorable.
    // A failed start sets the quality to 0 when `failureCounts`.
    void StartAsyncWrite(COPCItem *item, const VARIANT *value, bool failureCounts);
    void WriteItem(COPCItem *item, const JorvVArray &stored, bool failureCounts);
    bool Owns(const COPCItem *item) const;
    // Deletes the write transactions that completed while their completion was running.
    void ReleaseFinished(const COPCTransaction *running = nullptr);

    VOpcServer *m_server = nullptr;   // not owned
    QVarLengthArray<COPCItem *, 256> m_items;   // not owned
    OpcArrayReceiver m_receiver;
    quint16 m_quality = 0;
    const OpcDelivery *m_delivery = nullptr;   // the group's, not owned
    bool m_ignoreRefresh = false;
    int m_maximumSize = 0;
    int m_access = 1;
    double m_offset = 0.0;
    double m_slope = 1.0;
    QVector<COPCTransaction *> m_finished;   // owned
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCPUBLICATION_H
