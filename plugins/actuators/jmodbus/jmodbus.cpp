/*
 * Registers the driver under the "jmodbus:" prefix and builds one JModBusInstance for each
 * requested name, ignoring the arguments.
 */
#include "jmodbus.h"

#include "jmodbusinstance.h"

namespace jvl {

JModBus::JModBus() : DriverPlugin("jmodbus:", &lcJModBus)
{
}

const QString JModBus::RequestLocalPluginDesc()
{
    return tr("JModBus / Actuator Communication");
}

DriverInstance *JModBus::CreateInstance(const QString &name, const QStringList &)
{
    return new JModBusInstance(this, name);
}

} // namespace jvl
