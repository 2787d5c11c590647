#ifndef JORV_FAKEPUBLISHER_H
#define JORV_FAKEPUBLISHER_H

// The publisher that GUI form tests bind their forms to: the tags of one instance, published
// through the real cloud by a plug-in running in a thread of its own, as a driver's or the
// CD control's tags are.

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>

namespace guitest {

class FakePublisherPlugin;
class FakeTagPublication;

// One tag: its name under the prefix (".MappedProfile.Stats"), its values and its shape.
// columns 0 takes the number of values, rows 0 one row; the value type is the first value's.
// The description is the text a bound widget shows as its tool tip.
struct FakeTag
{
    QString suffix;
    JorvVArray values;
    int columns = 0;
    int rows = 0;
    QString description;  // empty: none stated
};

// A write request as the publisher received it.
struct WriteRequest
{
    QString name;  // full tag name
    JorvVArray values;
    int index = 0;
};

// Publishes tags under an instance prefix and records every write request they receive.
// A write is accepted as a real publisher accepts it (stored, published again, answered
// RequestedUpdateCompleted); a tag set to refuse answers RequestedUpdateRejected and
// publishes its stored values again, so the widget shows what the publisher holds.
// Use it from the test's (GUI) thread; writes are recorded there as the event loop runs.
class FakePublisher : public QObject
{
    Q_OBJECT
public:
    explicit FakePublisher(const QString &prefix, QObject *parent = nullptr);
    // Takes every tag down and ends the publisher's plug-in instance.
    ~FakePublisher() override;

    QString prefix() const { return m_prefix; }
    QString tagName(const QString &suffix) const { return m_prefix + suffix; }

    // Publishes the tags with their first values; returns when they are in the cloud.
    void publish(const QList<FakeTag> &tags);
    void publish(const FakeTag &tag) { publish(QList<FakeTag>{tag}); }
    // Updates a published tag from the index on, as its owner would.
    void update(const QString &suffix, const JorvVArray &values, int index = 0);
    // The tag goes away: its subscribers see the publication down.
    void remove(const QString &suffix);
    // The values the tag holds now (empty when it is not published).
    JorvVArray values(const QString &suffix);
    QVariant value(const QString &suffix, int index = 0);

    void setRefusing(const QString &suffix, bool refuse);

    QList<WriteRequest> writes() const { return m_writes; }
    QList<WriteRequest> writes(const QString &suffix) const;
    void clearWrites() { m_writes.clear(); }
    // Runs the event loop until at least count writes are recorded or the time is up;
    // returns whether they came.
    bool waitForWrites(int count, int timeoutMs = 5000);
    // Returns once what the publisher has sent so far has reached the test's thread and
    // what was written back in answer has reached the publisher.
    void settle();

signals:
    // In the test's thread, after the write was accepted or refused.
    void writeRequested(const QString &name, const JorvVArray &values, int index);

private:
    friend class FakeTagPublication;
    void runInPublisher(const std::function<void()> &fn);
    bool refuses(const QString &name) const;

    QString m_prefix;
    UNIQUID m_id = 0;
    FakePublisherPlugin *m_plugin = nullptr;
    QMap<QString, FakeTagPublication *> m_tags;  // by suffix; live in the publisher's thread
    QSet<QString> m_refusing;                   // full names; read in the publisher's thread
    mutable QMutex m_refusingLock;
    QList<WriteRequest> m_writes;
};

} // namespace guitest

#endif // JORV_FAKEPUBLISHER_H
