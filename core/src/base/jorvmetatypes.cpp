/*
 * Ties the type names that signal signatures use to meta-type ids, which a queued connection needs
 * to copy its arguments. A static guard makes the registrations run on the first call only.
 */
#include <jorvcore/base/jorvmetatypes.h>

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvstringarray.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QMetaType>

namespace jvl {

static void registerAll()
{
    qRegisterMetaType<PLUGINID>("PLUGINID");
    qRegisterMetaType<JORVID>("JORVID");
    qRegisterMetaType<UNIQUID>("UNIQUID");
    qRegisterMetaType<JorvVArray>("JorvVArray");
    qRegisterMetaType<JorvStringArray>("JorvStringArray");
    qRegisterMetaType<UserDataProperty>("UserDataProperty");
    // Signals declared inside or outside namespace jvl name the types either way.
    qRegisterMetaType<PLUGINID>("jvl::PLUGINID");
    qRegisterMetaType<JORVID>("jvl::JORVID");
    qRegisterMetaType<UNIQUID>("jvl::UNIQUID");
    qRegisterMetaType<JorvVArray>("jvl::JorvVArray");
    qRegisterMetaType<JorvStringArray>("jvl::JorvStringArray");
    qRegisterMetaType<UserDataProperty>("jvl::UserDataProperty");
}

void RegisterJorvMetaTypes()
{
    // The comma expression yields true after registerAll has returned; C++ initialises the static
    // once, and a second thread arriving meanwhile waits for it.
    static const bool done = (registerAll(), true);
    Q_UNUSED(done);
}

} // namespace jvl
