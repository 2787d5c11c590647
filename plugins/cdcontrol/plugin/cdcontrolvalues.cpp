/*
 * Sends a single value to a publication after reading back the one it holds.
 */
#include "cdcontrolvalues.h"

#include <jorvcore/plugininterface.h>
#include <jorvcore/publication.h>

namespace jvl {

int UpdateValue(Publication *publication, const QVariant &value, int index, QVariant updater)
{
    if (!publication)
        return 0;
    QVariant current;
    // Any count but 1 means there is no held value to compare with, so nothing is sent.
    if (publication->RequestData(current, index) != 1 || current == value)
        return 0;
    PluginInterface *plugin = publication->getPluginParent();
    if (plugin && updater.isNull())
        updater = plugin->GetLocalPluginName();
    return publication->Update(value, index, updater);
}

} // namespace jvl
