#include "solidsspray.h"

#include "solidssprayinstance.h"

namespace jvl {

SolidsSpray::SolidsSpray() : DriverPlugin("solids-spray:", &lcSolidsSpray)
{
}

const QString SolidsSpray::RequestLocalPluginDesc()
{
    return tr("EtherCAT EK9000 SolidsSpray / Actuator Communication");
}

bool SolidsSpray::Load(UNIQUID id, QString instance, QStringList arguments)
{
    // The name makes the database file and every tag name: without one there is neither.
    if (instance.trimmed().isEmpty()) {
        qCWarning(lcSolidsSpray).noquote() << "solids-spray:"
                                           << "*** refused plugin instance <>: an instance needs a name ***";
        return false;
    }
    return DriverPlugin::Load(id, instance, arguments);
}

DriverInstance *SolidsSpray::CreateInstance(const QString &name, const QStringList &)
{
    return new SolidsSprayInstance(this, name);
}

} // namespace jvl
