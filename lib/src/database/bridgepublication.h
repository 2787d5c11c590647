#ifndef JORV_BRIDGEPUBLICATION_H
#define JORV_BRIDGEPUBLICATION_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/sqlpublication3.h>

#include <jorvcore/updatector.h>

#include <QtCore/QPointer>

namespace jvl {

class Subscription;

// The database-backed tag from which the plug-ins build nearly all their tags. When its
// record names another tag (subscriber, subindex, subcount), the bridge follows a window of
// that tag through a subscription of its own and writes its own changes back into it.
//
// Echoes: what the bridge moves carries its marker, the plug-in's name followed by
// "-bridge-update" and the instance prefix, and the bridge neither takes back nor forwards
// again what carries its own marker. A ring of bridges that follow each other in one thread
// is cut where it would come back to a bridge that is still busy passing the change on.
//
// Threading: postUpdate runs in the plug-in's thread (the subscription's), pre_update in the
// thread of whoever updates the bridge. marker and the subscription never change after
// construction; the subscription is created, used and deleted in the constructing thread.
class JORV3LIB_EXPORT BridgePublication : public vtype3::SQLPublication3, public UpdateCtor
{
public:
    BridgePublication(PluginInterface *plugin, vtype3::JorvDBThread3 *setupData, QString name,
                      UserDataProperty property, JorvVArray &values, bool autoUpdate,
                      bool autoTrack, QString prefix,
                      vtype3::DBS_Exchange::PropertyAction propertyAction,
                      vtype3::DBS_Exchange::ValueAction valueAction, QObject *parent = nullptr);
    ~BridgePublication() override;

    // Null when the record names no tag to follow.
    const Subscription *getSubscription() const;
    // Move the followed window at run time; the record is not changed.
    void setSubscriptionIndex(int index);
    void setSubscriptionCount(int count);

    int getValueAction() const { return m_valueAction; }
    QString getMarker() const { return m_marker; }

    // Forwards the bridge's own changes into the followed window.
    void pre_update(JorvVArray &values, int index, QVariant &userData) override;
    // Takes over the followed tag's changes inside the window.
    void postUpdate(JorvVArray &values, int index, QVariant userData) override;

private:
    int windowCount();

    PluginInterface *m_plugin = nullptr;  // not owned
    QString m_marker;
    QPointer<Subscription> m_subscription;  // owned
    int m_valueAction = 0;
};

} // namespace jvl

#endif // JORV_BRIDGEPUBLICATION_H
