#ifndef JORV_JORVMETATYPES_H
#define JORV_JORVMETATYPES_H

#include <jorvcore/jorv3core_global.h>

namespace jvl {

// Registers "PLUGINID", "JORVID", "UNIQUID" (aliases of int), "JorvVArray",
// "JorvStringArray" and "UserDataProperty" with Qt's meta-type system, so they can be
// arguments of queued signals. The namespaced spellings are registered as aliases too.
// Thread-safe and cheap to call again; the plug-in base calls it at construction.
JORV3CORE_EXPORT void RegisterJorvMetaTypes();

} // namespace jvl

#endif // JORV_JORVMETATYPES_H
