#include "ibsg4sbx.h"

#include "ibsg4sbxinstance.h"

namespace jvl {

IbsG4Sbx::IbsG4Sbx() : DriverPlugin("ibddiwnt:", &lcIbsG4Sbx)
{
}

const QString IbsG4Sbx::RequestLocalPluginDesc()
{
    return tr("Interbus-S G4 G4 / Actuator Communication");
}

DriverInstance *IbsG4Sbx::CreateInstance(const QString &name, const QStringList &)
{
    return new IbsG4SbxInstance(this, name);
}

} // namespace jvl
