/*
 * Turns each life-cycle call and name notice into a record at the test's sink, while the string
 * parameters of an instance choose delays, notices and tags. Load stores those parameters and the
 * tags it made under the instance id. Unload takes the entry out again and reads from it whether
 * to delete the tags or hand them to the sink. The map is touched by these two steps alone, under
 * the lock.
 */
#include "probeplugin.h"
#include "probe.h"

#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QTimer>

ProbePlugin::ProbePlugin(bool threaded)
    : jvl::PluginInterface(threaded)
{
    // No instance is involved yet, so the id is -1, as in the destructor.
    probe::record(this, QStringLiteral("Construct"), -1);
}

ProbePlugin::~ProbePlugin()
{
    probe::record(this, QStringLiteral("Destroy"), -1);
}

const QString ProbePlugin::RequestLocalPluginDesc()
{
    return QStringLiteral("Life-cycle probe for tests");
}

// This only switches notices on, and without naming an instance: a later load without the
// parameter leaves them as an earlier one set them.
void ProbePlugin::allowNames(const QStringList &parameters)
{
    if (parameters.contains(QStringLiteral("localNames")))
        AllowLocalNames(true);
    if (parameters.contains(QStringLiteral("remoteNames")))
        AllowRemoteNames(true);
}

bool ProbePlugin::MainThreadLoad(UNIQUID id, QString prefix, QStringList parameters)
{
    probe::record(this, QStringLiteral("MainThreadLoad"), id, GetLocalPluginName() + QLatin1Char(' ') + prefix);
    // A threaded plug-in leaves this to PreLoad.
    if (!ThreadedModel())
        allowNames(parameters);
    return true;
}

bool ProbePlugin::PreLoad(UNIQUID id, QString prefix, QStringList parameters)
{
    if (parameters.contains(QStringLiteral("slowPreLoad")))
        QThread::msleep(100);
    allowNames(parameters);
    probe::record(this, QStringLiteral("PreLoad"), id, prefix);
    return true;
}

bool ProbePlugin::Load(UNIQUID id, QString prefix, QStringList parameters)
{
    // The wait comes before any other work, so while the gate is closed there are no tags, no
    // stored instance and no Load record.
    if (parameters.contains(QStringLiteral("gateLoad")))
        probe::waitGate();
    Instance instance;
    instance.parameters = parameters;
    if (parameters.contains(QStringLiteral("tags"))) {
        instance.objects.append(new jvl::Publication(this, prefix + QStringLiteral(".Tag"),
                                                     UserDataProperty(QStringLiteral("probe"), 1, 1, 0, false)));
        auto *feed = new jvl::Subscription(this, QStringLiteral("Feed"));
        // Connected before Subscribe, so that an update arriving during that call is recorded too.
        connect(feed, &jvl::Subscription::UserUpdateSignal, this,
                [this, id](const JorvVArray &values, int, const QVariant &) {
                    probe::record(this, QStringLiteral("Feed"), id,
                                  values.isEmpty() ? QString() : values.at(0).toString());
                });
        feed->Subscribe(QVariant(prefix));
        instance.objects.append(feed);
    }
    if (parameters.contains(QStringLiteral("later"))) {
        // Made by an event of the plug-in thread, not by a life-cycle step.
        QTimer::singleShot(0, this, [this, prefix, id] {
            auto *later = new jvl::Publication(this, prefix + QStringLiteral(".Later"), UserDataProperty());
            // This tag is not among the instance's objects, so Unload leaves it alone and the sink
            // has to delete it.
            probe::keep(later);
            probe::record(this, QStringLiteral("Later"), id, prefix);
        });
    }
    {
        // Creating tags and subscribing call into the cloud, so they are finished before the lock
        // is taken.
        QMutexLocker locker(&m_lock);
        m_instances.insert(id, instance);
    }
    probe::record(this, QStringLiteral("Load"), id, prefix);
    return true;
}

bool ProbePlugin::Unload(UNIQUID id)
{
    Instance instance;
    {
        QMutexLocker locker(&m_lock);
        // An unknown id yields an empty Instance: nothing is deleted, yet the step is recorded and
        // succeeds.
        instance = m_instances.take(id);
    }
    if (instance.parameters.contains(QStringLiteral("slowUnload")))
        QThread::msleep(100);
    const bool keep = instance.parameters.contains(QStringLiteral("keep"));
    for (QObject *object : qAsConst(instance.objects)) {
        if (keep)
            probe::keep(object);
        else
            delete object;
    }
    probe::record(this, QStringLiteral("Unload"), id);
    return true;
}

bool ProbePlugin::MainThreadUnload(UNIQUID id)
{
    probe::record(this, QStringLiteral("MainThreadUnload"), id);
    return true;
}

void ProbePlugin::UserNewPublication(UNIQUID id, QString name, PLUGINID, JORVID, UserDataProperty, bool status)
{
    probe::record(this, QStringLiteral("UserNewPublication"), id,
                  name + (status ? QStringLiteral(" up") : QStringLiteral(" down")));
}

void ProbePlugin::UserRemotePublication(UNIQUID id, QString peer, QString name, UserDataProperty, bool status)
{
    probe::record(this, QStringLiteral("UserRemotePublication"), id,
                  peer + QLatin1Char(' ') + name + (status ? QStringLiteral(" up") : QStringLiteral(" down")));
}
