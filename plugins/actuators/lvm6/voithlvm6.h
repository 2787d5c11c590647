#ifndef JVL_VOITHLVM6_H
#define JVL_VOITHLVM6_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// Root object of jorv3voithlvm6: one voithlvm6::VoithLVM6Instance per loaded instance, on
// the kit's plug-in root (instance map, checked names, an instance reloaded under its id
// unloaded first). The instance is named "<name>.<prefix word>" ("LVM6A.VoithLVM6"); the
// parameter "<that name>.Link.Threaded=<true>" gives it a thread of its own.
class VoithLVM6 : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.VoithLVM6/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    VoithLVM6();

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString instance, QStringList arguments) override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JVL_VOITHLVM6_H
