#include "festosbx.h"

#include "festosbxinstance.h"

namespace jvl {

FestoSbx::FestoSbx() : DriverPlugin("festo-sbx:", &lcFestoSbx)
{
}

const QString FestoSbx::RequestLocalPluginDesc()
{
    return tr("Festo CPX-FB36 / Actuator Communication");
}

DriverInstance *FestoSbx::CreateInstance(const QString &name, const QStringList &)
{
    return new FestoSbxInstance(this, name);
}

} // namespace jvl
