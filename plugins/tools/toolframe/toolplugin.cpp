/*
 * Connects the cloud's notices, taken in the plug-in's thread, with instance windows that live in
 * the main thread. MainThreadLoad() makes, places, connects and registers a window;
 * MainThreadUnload() undoes this. The mutex guards the window map between the two threads, and
 * forwards() consults it before a notice is emitted. Load() and Unload() leave the map as it is.
 */
#include "toolplugin.h"

#include "toollogging.h"
#include "toolwindow.h"

#include <jorvguiframe/hostdock.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>

#include <QtCore/QMutexLocker>

#include <limits>

namespace jvl {

ToolPlugin::ToolPlugin(const char *name, bool remoteNames)
    : PluginInterface(true, nullptr), m_logPrefix(QByteArray(name) + ':'), m_remoteNames(remoteNames)
{
    qCDebug(lcTool()).noquote() << logPrefix() << "constructing plugin..";
    AllowLocalNames(true);
    if (m_remoteNames)
        AllowRemoteNames(true);
}

ToolPlugin::~ToolPlugin()
{
    qCDebug(lcTool()).noquote() << logPrefix() << "destructing plugin..";
}

bool ToolPlugin::Load(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(lcTool()).noquote() << logPrefix()
                                << QStringLiteral("loading plugin instance <%1>").arg(LogSafeText(instance));
    getJorvCloud()->DirectMessage(childThreadMessage(id));
    return PluginInterface::Load(id, instance, arguments);
}

bool ToolPlugin::Unload(UNIQUID id)
{
    QString instance;
    {
        // The name is copied under the lock, so the window is not touched once the lock is
        // released. An instance without a window counts as unloaded.
        QMutexLocker lock(&m_mutex);
        ToolWindow *window = m_windows.value(id);
        if (!window)
            return true;
        instance = window->instanceName();
    }
    qCDebug(lcTool()).noquote() << logPrefix()
                                << QStringLiteral("unloading plugin instance <%1>").arg(LogSafeText(instance));
    return true;
}

bool ToolPlugin::MainThreadLoad(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(lcTool()).noquote() << logPrefix()
                                << QStringLiteral("loading main thread of GUI plugin instance <%2>").arg(LogSafeText(instance));
    CloudInstance *cloud = getJorvCloud();
    cloud->DirectMessage(mainThreadMessage(id));

    // The lock is held to the end, so a notice finds the window either not registered or fully
    // connected. createWindow() runs under it and must not call a method that locks it again:
    // QMutex is not recursive by default.
    QMutexLocker lock(&m_mutex);
    if (cloud->getGuiType() == CloudInstance::Gui) {
        if (ToolWindow *window = createWindow(id, instance, arguments)) {
            PlaceInstanceWindow(window, this, id, instance, arguments);
            connect(this, &ToolPlugin::signal_UserNewPublication, window, &ToolWindow::UserNewPublicationSlot);
            if (m_remoteNames) {
                connect(this, &ToolPlugin::signal_UserNewRemotePublication, window,
                        &ToolWindow::slot_UserNewRemotePublication);
            }
            window->show();
            m_windows.insert(id, window);
        }
    }
    return PluginInterface::MainThreadLoad(id, instance, arguments);
}

bool ToolPlugin::MainThreadUnload(UNIQUID id)
{
    QMutexLocker lock(&m_mutex);
    ToolWindow *window = m_windows.value(id);
    // The guarded pointer is also null when the window was destroyed earlier; its map entry still
    // has to go.
    if (!window) {
        m_windows.remove(id);
        return true;
    }
    qCDebug(lcTool()).noquote() << logPrefix()
                                << QStringLiteral("unloading main thread of GUI plugin instance <%1>")
                                       .arg(LogSafeText(window->instanceName()));
    // Disconnecting first keeps new notices from a window that is being taken down. The window
    // pointer is not used after RemoveInstanceWindow().
    disconnect(this, nullptr, window, nullptr);
    RemoveInstanceWindow(window, this, id, window->instanceName());
    m_windows.remove(id);
    return true;
}

// Entries whose window is gone do not count. Id -1 needs one live window, whichever it is; id 7
// needs the window of instance 7 itself.
bool ToolPlugin::forwards(UNIQUID id) const
{
    bool any = false;
    for (const QPointer<ToolWindow> &window : m_windows)
        any = any || window;
    return any && (id == -1 || m_windows.value(id));
}

void ToolPlugin::UserNewPublication(UNIQUID id, QString name, PLUGINID pluginId, JORVID entryId,
                                    UserDataProperty property, bool status)
{
    {
        // Only the test needs the lock. The data request runs without it and so does not hold up a
        // window's load or unload in the main thread.
        QMutexLocker lock(&m_mutex);
        if (!forwards(id))
            return;
    }
    // A shape from another plug-in: its product may not fit an int.
    const qint64 count = qBound<qint64>(0, qint64(property.columns) * property.rows, std::numeric_limits<int>::max());
    JorvVArray values;
    // The product is formed in 64 bits and then bounded: 50000 x 50000 = 2500000000 is cut to
    // 2147483647, and a negative product becomes 0.
    getJorvCloud()->RequestData(values, name, 0, int(count));
    emit signal_UserNewPublication(id, name, pluginId, entryId, property, values, status);
}

void ToolPlugin::UserRemotePublication(UNIQUID id, QString src, QString name, UserDataProperty property, bool status)
{
    if (!m_remoteNames)
        return;
    QMutexLocker lock(&m_mutex);
    if (forwards(id))
        emit signal_UserNewRemotePublication(id, src, name, property, status);
}

} // namespace jvl
