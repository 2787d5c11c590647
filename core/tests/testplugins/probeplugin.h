#ifndef JORV_TST_PROBEPLUGIN_H
#define JORV_TST_PROBEPLUGIN_H

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>

namespace jvl {
class Publication;
class Subscription;
}

// A plug-in that reports every life-cycle step and name notice to the test's probe sink.
// Its arguments choose what it does:
//   slowPreLoad / slowUnload  sleep 100 ms in PreLoad / Unload (shows that Begin/End wait)
//   gateLoad                  Load blocks until the test opens the gate (shows it is queued)
//   localNames / remoteNames  AllowLocalNames / AllowRemoteNames in the first load step
//   tags                      Load publishes <prefix>.Tag and subscribes to "Feed"
//   later                     publishes <prefix>.Later from a timer, outside any step
//   keep                      Unload leaves its tags behind (handed to the probe)
class ProbePlugin : public jvl::PluginInterface
{
    Q_OBJECT

public:
    explicit ProbePlugin(bool threaded);
    ~ProbePlugin() override;

    const QString RequestLocalPluginDesc() override;
    bool MainThreadLoad(UNIQUID id, QString prefix, QStringList parameters) override;
    bool PreLoad(UNIQUID id, QString prefix, QStringList parameters) override;
    bool Load(UNIQUID id, QString prefix, QStringList parameters) override;
    bool Unload(UNIQUID id) override;
    bool MainThreadUnload(UNIQUID id) override;
    void UserNewPublication(UNIQUID id, QString name, PLUGINID pluginId, JORVID entryId,
                            UserDataProperty property, bool status) override;
    void UserRemotePublication(UNIQUID id, QString peer, QString name, UserDataProperty property,
                               bool status) override;

private:
    struct Instance
    {
        QStringList parameters;
        QList<QObject *> objects;   // tags created for the instance, owned unless "keep"
    };

    void allowNames(const QStringList &parameters);

    QMutex m_lock;   // guards m_instances; never held across a cloud call
    QMap<UNIQUID, Instance> m_instances;
};

#endif // JORV_TST_PROBEPLUGIN_H
