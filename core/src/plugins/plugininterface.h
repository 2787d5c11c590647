#ifndef JORV_PLUGININTERFACE_H
#define JORV_PLUGININTERFACE_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/remotesper.h>
#include <jorvcore/base/sper.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/jorv3core_global.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QtPlugin>

namespace jvl {
class PluginInterface;
}

// Every root object answers a Qt interface cast to this id. Each plug-in file declares
// "JorvPlugin.PluginInterface.<RootClass>/3.1" (a process-type plug-in
// "JorvPlugin.PluginInterfaceProcess.<RootClass>/3.1") in its Q_PLUGIN_METADATA.
#define JorvPluginInterface_iid "JorvPlugin.PluginInterface/1.0"
Q_DECLARE_INTERFACE(jvl::PluginInterface, JorvPluginInterface_iid)

namespace jvl {

class CloudInstance;
class Publication;
class Subscription;
class PluginInterfacePrivate;

// Base of every plug-in's root object. One root object serves every instance of its
// plug-in file; the loader (PluginLoader) hands each instance a fresh UNIQUID and calls
// Begin, and End when it is unloaded.
//
// Threads: in the threaded model (every plug-in of the system) the root object lives in
// its own thread, which runs an event loop from construction until the last End. The
// caller of Begin/End (the host's main thread) runs MainThreadLoad/MainThreadUnload;
// the plug-in thread runs PreLoad, Load, TUnload, Unload, the name replay and the live
// name notices, one after another for all instances.
//
// Order: MainThreadLoad (caller), PreLoad (plug-in thread; Begin waits without a
// time-out), Load and the name replay (queued; Begin does not wait). At the end
// MainThreadUnload (caller), TUnload -> Unload (plug-in thread; End waits), the thread
// stops after the last instance, and the ending instance's remaining tags are taken out
// of the cloud. Begin and End must not be called from the plug-in's own thread, and
// code in TUnload/Unload must not call getNumberOfInstances (End holds that lock).
//
// Ownership: publications and subscriptions created with this plug-in as owner file
// themselves here (AddObject/RemoveObject). Each belongs to the instance whose life-cycle
// step created it; objects created outside any step belong to the root object and are
// swept only when its last instance ends.
class JORV3CORE_EXPORT PluginInterface : public QThread
{
    Q_OBJECT
    Q_INTERFACES(jvl::PluginInterface)

public:
    explicit PluginInterface(bool threadedModel = true, QObject *parent = nullptr);
    ~PluginInterface() override;

    // Life-cycle hooks. The results are never examined: a plug-in reports its failures
    // through its log lines and its alarm or status tags.
    virtual const QString RequestLocalPluginDesc();
    virtual bool PreLoad(UNIQUID id, QString prefix, QStringList parameters);
    virtual bool Load(UNIQUID id, QString prefix, QStringList parameters);
    virtual bool Unload(UNIQUID id);
    // PreLoad followed by the name replay; not called by Begin or End.
    virtual bool TLoad(UNIQUID id, QString prefix, QStringList parameters);
    // Calls Unload.
    virtual bool TUnload(UNIQUID id);
    virtual bool MainThreadLoad(UNIQUID id, QString prefix, QStringList parameters);
    virtual bool MainThreadUnload(UNIQUID id);

    virtual void SetLocalPluginFileName(QString fileName);
    virtual const QString GetLocalPluginFileName();
    // Complete base name of the file with a leading "jorv3" (case-sensitive) removed:
    // /opt/jorv3/plugins/jorv3cdcontrol.so gives "cdcontrol".
    virtual const QString GetLocalPluginName();
    virtual PLUGINID GetLocalPluginId();   // always -1
    // An override must return the constructor's flag.
    virtual bool ThreadedModel();

    // Name hooks. The replay after Load passes the instance's id and status true; live
    // notices pass the id -1. Called in the plug-in thread (threaded model).
    virtual void UserRemotePublication(UNIQUID id, QString peer, QString name, UserDataProperty property,
                                       bool status);
    virtual void UserNewPublication(UNIQUID id, QString name, PLUGINID pluginId, JORVID entryId,
                                    UserDataProperty property, bool status);
    virtual void getRemotePublicationNameInfo(QList<RemoteSper> &list);
    virtual void getAllPublicationNameInfo(QList<Sper> &list);

    // Starts one instance; returns once MainThreadLoad and PreLoad have run.
    void Begin(UNIQUID id, QString prefix, QStringList parameters);
    // Ends one begun instance; returns once MainThreadUnload and TUnload have run, after
    // stopping the plug-in thread when it was the last. An id that is not running is
    // refused with a log line.
    void End(UNIQUID id);

    // Each call with true adds one connection to the cloud's name signal (call it once,
    // in the constructor or PreLoad); false removes them all. Any thread.
    void AllowLocalNames(bool allow);
    void AllowRemoteNames(bool allow);
    // For peer plug-ins: files or drops a remote name in the cloud, then emits
    // NotifyRemoteValidityPluginsSignal.
    void RemotePublicationName(QString peer, QString name, UserDataProperty property, bool status);

    // Called by the constructors and destructors of publications and subscriptions.
    void AddObject(Publication *publication);
    void AddObject(Subscription *subscription);
    void RemoveObject(Publication *publication);
    void RemoveObject(Subscription *subscription);

    // Asks a host to unload the instance: emits slot_PluginDesiresUnloading only.
    void UnloadThisPlugin(UNIQUID id);

    CloudInstance *getJorvCloud();
    int getNumberOfInstances();

signals:
    // A signal despite its name: a host connects it and unloads that instance.
    void slot_PluginDesiresUnloading(UNIQUID instanceId);
    void NotifyRemoteValidityPluginsSignal(QString ip_port, QString Name, UserDataProperty property, bool status);

    void signal_begin(UNIQUID UniqueID, QString Prefix, QStringList Parameters);
    void signal_beginPost(UNIQUID UniqueID, QString Prefix, QStringList Parameters);
    void signal_end(UNIQUID UniqueID);

protected:
    // Runs the thread's event loop.
    void run() override;

private slots:
    void slot_begin(UNIQUID UniqueID, QString Prefix, QStringList Parameters);
    void slot_beginPost(UNIQUID UniqueID, QString Prefix, QStringList Parameters);
    void slot_end(UNIQUID UniqueID);
    void slot_NotifyRemoteValidityPlugins(QString ip_port, QString Name, UserDataProperty property, bool status);
    void slot_NotifyLocalValidityPlugins(QString Name, PLUGINID pluginId, JORVID entryId,
                                         UserDataProperty property, bool status);

private:
    void replayNames(UNIQUID id, bool localNames, bool remoteNames);
    void stopThread();
    void ensureThreadRunning();
    void sweepObjects(UNIQUID id, bool lastInstance);
    bool calledFromOwnThread(const char *operation, UNIQUID id);
    QString logPrefix();

    PluginInterfacePrivate *d;
};

} // namespace jvl

#endif // JORV_PLUGININTERFACE_H
