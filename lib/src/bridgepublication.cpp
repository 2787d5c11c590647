/*
 * Links a publication to a window of another tag, so that changes pass in both directions. The
 * constructor publishes first and then subscribes to the followed name, if there is one.
 * postUpdate carries source changes into the publication, and pre_update carries writes on the
 * publication back to the source. Each shifts positions by the subscription index and cuts off
 * what lies outside the window. The marker and the per-thread busy list keep a change from
 * circling.
 */
#include "bridgepublication.h"

#include <plugininterface.h>
#include <subscription.h>

#include <QtCore/QVarLengthArray>

namespace jvl {

namespace {

// Bridges busy passing a change on in this thread. A change that comes back to one of them
// within the same call chain (bridges following each other in a ring) goes no further.
thread_local QVarLengthArray<const BridgePublication *, 8> t_busyBridges;

// Puts a bridge on the busy list for the lifetime of the object, so each return path takes it off
// again. The search starts at the end because the innermost bridge was added last.
class BusyScope
{
public:
    explicit BusyScope(const BridgePublication *bridge) : m_bridge(bridge)
    {
        t_busyBridges.append(bridge);
    }
    ~BusyScope()
    {
        for (int i = t_busyBridges.size() - 1; i >= 0; --i) {
            if (t_busyBridges[i] == m_bridge) {
                t_busyBridges.remove(i);
                break;
            }
        }
    }
    static bool isBusy(const BridgePublication *bridge)
    {
        return std::find(t_busyBridges.cbegin(), t_busyBridges.cend(), bridge) != t_busyBridges.cend();
    }

private:
    const BridgePublication *m_bridge;
};

} // namespace

BridgePublication::BridgePublication(PluginInterface *plugin, vtype3::JorvDBThread3 *setupData,
                                     QString name, UserDataProperty property, JorvVArray &values,
                                     bool autoUpdate, bool autoTrack, QString prefix,
                                     vtype3::DBS_Exchange::PropertyAction propertyAction,
                                     vtype3::DBS_Exchange::ValueAction valueAction, QObject *parent)
    : vtype3::SQLPublication3(plugin, setupData, parent), UpdateCtor(nullptr), m_plugin(plugin),
      m_valueAction(valueAction)
{
    // The instance prefix makes the marker the instance's own: two instances of one
    // plug-in take each other's changes.
    m_marker = (plugin ? plugin->GetLocalPluginName() : QString())
        + QStringLiteral("-bridge-update:") + prefix;

    SQLPublish(name, property, values, autoUpdate, autoTrack, prefix, propertyAction, valueAction);

    // An empty name or "null" in any case means nothing is followed; the object then stays a plain
    // publication, and m_subscription must be tested before use.
    QString followed = getSubName();
    if (followed.isEmpty() || followed.toLower() == QLatin1String("null"))
        return;
    // A leading dot marks a name relative to the instance: ".X" with prefix "A" follows "A.X".
    if (followed.startsWith(QLatin1Char('.')))
        followed = prefix + followed;

    UserDataProperty shown = getDataProperty();
    shown.description = followed + QStringLiteral("    ") + shown.description;
    setDataProperty(shown);

    m_subscription = new Subscription(plugin, followed, getSubIndex(), getSubCount(), this->parent());
    m_subscription->addUpdateCtor(this);
    m_subscription->Subscribe(QVariant(m_marker));
}

BridgePublication::~BridgePublication()
{
    if (m_subscription) {
        m_subscription->removeUpdateCtor(this);
        UpdateCtor::setParent(nullptr);
        delete m_subscription.data();
    }
}

const Subscription *BridgePublication::getSubscription() const
{
    return m_subscription.data();
}

void BridgePublication::setSubscriptionIndex(int index)
{
    if (m_subscription)
        m_subscription->setIndex(index);
}

void BridgePublication::setSubscriptionCount(int count)
{
    if (m_subscription)
        m_subscription->setCount(count);
}

// The subscription's count, or the publication's own count when the former is not positive.
// Callers must have checked m_subscription.
int BridgePublication::windowCount()
{
    const int count = m_subscription->getCount();
    return count > 0 ? count : getCount();
}

// The marker test drops changes this bridge caused itself. An update lying wholly inside the
// window is passed on without copying.
void BridgePublication::postUpdate(JorvVArray &values, int start, QVariant userData)
{
    if (!m_subscription || userData.toString() == m_marker || BusyScope::isBusy(this))
        return;
    const int index = m_subscription->getIndex();
    const int count = windowCount();
    const int n = values.size();
    BusyScope busy(this);
    if (index <= start && start + n <= index + count) {
        RequestUpdate(values, start - index, QVariant(m_marker));
        return;
    }
    // Overlap of the update with the window, in source positions. With index 10 and count 5, four
    // values from 8 give lo 10 and hi 12, so values[2] and values[3] go to offset 0.
    const int lo = qMax(start, index);
    const int hi = qMin(start + n, index + count);
    if (lo >= hi)
        return;
    JorvVArray part;
    part.reserve(hi - lo);
    for (int i = lo; i < hi; ++i)
        part.append(values[i - start]);
    RequestUpdate(part, lo - index, QVariant(m_marker));
}

// A change marked by postUpdate came from the source and is not sent back. The base class gets the
// full update in either case, after the busy scope has ended.
void BridgePublication::pre_update(JorvVArray &values, int start, QVariant &userData)
{
    if (m_subscription && userData.toString() != m_marker && !BusyScope::isBusy(this)) {
        const int index = m_subscription->getIndex();
        const int count = windowCount();
        const int n = values.size();
        BusyScope busy(this);
        if (start + n <= count) {
            m_subscription->RequestUpdate(values, start + index);
        } else if (start < count) {
            // Only the part inside the window goes to the source. With index 10 and count 5, four
            // values from 3 send the first two to 13 and 14.
            JorvVArray part;
            part.reserve(count - start);
            for (int i = 0; i < count - start; ++i)
                part.append(values[i]);
            m_subscription->RequestUpdate(part, start + index);
        }
    }
    vtype3::SQLPublication3::pre_update(values, start, userData);
}

} // namespace jvl
