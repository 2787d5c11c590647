/*
 * Hosts plug-ins in a process without a main program, doing all its work inside the constructor.
 * Settings come first, since they give the storage path and the peers, then the cloud and its
 * store, the plug-ins and the peer connections. After the event loop the same things are taken
 * down in an order that keeps what is still referred to alive.
 */
#include "standloader.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/cloud/persistencesettingretention.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/historicpublication.h>
#include <jorvlib/setupconfiguration.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

namespace jvl {

namespace {

const QString kSettingsApp = QStringLiteral("opcserver");
const QString kPathOf = QStringLiteral("pathOf");
const QString kPathOfDefault = QStringLiteral("C:/jorv/OPC");
const QString kPeers = QStringLiteral("peers");

} // namespace

StandLoader::StandLoader(int argc, char **argv, char * /*text*/, QString group, QObject *parent)
    : parent(parent)
{
    // Must exist before loadFile, which asks it for the program's directory, and lives until the
    // constructor returns.
    QCoreApplication application(argc, argv);
    GetSettings();

    CloudInstance *cloud = PropagateCloudInstance(parent);
    cloud->setGuiType(CloudInstance::NoGui);
    SetCloudMessageAsPublisher(false, parent);
    // A caller that set up its own peer plug-in (a test's stand-in) keeps it.
    if (!cloud->HasPeerPluginFactory())
        UCON::MultiPeer::InstallAsPeerPlugin(cloud);
    cloud->EnablePeerPossibilities();

    cloud->DirectAlarm(QStringLiteral("Jorv3 OpcServer Main Window System Started"));
    cloud->DirectMessage(QStringLiteral("Jorv3 OpcServer Main Restart"));
    cloud->DirectMessage(QStringLiteral("Jorv3 OpcServer Main Cloud Instance Created"));

    auto *store = new PersistenceSettingRetention(QStringLiteral("OPCServerDbx"), storagePath);
    cloud->SetWarmStorage(store);
    SetConfigurePath(storagePath);

    const SetupConfiguration list(group);
    for (const PluginA &entry : list.pluginList())
        loadFile(entry.instance, entry.name, entry.arguments);
    connectPeers();

    application.exec();

    // The instances still refer to the cloud: they end before it goes.
    unloadAll();
    delete PropagateCloudInstance(parent);
    // Deleted after the cloud, which was given this store as its warm storage.
    delete store;
}

StandLoader::~StandLoader() = default;

void StandLoader::GetSettings()
{
    // Emptied first because the list is also the default of the read below: without the key there
    // are no peers.
    peers.clear();
    const QString application = GetConfigureApp();
    // The ini path is resolved under this name, and the former name is put back once the file has
    // been read.
    SetConfigureApp(kSettingsApp);
    {
        QSettings settings(GetConfigureAppIni(), QSettings::IniFormat);
        ReadIniAsUtf8(settings);
        storagePath = settings.value(kPathOf, kPathOfDefault).toString();
        peers = settings.value(kPeers, peers).toStringList();
    }
    SetConfigureApp(application);
}

void StandLoader::loadFile(QString instance, QString file, QStringList arguments)
{
    const QFileInfo info(QDir(QCoreApplication::applicationDirPath()), file);
    if (!info.exists() || !info.isReadable())
        return;
    auto *loader = new PluginLoader(instance, info.filePath(), arguments, parent);
    loader->LoadRun();
    // Without an interface there is no instance to unload later, so the loader is deleted and not
    // filed.
    if (!loader->pluginInterface()) {
        delete loader;
        return;
    }
    loaders.insert(loader->GetUniqueID(), loader);
}

QList<PluginLoader *> StandLoader::values() const
{
    return loaders.values();
}

void StandLoader::connectPeers()
{
    CloudInstance *cloud = PropagateCloudInstance(parent);
    for (const QString &peer : qAsConst(peers)) {
        const QStringList parts = peer.split(QLatin1Char(':'));
        // "host:4000:x" gives the key "host:4000", while "host" alone has no port and is skipped.
        // The NULL test ignores case.
        if (parts.size() < 2 || parts.at(0).toUpper().contains(QLatin1String("NULL")))
            continue;
        const QString key = parts.at(0) + QLatin1Char(':') + parts.at(1);
        const auto known = peerConnections.find(key);
        // A destination listed twice ends with one connection: the earlier one is removed before
        // the new one is added.
        if (known != peerConnections.end()) {
            cloud->RemovePeerConnectionPoint(known.value());
            peerConnections.erase(known);
        }
        peerConnections.insert(key, cloud->AddPeerConnectionPoint(QStringLiteral("DEST=") + key));
    }
}

void StandLoader::unloadAll()
{
    // Walks the map backwards, from the highest id to the lowest. Entries stay in the map, so the
    // iterator remains valid.
    for (auto it = loaders.end(); it != loaders.begin();) {
        --it;
        it.value()->Unload();
    }
}

} // namespace jvl
