/*
 * Gives the plug-in base the "tasowheel:" prefix and its log category, and answers each
 * CreateInstance call with a new TasoWheelInstance that gets this object as its first argument.
 */
#include "tasowheel.h"

#include "tasowheelinstance.h"

namespace jvl {

TasoWheel::TasoWheel() : DriverPlugin("tasowheel:", &lcTasoWheel)
{
}

const QString TasoWheel::RequestLocalPluginDesc()
{
    return tr("TasoWheel / Actuator Communication");
}

DriverInstance *TasoWheel::CreateInstance(const QString &name, const QStringList &arguments)
{
    return new TasoWheelInstance(this, name, arguments);
}

} // namespace jvl
