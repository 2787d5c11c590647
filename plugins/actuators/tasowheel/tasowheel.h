#ifndef JVL_TASOWHEEL_H
#define JVL_TASOWHEEL_H

#include <jorvcore/plugininterface.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>

namespace jvl {

class TasoWheelInstance;

// Root object of jorv3tasowheel: one TasoWheelInstance per loaded instance, created in
// Load and deleted in Unload, both in the plug-in's own thread.
class TasoWheel : public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.TasoWheel/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    TasoWheel();
    ~TasoWheel() override;

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString name, QStringList arguments) override;
    bool Unload(UNIQUID id) override;

private:
    QMutex m_instanceMutex;
    QMap<UNIQUID, TasoWheelInstance *> m_instances;  // owned
};

} // namespace jvl

#endif // JVL_TASOWHEEL_H
