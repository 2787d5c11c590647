/*
 * Plugs the ODX link into the driver host: each CreateInstance() call hands out a new
 * VuRadInstance tied to this plugin.
 */
#include "vurad.h"

#include "vuradinstance.h"

namespace jvl {

VuRad::VuRad() : DriverPlugin("vu-rad:", &lcVuRad)
{
}

const QString VuRad::RequestLocalPluginDesc()
{
    return tr("Honeywell/Measurex ODX Ethernet Link");
}

DriverInstance *VuRad::CreateInstance(const QString &name, const QStringList &arguments)
{
    return new VuRadInstance(this, name, arguments);
}

} // namespace jvl
