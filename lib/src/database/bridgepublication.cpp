#include <jorvlib/bridgepublication.h>

#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QVarLengthArray>

namespace jvl {

namespace {

// What the bridges of this thread are doing right now, innermost last. A bridge taking over
// a change holds its subscription's hook lock; a change that would come back to it in the
// same call chain (bridges following each other in a ring) must stop before it re-enters
// that subscription, or it would deadlock or recurse without end.
struct Busy
{
    const BridgePublication *bridge;
    QString takingFrom;  // the followed name while taking over a change, else empty
};
thread_local QVarLengthArray<Busy, 8> t_busy;

class BusyScope
{
public:
    BusyScope(const BridgePublication *bridge, const QString &takingFrom)
    {
        t_busy.append(Busy{bridge, takingFrom});
    }
    ~BusyScope() { t_busy.removeLast(); }

    static bool isBusy(const BridgePublication *bridge)
    {
        for (const Busy &b : t_busy) {
            if (b.bridge == bridge)
                return true;
        }
        return false;
    }
    // A bridge busy taking over changes of `name`: updating `name` now would re-enter it.
    static bool isTakingFrom(const QString &name)
    {
        for (const Busy &b : t_busy) {
            if (!b.takingFrom.isEmpty() && b.takingFrom == name)
                return true;
        }
        return false;
    }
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

    QString followed = getSubName();
    if (followed.isEmpty() || followed.toLower() == QLatin1String("null"))
        return;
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

int BridgePublication::windowCount()
{
    const int count = m_subscription->getCount();
    return count > 0 ? count : getCount();
}

bool BridgePublication::UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData)
{
    if (!vtype3::SQLPublication3::UserRequestAutoUpdate(values, index, userData))
        return false;
    return !m_writeCheck || m_writeCheck(*this, values, index);
}

void BridgePublication::postUpdate(JorvVArray &values, int start, QVariant userData)
{
    if (!m_subscription || userData.toString() == m_marker || BusyScope::isBusy(this)
        || BusyScope::isTakingFrom(getName()))
        return;
    const int index = m_subscription->getIndex();
    const int count = windowCount();
    const int n = values.size();
    BusyScope busy(this, m_subscription->getName());
    if (index <= start && start + n <= index + count) {
        RequestUpdate(values, start - index, QVariant(m_marker));
        return;
    }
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

void BridgePublication::pre_update(JorvVArray &values, int start, QVariant &userData)
{
    if (m_subscription && userData.toString() != m_marker && !BusyScope::isBusy(this)) {
        const int index = m_subscription->getIndex();
        const int count = windowCount();
        const int n = values.size();
        BusyScope busy(this, QString());
        if (start + n <= count) {
            m_subscription->RequestUpdate(values, start + index);
        } else if (start < count) {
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
