#include "e4200steam.h"

#include "e4200steaminstance.h"

namespace jvl {

E4200Steam::E4200Steam() : DriverPlugin("e4200steam:", &lcE4200Steam)
{
}

const QString E4200Steam::RequestLocalPluginDesc()
{
    return tr("MOXA ioLogik E4200 Steam actuator interface/3.1");
}

DriverInstance *E4200Steam::CreateInstance(const QString &name, const QStringList &)
{
    return new E4200SteamInstance(this, name);
}

} // namespace jvl
