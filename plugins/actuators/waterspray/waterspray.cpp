#include "waterspray.h"

#include "watersprayinstance.h"

namespace jvl {

WaterSpray::WaterSpray() : DriverPlugin("waterspray:", &lcWaterSpray)
{
}

const QString WaterSpray::RequestLocalPluginDesc()
{
    return tr("EtherCAT EK9000 WaterSpray / Actuator Communication");
}

bool WaterSpray::Load(UNIQUID id, QString instance, QStringList arguments)
{
    // The name makes the database file and every tag name: without one there is neither.
    if (instance.trimmed().isEmpty()) {
        qCWarning(lcWaterSpray).noquote() << "waterspray:"
                                          << "*** refused plugin instance <>: an instance needs a name ***";
        return false;
    }
    return DriverPlugin::Load(id, instance, arguments);
}

DriverInstance *WaterSpray::CreateInstance(const QString &name, const QStringList &)
{
    return new WaterSprayInstance(this, name);
}

} // namespace jvl
