#ifndef JORV_GLOBALP_H
#define JORV_GLOBALP_H

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QPointer>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace jvl {

class UserSpur;

namespace vtype3 {
class JorvDBThread3;
}

// The test publisher, for developers: each instance publishes test tags of many shapes and
// types (UserSpur), in the tag test mode or, when its stored OpcTestOn is true, as the OPC
// tester. All instances share one database, the file of the first instance loaded
// (<storage>/<instance>.global.db, or the path of an argument "--database=<path>"). The
// argument "--gui" gives an instance an empty window of its own in a host with a window.
class GlobalP : public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.GlobalP/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    GlobalP();
    ~GlobalP() override;

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instanceId, QStringList arguments) override;
    bool Unload(UNIQUID id) override;
    bool MainThreadLoad(UNIQUID id, QString instanceId, QStringList arguments) override;
    bool MainThreadUnload(UNIQUID id) override;

    // The database every instance's tags use; null before the first Load.
    virtual vtype3::JorvDBThread3 *GetDatabaseThread();

private:
    QString head(UNIQUID id);

    QMap<UNIQUID, QPointer<QWidget>> m_windows;  // host main thread
    QMap<UNIQUID, UserSpur *> m_workers;         // plug-in thread
    vtype3::JorvDBThread3 *m_database = nullptr;
    int m_instances = 0;
    QMutex m_pathLock;
    QString m_databasePath;  // the last MainThreadLoad's; the Load that opens the database reads it
};

} // namespace jvl

#endif // JORV_GLOBALP_H
