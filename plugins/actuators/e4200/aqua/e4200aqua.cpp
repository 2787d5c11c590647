/*
 * Presents the AQUA actuator to the driver framework: it gives the description and makes an
 * E4200AquaInstance for each requested name, ignoring the string list.
 */
#include "e4200aqua.h"

#include "e4200aquainstance.h"

namespace jvl {

E4200Aqua::E4200Aqua() : DriverPlugin("e4200aqua:", &lcE4200Aqua)
{
}

const QString E4200Aqua::RequestLocalPluginDesc()
{
    return tr("MOXA ioLogik E4200 AQUA actuator interface/3.1");
}

DriverInstance *E4200Aqua::CreateInstance(const QString &name, const QStringList &)
{
    return new E4200AquaInstance(this, name);
}

} // namespace jvl
