#ifndef JORV_STANDLOADER_H
#define JORV_STANDLOADER_H

#include <jorvcore/base/jorvids.h>
#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

namespace jvl {

class PluginLoader;

// A complete host in one constructor call, for a process without a host program. The
// constructor creates a Qt core application, reads its settings file, prepares the cloud for
// a process without GUI (not the holder of the alarm and message histories, peer connections
// enabled), installs a retained-value store, loads every entry of one plug-in list, connects
// to the peer hosts of its settings and runs the event loop until the application exits.
// Then it ends every instance it started, newest first, and deletes the cloud and the
// application before it returns.
//
// Settings file: <storage>/opcserver.ini, the storage directory resolved under the
// application name "opcserver"; keys without group:
//   pathOf  the configuration path of the loader (host ini file, plug-in list, retained
//           values); default "C:/jorv/OPC"
//   peers   peer destinations address:port; one with "NULL" in its address is skipped
//
// Runs in the thread that constructs it, which becomes the application's thread.
class JORV3LIB_EXPORT StandLoader
{
public:
    // text is not used. group names the plug-in list. parent becomes the parent of the cloud
    // and of every plug-in loader.
    StandLoader(int argc, char **argv, char *text, QString group, QObject *parent = nullptr);
    ~StandLoader();

    // Starts an instance of a readable plug-in file and files its loader; a file that cannot
    // be read, or that is not a plug-in of this system, is skipped. Every entry starts an
    // instance of its own, also the second entry of one file. A relative name is taken from
    // the program's directory, as plug-in lists store it.
    void loadFile(QString instance, QString file, QStringList arguments);
    // The filed loaders, in UNIQUID order. They are not owned: they stay with the parent.
    QList<PluginLoader *> values() const;

private:
    void GetSettings();
    void connectPeers();
    void unloadAll();

    QObject *parent;
    QMap<UNIQUID, PluginLoader *> loaders;
    QStringList peers;
    QString storagePath;
    QHash<QString, UNIQUID> peerConnections;
};

} // namespace jvl

#endif // JORV_STANDLOADER_H
