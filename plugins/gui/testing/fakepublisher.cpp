/*
 * Stands in for a real publisher: it owns tags on a plug-in's thread, records the writes they
 * receive and refuses those it is told to. Work on the tags goes through runInPublisher, which
 * blocks until the plug-in's thread has done it. Writes travel the other way as queued calls, so
 * they are recorded on the FakePublisher's own thread and become visible once that thread handles
 * its events. waitForWrites and settle do that handling.
 */
#include "fakepublisher.h"

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/tags/publication.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMutexLocker>
#include <QtTest/QTest>

namespace guitest {

namespace {

const char *const Updater = "fake publisher";

} // namespace

// The plug-in whose thread owns the tags, as a driver's thread owns its tags.
class FakePublisherPlugin : public jvl::PluginInterface
{
public:
    FakePublisherPlugin() : jvl::PluginInterface(true, nullptr) {}
};

// One tag; asks its fake publisher how to answer a write.
class FakeTagPublication : public jvl::Publication
{
public:
    FakeTagPublication(FakePublisher *owner, jvl::PluginInterface *plugin, const QString &name,
                       const UserDataProperty &property)
        : jvl::Publication(plugin, name, property, nullptr), m_owner(owner)
    {
    }

    bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData) override
    {
        Q_UNUSED(userData);
        // Asked once, so the answer returned and the rebroadcast agree even if setRefusing is
        // called in between. A refused write is recorded as well.
        const bool refuse = m_owner->refuses(getName());
        const QString name = getName();
        const JorvVArray copy = values;
        FakePublisher *owner = m_owner;
        // Captures copies and the owner instead of this, so the record is still made if the tag is
        // deleted before the queued call runs.
        QMetaObject::invokeMethod(owner, [owner, name, copy, index] {
            owner->m_writes.append(WriteRequest{name, copy, index});
            emit owner->writeRequested(name, copy, index);
        }, Qt::QueuedConnection);
        if (refuse) {
            // As a real publisher undoes a refused write: its own values go out again,
            // after the refusal has been answered.
            QMetaObject::invokeMethod(this, [this] { RebroadCast(QVariant(QString::fromLatin1(Updater))); },
                                      Qt::QueuedConnection);
        }
        return !refuse;
    }

private:
    FakePublisher *m_owner;
};

FakePublisher::FakePublisher(const QString &prefix, QObject *parent) : QObject(parent), m_prefix(prefix)
{
    jvl::RegisterJorvMetaTypes();
    m_plugin = new FakePublisherPlugin;
    m_id = UNIQUID(jvl::PropagateCloudInstance()->getNextUNIQUID());
    m_plugin->Begin(m_id, m_prefix, QStringList());
}

FakePublisher::~FakePublisher()
{
    // The tags are deleted on the thread that owns them, and before End: once that thread has
    // stopped, a blocking call to it would never return.
    runInPublisher([this] {
        qDeleteAll(m_tags);
        m_tags.clear();
    });
    m_plugin->End(m_id);  // the last instance: the plug-in thread stops
    delete m_plugin;
}

void FakePublisher::runInPublisher(const std::function<void()> &fn)
{
    // Blocking is what lets callers capture locals by reference and read results straight
    // afterwards. Calling this from the plug-in's own thread would deadlock.
    QMetaObject::invokeMethod(m_plugin, fn, Qt::BlockingQueuedConnection);
}

void FakePublisher::publish(const QList<FakeTag> &tags)
{
    runInPublisher([&] {
        for (const FakeTag &tag : tags) {
            // Publishing a suffix again replaces its tag. For a new suffix take() yields null, and
            // deleting null does nothing.
            delete m_tags.take(tag.suffix);
            UserDataProperty property;
            // Without a given shape the tag is one row as wide as its values: three values become
            // 3 columns and 1 row.
            property.columns = tag.columns > 0 ? tag.columns : tag.values.size();
            property.rows = tag.rows > 0 ? tag.rows : 1;
            property.type = tag.values.isEmpty() ? 0 : tag.values.first().userType();
            if (!tag.description.isEmpty())
                property.description = tag.description;
            auto *publication = new FakeTagPublication(this, m_plugin, tagName(tag.suffix), property);
            JorvVArray values = tag.values;
            publication->Update(values, 0, QVariant(QString::fromLatin1(Updater)));
            m_tags.insert(tag.suffix, publication);
        }
    });
}

void FakePublisher::update(const QString &suffix, const JorvVArray &values, int index)
{
    runInPublisher([&] {
        if (FakeTagPublication *publication = m_tags.value(suffix)) {
            JorvVArray copy = values;
            publication->Update(copy, index, QVariant(QString::fromLatin1(Updater)));
        }
    });
}

void FakePublisher::remove(const QString &suffix)
{
    runInPublisher([&] { delete m_tags.take(suffix); });
}

JorvVArray FakePublisher::values(const QString &suffix)
{
    JorvVArray stored;
    runInPublisher([&] {
        if (FakeTagPublication *publication = m_tags.value(suffix))
            publication->RequestData(stored, 0, 0);
    });
    return stored;
}

QVariant FakePublisher::value(const QString &suffix, int index)
{
    const JorvVArray all = values(suffix);
    // An unknown suffix leaves the list empty, so it gives an invalid QVariant just as an index
    // out of range does.
    return index >= 0 && index < all.size() ? all.at(index) : QVariant();
}

void FakePublisher::setRefusing(const QString &suffix, bool refuse)
{
    // Locked because the tags ask refuses() while handling a write, which can happen on another
    // thread than the test's. Full names are stored, since that is what a tag asks with.
    QMutexLocker locker(&m_refusingLock);
    if (refuse)
        m_refusing.insert(tagName(suffix));
    else
        m_refusing.remove(tagName(suffix));
}

bool FakePublisher::refuses(const QString &name) const
{
    QMutexLocker locker(&m_refusingLock);
    return m_refusing.contains(name);
}

QList<WriteRequest> FakePublisher::writes(const QString &suffix) const
{
    QList<WriteRequest> found;
    const QString name = tagName(suffix);
    for (const WriteRequest &w : m_writes) {
        if (w.name == name)
            found.append(w);
    }
    return found;
}

bool FakePublisher::waitForWrites(int count, int timeoutMs)
{
    // Handles events while waiting, without which the queued records would never be added. It
    // succeeds at count or more, so it doesn't prove there were no extra writes.
    return QTest::qWaitFor([&] { return m_writes.size() >= count; }, timeoutMs);
}

void FakePublisher::settle()
{
    // Three steps, in this order: deliver what is pending on this thread, wait with an empty call
    // until the plug-in's thread has worked through what was queued before it, then deliver what
    // that thread posted back.
    QCoreApplication::sendPostedEvents();
    runInPublisher([] {});
    QCoreApplication::sendPostedEvents();
}

} // namespace guitest
