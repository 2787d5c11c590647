#include "tasowheel.h"

#include "tasowheelinstance.h"

#include <QtCore/QDebug>
#include <QtCore/QMutexLocker>

namespace jvl {

TasoWheel::TasoWheel() : PluginInterface(true, nullptr)
{
    qDebug().noquote() << "tasowheel:" << "constructing plugin..";
}

TasoWheel::~TasoWheel()
{
    qDebug().noquote() << "tasowheel:" << "destructing plugin..";
}

const QString TasoWheel::RequestLocalPluginDesc()
{
    return tr("TasoWheel / Actuator Communication");
}

bool TasoWheel::Load(UNIQUID id, QString name, QStringList arguments)
{
    qDebug().noquote() << "tasowheel:" << QStringLiteral("loading plugin instance <%1>").arg(name);
    QMutexLocker lock(&m_instanceMutex);
    // A second Load with the same id would leave the earlier instance running with nobody
    // to unload it: it goes first, so that its tags and links are free for the new one.
    delete m_instances.take(id);
    m_instances.insert(id, new TasoWheelInstance(this, name, arguments));
    return PluginInterface::Load(id, name, arguments);
}

bool TasoWheel::Unload(UNIQUID id)
{
    TasoWheelInstance *instance = m_instances.value(id, nullptr);
    if (instance) {
        qDebug().noquote() << "tasowheel:"
                           << QStringLiteral("unloading plugin instance <%1>").arg(instance->GetInstanceName());
        delete instance;
    }
    m_instances.remove(id);
    return true;
}

} // namespace jvl
