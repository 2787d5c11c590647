#include "d2edidet.h"

#include "d2edidetinstance.h"

namespace jvl {

D2Edidet::D2Edidet() : DriverPlugin("d2edid:", &lcNet2)
{
}

const QString D2Edidet::RequestLocalPluginDesc()
{
    return tr("Voith/Impact NET2 Ethernet Link");
}

DriverInstance *D2Edidet::CreateInstance(const QString &name, const QStringList &arguments)
{
    return new D2EdidetInstance(this, name, arguments);
}

} // namespace jvl
