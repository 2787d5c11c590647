/*
 * Ties the driver root to this plug-in: each CreateInstance call gives a new CdControlInstance on
 * this root, its arguments unused.
 */
#include "cdcontrol.h"

#include "cdcontrolinstance.h"

namespace cdcontrol {

CdControl::CdControl() : jvl::DriverPlugin("cdcontrol:", &lcCdControl)
{
}

const QString CdControl::RequestLocalPluginDesc()
{
    return tr("General CD Controller");
}

jvl::DriverInstance *CdControl::CreateInstance(const QString &name, const QStringList &)
{
    return new CdControlInstance(this, name, nullptr);
}

} // namespace cdcontrol
