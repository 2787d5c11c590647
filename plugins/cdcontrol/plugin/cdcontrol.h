#ifndef CDCONTROL_CDCONTROL_H
#define CDCONTROL_CDCONTROL_H

#include <jorvcore/plugininterface.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QPair>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace cdcontrol {

class CdControlInstance;

// The CD control plug-in: one root object per loaded file, serving every CD control
// instance the host loads from it. An instance whose arguments hold "--mt" runs in a
// thread of its own, which also creates and destroys it, so that its tags and timers
// live where its slots run.
class CdControl : public jvl::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.CdControl/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    CdControl();
    ~CdControl() override;

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instance, QStringList arguments) override;
    bool Unload(UNIQUID id) override;

private:
    QMutex m_instanceMutex;
    // instance id -> (own thread or null, instance); written in the plug-in thread only
    QMap<UNIQUID, QPair<QThread *, CdControlInstance *>> m_instances;
};

} // namespace cdcontrol

#endif // CDCONTROL_CDCONTROL_H
