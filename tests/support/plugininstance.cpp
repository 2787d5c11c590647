#include "plugininstance.h"

#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvlib/driverplugin.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace jvl {
namespace test {

PluginInstance::PluginInstance(const QString &pluginFile, const QString &instance, const QStringList &arguments)
    : m_loader(std::make_unique<PluginLoader>(instance, pluginFile, arguments)), m_arguments(arguments)
{
    m_loader->LoadRun();
}

PluginInstance::~PluginInstance()
{
    unload();
}

bool PluginInstance::isLoaded() const
{
    return m_loader->isLoaded() && m_loader->pluginInterface();
}

QString PluginInstance::errorString() const
{
    return m_loader->errorString();
}

UNIQUID PluginInstance::id() const
{
    return m_loader->GetUniqueID();
}

QString PluginInstance::pluginFile() const
{
    return m_loader->GetFileName();
}

PluginInterface *PluginInstance::plugin() const
{
    return m_unloaded ? nullptr : m_loader->pluginInterface();
}

void PluginInstance::waitForThread() const
{
    // Load is queued to the plug-in's thread after Begin: the next call queued there runs
    // once the instance has started. A root living in this thread has nothing to wait for.
    PluginInterface *root = plugin();
    if (root && root->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(root, [] {}, Qt::BlockingQueuedConnection);
    // A driver's instance with a thread of its own is built there after Load returned: the
    // root hands it out once it is.
    if (auto *driver = qobject_cast<DriverPlugin *>(root))
        driver->Instance(id());
}

void PluginInstance::settle() const
{
    waitForThread();
    QCoreApplication::sendPostedEvents();
}

void PluginInstance::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_loader->Unload();
}

} // namespace test
} // namespace jvl
