#ifndef JORV_BRIDGEPUBLICATION_H
#define JORV_BRIDGEPUBLICATION_H

#include <jorvlib/driverarrays.h>
#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/sqlpublication3.h>

#include <jorvcore/base/jorvstringarray.h>
#include <jorvcore/tags/updatector.h>

#include <QtCore/QPointer>

#include <functional>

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

    // A check of every write request before it is applied, a subscriber's write and a change
    // the bridge takes over alike: false refuses the write (the stored values stay and
    // RequestedUpdateRejected follows); it may correct the values in place before they are
    // applied. Runs in the writer's thread; set it before the tag is written.
    using WriteCheck = std::function<bool(BridgePublication &tag, JorvVArray &values, int index)>;
    void setWriteCheck(WriteCheck check) { m_writeCheck = std::move(check); }

    // Null when the record names no tag to follow.
    const Subscription *getSubscription() const;
    // Move the followed window at run time; the record is not changed.
    void setSubscriptionIndex(int index);
    void setSubscriptionCount(int count);

    int getValueAction() const { return m_valueAction; }
    QString getMarker() const { return m_marker; }

    // Change-only publication, the drivers' way of publishing what they read. Element k
    // of values is the new value of position index + k; count <= 0 takes all of values, and
    // unless the tag keeps no values (value action 3) no more than the tag holds from index
    // on are compared. Only elements that differ from the stored ones are sent: mode 3 sends
    // one update per run of changed elements, any other mode one update over the span from
    // the first to the last changed one. A null user data becomes the plug-in's name.
    // Returns the sum of the Update results, 0 when nothing changed. Forms of
    // jvl::UpdateChangedValues and jvl::UpdateValue (<jorvlib/changedvalues.h>).
    int UpdateChanged(const JorvVArray &values, int index, int count, QVariant userData, int mode);
    int UpdateChanged(const JorvStringArray &values, int index, int count, QVariant userData,
                      int mode);
    int UpdateChanged(const JorvBoolArray &values, int index, int count, QVariant userData, int mode);
    int UpdateChanged(const JorvIntArray &values, int index, int count, QVariant userData, int mode);
    int UpdateChanged(const JorvUIntArray &values, int index, int count, QVariant userData, int mode);
    int UpdateChanged(const JorvDoubleArray &values, int index, int count, QVariant userData,
                      int mode);
    // Each word is sent as an int.
    int UpdateChanged(const JorvWordArray &values, int index, int count, QVariant userData,
                      int mode);
    // Sends the value at index only when the tag holds a value there and it differs; never
    // fills an empty position. A null user data becomes the plug-in's name. Returns the
    // Update result or 0.
    int UpdateValue(int value, int index, QVariant userData);
    int UpdateValue(unsigned int value, int index, QVariant userData);
    int UpdateValue(bool value, int index, QVariant userData);
    // The one-value forms under the family's name, as the serial actuator driver calls them;
    // the same as UpdateValue.
    int UpdateChanged(int value, int index, QVariant userData);
    int UpdateChanged(bool value, int index, QVariant userData);
    int UpdateChanged(unsigned int value, int index, QVariant userData);
    int UpdateChanged(double value, int index, QVariant userData);
    int UpdateChanged(const QString &value, int index, QVariant userData);
    // A character string is a text, never a bool.
    int UpdateChanged(const char *value, int index, QVariant userData);
    // The word is sent as an int.
    int UpdateChanged(quint16 value, int index, QVariant userData);

    // The base's answer, then the write check.
    bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData) override;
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
    WriteCheck m_writeCheck;
};

} // namespace jvl

#endif // JORV_BRIDGEPUBLICATION_H
