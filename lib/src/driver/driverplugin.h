#ifndef JORV_DRIVERPLUGIN_H
#define JORV_DRIVERPLUGIN_H

#include <jorvlib/driverinstance.h>

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>

namespace jvl {

namespace Internal {
class InstanceThread;
} // namespace Internal

// The root object of a driver plug-in: serves every instance the host loads from the
// file. A driver's root derives from it, keeps its Q_PLUGIN_METADATA and description, and
// creates its instance class in CreateInstance.
//
// Load refuses an instance name that could reach outside the storage folder (it names the
// instance database) and an instance whose start was refused (DriverInstance::StartRefusal:
// "*** plugin instance <name> not started: <reason> ***", the instance deleted; with a thread
// of its own that the host does not wait for, the thread then runs no instance), unloads an
// instance already loaded under the id first, and, when an
// argument holds "--mt", gives the instance a thread of its own that creates, runs and
// destroys it, so that its tags and timers live where its slots run. Without it the
// instance lives in the plug-in's thread. The instance map is guarded by one mutex.
//
// Instances with threads of their own come up together: in the plug-in's thread, where
// the host's Begin queues it without waiting for it, Load posts the instance's creation
// to its thread and returns, so the instances a host begins one after another are built
// at the same time. Called from any other thread, Load returns once the instance is built.
// Instance, Unload and the destructor wait for a creation still running. A thread that
// cannot be started is logged and the instance lives in the plug-in's thread. A creation
// calls CreateInstance: a derived root is not deleted while one may still run (the host's
// End unloads every instance first).
//
// Unload deletes the instance in its thread, lets that thread handle what the deletion
// posted to it, ends the thread and waits for it: the instance's tags are gone and its
// database closed when it returns. An instance still loaded when the root is deleted is
// left alone: the host's loader deletes a root once all are unloaded, and otherwise the
// root goes at process exit, when what a stop needs may be gone.
class JORV3LIB_EXPORT DriverPlugin : public PluginInterface
{
    Q_OBJECT

public:
    ~DriverPlugin() override;

    bool Load(UNIQUID id, QString instance, QStringList arguments) override;
    bool Unload(UNIQUID id) override;

    // The instance loaded under the id (built), or null. Not from an instance's own thread
    // while it is being built (the map stays locked meanwhile).
    DriverInstance *Instance(UNIQUID id);

protected:
    // logPrefix: the text that starts every line of the root ("cdcontrol:"), static.
    DriverPlugin(const char *logPrefix, LogCategory category);

    // The driver's instance for the name and arguments, created in the thread it will live
    // in. Instances with threads of their own are created at the same time: it must not
    // touch the root's state unguarded.
    virtual DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) = 0;

private:
    struct Loaded
    {
        Internal::InstanceThread *thread = nullptr;  // own thread (owned), or null
        DriverInstance *instance = nullptr;          // without own thread
    };

    static DriverInstance *Built(const Loaded &loaded);
    // The created instance, or null (deleted, one warning line with the reason) when it
    // refused to start.
    DriverInstance *Started(DriverInstance *instance) const;
    void UnloadLocked(UNIQUID id);

    const char *m_logPrefix;
    LogCategory m_category;
    QMutex m_instanceMutex;
    QMap<UNIQUID, Loaded> m_instances;  // owned
};

} // namespace jvl

#endif // JORV_DRIVERPLUGIN_H
