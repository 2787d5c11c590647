#ifndef JORV_PLUGINOBJECTS_H
#define JORV_PLUGINOBJECTS_H

#include <jorvcore/jorv3core_global.h>
#include <jorvcore/jorvids.h>

namespace jvl {

class PluginInterface;
class Publication;
class Subscription;

// How publications and subscriptions reach the plug-in that owns them without the tag
// classes depending on the plug-in interface. The plug-in interface installs these once
// (its AddObject and RemoveObject forms, and GetLocalPluginId); until then a tag with a
// plug-in joins no list and takes the plug-in id -1. Called in the thread that
// constructs or destroys the tag; each function takes the plug-in's own object lock.
struct PluginObjectHooks
{
    void (*addPublication)(PluginInterface *plugin, Publication *publication) = nullptr;
    void (*removePublication)(PluginInterface *plugin, Publication *publication) = nullptr;
    void (*addSubscription)(PluginInterface *plugin, Subscription *subscription) = nullptr;
    void (*removeSubscription)(PluginInterface *plugin, Subscription *subscription) = nullptr;
    PLUGINID (*localPluginId)(PluginInterface *plugin) = nullptr;
};

JORV3CORE_EXPORT void SetPluginObjectHooks(const PluginObjectHooks &hooks);
JORV3CORE_EXPORT PluginObjectHooks GetPluginObjectHooks();

} // namespace jvl

#endif // JORV_PLUGINOBJECTS_H
