/*
 * Gives the driver its name prefix and log category, and makes a new E4200ThermInstance at each
 * CreateInstance() call, ignoring the arguments.
 */
#include "e4200therm.h"

#include "e4200therminstance.h"

namespace jvl {

E4200Therm::E4200Therm() : DriverPlugin("e4200therm:", &lcE4200Therm)
{
}

const QString E4200Therm::RequestLocalPluginDesc()
{
    return tr("MOXA ioLogik E4200 Therm actuator interface/3.1");
}

DriverInstance *E4200Therm::CreateInstance(const QString &name, const QStringList &)
{
    return new E4200ThermInstance(this, name);
}

} // namespace jvl
