/*
 * Makes and removes the windows of Modbus server instances as the host loads and unloads them.
 * MainThreadLoad builds a window, asks it whether it is valid, then places, shows and records it
 * under the instance id. MainThreadUnload takes that record out again and removes the window. Load
 * and Unload log and hand over to PluginInterface. The map of windows is the state these calls
 * share, and it is read and changed under m_mutex.
 */
#include "modbusserver.h"

#include "modbusserverinstance.h"
#include "modbusservertags.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>

#include <hostdock.h>

namespace jvl {

ModbusServer::ModbusServer() : PluginInterface(true, nullptr)
{
    qCDebug(lcModbusServer).noquote() << "modbus-server: constructing plugin..";
}

ModbusServer::~ModbusServer()
{
    qCDebug(lcModbusServer).noquote() << "modbus-server: destructing plugin..";
}

const QString ModbusServer::RequestLocalPluginDesc()
{
    return tr("ModbusServer / Actuator Communication");
}

QString ModbusServer::LogPrefix()
{
    return GetLocalPluginName() + QLatin1Char(':');
}

bool ModbusServer::Load(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(lcModbusServer).noquote() << LogPrefix()
                                      << QStringLiteral("loading plugin instance <%1>").arg(LogSafeText(instance));
    return PluginInterface::Load(id, instance, arguments);
}

bool ModbusServer::Unload(UNIQUID id)
{
    QMutexLocker lock(&m_mutex);
    // value() leaves the entry in place, because MainThreadUnload still needs it to find the
    // window. A window that has already gone reads as null here and is not logged.
    if (ModbusServerInstance *window = m_windows.value(id)) {
        qCDebug(lcModbusServer).noquote()
            << LogPrefix()
            << QStringLiteral("unloading plugin instance <%1>").arg(LogSafeText(window->GetInstanceName()));
    }
    return PluginInterface::Unload(id);
}

bool ModbusServer::MainThreadLoad(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(lcModbusServer).noquote() << LogPrefix()
                                      << QStringLiteral("loading plugin instance <%1>").arg(LogSafeText(instance));
    QMutexLocker lock(&m_mutex);
    CloudInstance *cloud = getJorvCloud();
    // Without a GUI no window is made and the id gets no entry, so a later MainThreadUnload finds
    // nothing and returns true.
    if (cloud->getGuiType() != CloudInstance::Gui)
        return PluginInterface::MainThreadLoad(id, instance, arguments);

    auto *window = new ModbusServerInstance(this, instance);
    // A refused window is deleted before it is placed or recorded, so it leaves neither a tab page
    // nor a map entry. Its reason is read first, since it comes from the window itself.
    if (!window->IsValid()) {
        qCWarning(lcModbusServer).noquote()
            << LogPrefix()
            << QStringLiteral("*** plugin instance <%1> not started: %2 ***")
                   .arg(LogSafeText(instance), LogSafeText(window->StartRefusal()));
        delete window;
        return false;
    }
    PlaceInstanceWindow(window, this, id, instance, arguments);
    window->show();
    m_windows.insert(id, window);
    return PluginInterface::MainThreadLoad(id, instance, arguments);
}

// The window goes, and with it the tab page that was made for it.
bool ModbusServer::MainThreadUnload(UNIQUID id)
{
    QMutexLocker lock(&m_mutex);
    // take() drops the entry even when the window went earlier and the pointer is null.
    ModbusServerInstance *window = m_windows.take(id);
    if (!window)
        return true;
    qCDebug(lcModbusServer).noquote()
        << LogPrefix()
        << QStringLiteral("unloading plugin instance <%1>").arg(LogSafeText(window->GetInstanceName()));
    RemoveInstanceWindow(window, this, id, window->GetInstanceName());
    return true;
}

} // namespace jvl
