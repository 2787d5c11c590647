#ifndef JORV_DRIVERPLUGIN_H
#define JORV_DRIVERPLUGIN_H

#include <jorvlib/driverinstance.h>

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace jvl {

// The root object of a driver plug-in: serves every instance the host loads from the
// file. A driver's root derives from it, keeps its Q_PLUGIN_METADATA and description, and
// creates its instance class in CreateInstance.
//
// Load refuses an instance name that could reach outside the storage folder (it names the
// instance database), unloads an instance already loaded under the id first, and, when an
// argument holds "--mt", gives the instance a thread of its own that creates, runs and
// destroys it, so that its tags and timers live where its slots run. Without it the
// instance lives in the plug-in's thread. The instance map is guarded by one mutex.
class JORV3LIB_EXPORT DriverPlugin : public PluginInterface
{
    Q_OBJECT

public:
    ~DriverPlugin() override;

    bool Load(UNIQUID id, QString instance, QStringList arguments) override;
    bool Unload(UNIQUID id) override;

    // The instance loaded under the id, or null.
    DriverInstance *Instance(UNIQUID id);

protected:
    // logPrefix: the text that starts every line of the root ("cdcontrol:"), static.
    DriverPlugin(const char *logPrefix, LogCategory category);

    // The driver's instance for the name and arguments, created in the thread it will live
    // in.
    virtual DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) = 0;

private:
    struct Loaded
    {
        QThread *thread = nullptr;  // own thread, or null
        DriverInstance *instance = nullptr;
    };

    void UnloadLocked(UNIQUID id);

    const char *m_logPrefix;
    LogCategory m_category;
    QMutex m_instanceMutex;
    QMap<UNIQUID, Loaded> m_instances;  // owned
};

} // namespace jvl

#endif // JORV_DRIVERPLUGIN_H
