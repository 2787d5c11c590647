#ifndef JORV_PLUGINLOADER_H
#define JORV_PLUGINLOADER_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/jorv3core_global.h>

#include <QtCore/QPluginLoader>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {

class PluginInterface;

// Loads one plug-in instance: a plug-in file, an instance id (the prefix handed to the
// plug-in) and its arguments. Each loader draws a fresh UNIQUID from the cloud when it is
// constructed (1, 2, ... per process, never reused), starts its instance with Begin on the
// file's root object and ends it with End; the root object, shared by every loader of the
// file, is deleted after its last instance has ended. The library stays loaded.
//
// The file is found by ResolveFileName: a plug-in list may name a plug-in by its bare name
// ("jorv3cdcontrol") or by a path.
// Used from the host's thread; LoadRun and Unload block it while Begin and End wait for
// the plug-in thread. LoadRun starts the instance once and Unload ends it once; further
// calls are ignored.
class JORV3CORE_EXPORT PluginLoader : public QPluginLoader
{
    Q_OBJECT

public:
    PluginLoader(QString instanceId, QString fileName, QStringList arguments, QObject *parent = nullptr);
    // Neither ends the instance nor unloads the library: call Unload first.
    ~PluginLoader() override;

    // Loads the file and begins the instance. Does nothing if the file cannot be loaded
    // or its root object is not a PluginInterface (errorString() tells why).
    virtual void LoadRun();
    // Ends the instance; deletes the root object when it was the last one.
    virtual void Unload();

    // The plug-in file a name stands for, as an absolute path: the name itself when it is a
    // file (absolute, or against the working folder); else the name looked up in Qt's
    // library paths and the plug-in folder beside the program's folder (../plugins), as
    // given, with a "lib" before its file name and/or the platform's library suffix after
    // it. Empty when nothing is found. Every host finds its plug-ins through this.
    static QString ResolveFileName(const QString &fileName);
    // Unload, then delete.
    static void DeleteLoader(PluginLoader *loader);
    // Complete base name (no directory, no last suffix) with a leading "jorv3" removed,
    // case-sensitive: C:/x/jorv3multipeer.dll gives "multipeer", C:/x/MultiPeer.dll
    // "MultiPeer". Both "/" and "\" separate directories.
    static QString PluginNameFromFilename(const QString &path);

    QStringList GetArguments() const;
    QString GetFileName() const;     // as given to the constructor
    QString GetInstanceID() const;
    UNIQUID GetUniqueID() const;

    // The root object, loading the library and creating it if needed, or null. Does not
    // begin an instance.
    PluginInterface *pluginInterface();

private:
    QString m_fileName;
    QString m_instanceId;
    QStringList m_arguments;
    UNIQUID m_uniqueId;
    bool m_begun = false;
};

} // namespace jvl

#endif // JORV_PLUGINLOADER_H
