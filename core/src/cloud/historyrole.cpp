/*
 * Switches the process between holding the alarm and message histories and forwarding entries
 * through subscriptions. Guarded pointers remember the objects across calls, so repeating a role
 * reuses them.
 */
#include <jorvcore/cloud/cloudinstance.h>

#include <jorvcore/tags/historicpublication.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QMutex>
#include <QtCore/QPointer>

namespace jvl {

namespace {
// Serializes whole role changes. The cloud's history lock is taken inside it by each setter.
QMutex roleLock;
QPointer<HistoricPublication> heldAlarms;
QPointer<HistoricPublication> heldMessages;
QPointer<Subscription> forwardAlarms;
QPointer<Subscription> forwardMessages;
} // namespace

void SetCloudMessageAsPublisher(bool holder, QObject *parent)
{
    CloudInstance *cloud = PropagateCloudInstance(nullptr);
    QMutexLocker locker(&roleLock);
    // Each old object leaves the cloud before it is deleted, so that no DirectAlarm or
    // DirectMessage of another thread reaches it meanwhile (they run under the cloud's
    // history lock).
    if (holder) {
        // The cast selects the overload, as a bare null would fit both.
        cloud->SetAlarms(static_cast<Subscription *>(nullptr));
        cloud->SetMsg(static_cast<Subscription *>(nullptr));
        // Deleting null is harmless, and the guarded pointer turns null by itself, so a later
        // change back creates a new object.
        delete forwardAlarms.data();
        delete forwardMessages.data();
        // Also true if the parent has deleted the object since; parent applies only to objects
        // made in this call.
        if (!heldAlarms)
            heldAlarms = new HistoricPublication(nullptr, QStringLiteral("Alarms"), 1000, parent);
        if (!heldMessages)
            heldMessages = new HistoricPublication(nullptr, QStringLiteral("Messages"), 1000, parent);
        cloud->SetAlarms(heldAlarms.data());
        cloud->SetMsg(heldMessages.data());
    } else {
        // DirectAlarm and DirectMessage prefer a history, so these must be withdrawn for the
        // subscriptions to be used.
        cloud->SetAlarms(static_cast<HistoricPublication *>(nullptr));
        cloud->SetMsg(static_cast<HistoricPublication *>(nullptr));
        delete heldAlarms.data();
        delete heldMessages.data();
        if (!forwardAlarms) {
            forwardAlarms = new Subscription(nullptr, QStringLiteral("Alarms"), 0, 0, parent);
            forwardAlarms->Subscribe(QVariant(QStringLiteral("NULL")));
        }
        if (!forwardMessages) {
            forwardMessages = new Subscription(nullptr, QStringLiteral("Messages"), 0, 0, parent);
            forwardMessages->Subscribe(QVariant(QStringLiteral("NULL")));
        }
        cloud->SetAlarms(forwardAlarms.data());
        cloud->SetMsg(forwardMessages.data());
    }
}

} // namespace jvl
