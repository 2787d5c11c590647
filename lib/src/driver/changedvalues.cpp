/*
 * Decides whether a tag's stored value differs from a new one and sends the new one only then. The
 * helpers also serve the header's templates.
 */
#include <jorvlib/changedvalues.h>

#include <jorvlib/bridgepublication.h>

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QtNumeric>

namespace jvl {

namespace Internal {

namespace {

bool IsNaN(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double:
        return qIsNaN(value.toDouble());
    case QMetaType::Float:
        return qIsNaN(value.toFloat());
    default:
        return false;
    }
}

} // namespace

bool SameValue(const QVariant &a, const QVariant &b)
{
    // A NaN is unequal even to itself, so without the second test a value that stays NaN would be
    // sent again on each call.
    return a == b || (IsNaN(a) && IsNaN(b));
}

QVariant ChangedUpdater(Publication *publication, const QVariant &updater)
{
    if (!updater.isNull())
        return updater;
    PluginInterface *plugin = publication->getPluginParent();
    return plugin ? plugin->GetLocalPluginName() : QString();
}

int ChangedCount(Publication *publication, int index, int count)
{
    const auto *bridge = dynamic_cast<const BridgePublication *>(publication);
    // With index 8 in a tag of 10 values, a count of 5 becomes 2. An index past the end gives zero
    // or less, which UpdateChangedValues takes as nothing to send.
    if (!bridge || bridge->getValueAction() != vtype3::DBS_Exchange::ValueDiscard)
        count = std::min(count, publication->getCount() - index);
    return count;
}

} // namespace Internal

int UpdateValue(Publication *publication, const QVariant &value, int index, QVariant updater)
{
    if (!publication)
        return 0;
    QVariant current;
    if (publication->RequestData(current, index) != 1 || Internal::SameValue(current, value))
        return 0;
    return publication->Update(value, index, Internal::ChangedUpdater(publication, updater));
}

} // namespace jvl
