#include "daemonloader.h"

#include "hostlog.h"
#include "hostsignals.h"

#include <jorvcore/base/stoptogether.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/setupconfiguration.h>

#include <QtCore/QDebug>
#include <QtCore/QSettings>

namespace jvl {

DaemonLoader::DaemonLoader(const QString &pluginListName, QObject *parent) : QObject(parent)
{
    CloudInstance *cloud = PropagateCloudInstance(this);
    cloud->setGuiType(CloudInstance::NoGui); // GUI plug-ins create no widgets
    UCON::MultiPeer::InstallAsPeerPlugin(cloud);

    {
        QSettings ini(GetConfigureAppIni(), QSettings::IniFormat);
        ReadIniAsUtf8(ini);
        const QString storage = ini.value(QStringLiteral("storagepath"), QStringLiteral("null")).toString();
        if (!storage.isEmpty() && !storage.toLower().startsWith(QLatin1String("null")))
            cloud->SetStorageLocation(storage);
    }

    SetupConfiguration list(pluginListName);
    const QList<PluginA> entries = list.pluginList();
    for (const PluginA &entry : entries) {
        // Loading runs before the event loop: a stop signal must end it here, not after.
        if (HostSignalWatcher::stopRequested()) {
            qCWarning(lcHost) << "jorv3:"
                              << QStringLiteral("stop signal received while loading; %1 of %2 plug-ins "
                                                "of the list loaded, the rest skipped")
                                     .arg(m_loaders.size()).arg(entries.size());
            break;
        }
        auto *loader = new PluginLoader(entry.instance, entry.name, entry.arguments, this);
        loader->LoadRun();
        if (!loader->pluginInterface()) {
            // A list entry that cannot be started is bad configuration: say so once.
            const QString reason = loader->isLoaded()
                                       ? QStringLiteral("not a plug-in of this system")
                                       : loader->errorString();
            qCWarning(lcHost) << "jorv3:"
                              << QStringLiteral("plug-in '%1' of instance '%2' not loaded: %3")
                                     .arg(entry.name, entry.instance, reason);
        }
        m_loaders.append(loader);
    }
}

namespace {

// Plug-ins that act on the tags of others: they stop before the drivers they watch, so that
// the drivers going away reads as no link failure in their alarm logs.
bool StopsFirst(const PluginLoader *loader)
{
    return PluginLoader::PluginNameFromFilename(loader->GetFileName()) == QLatin1String("cdcontrol");
}

} // namespace

DaemonLoader::~DaemonLoader()
{
    // The groups are taken before any loader is deleted.
    QList<PluginLoader *> groups[2];
    for (auto it = m_loaders.crbegin(); it != m_loaders.crend(); ++it)
        groups[StopsFirst(*it) ? 0 : 1].append(*it);
    m_loaders.clear();
    // Group by group, newest first; the instances of a group end side by side, and every
    // one of them, its database closed, has stopped before the next group begins.
    for (const QList<PluginLoader *> &group : groups) {
        StopTogether together;
        for (PluginLoader *loader : group) {
            loader->Unload();
            delete loader;
        }
    }
}

} // namespace jvl
