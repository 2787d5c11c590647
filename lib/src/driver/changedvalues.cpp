#include <jorvlib/changedvalues.h>

#include <jorvlib/bridgepublication.h>

#include <jorvcore/plugins/plugininterface.h>

namespace jvl {

namespace Internal {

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
    if (publication->RequestData(current, index) != 1 || current == value)
        return 0;
    return publication->Update(value, index, Internal::ChangedUpdater(publication, updater));
}

} // namespace jvl
