#ifndef JORV_TST_TSTDBTAGS_H
#define JORV_TST_TSTDBTAGS_H

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QList>
#include <QtCore/QMap>

namespace jvl {
class BridgePublication;
namespace vtype3 {
class JorvDBThread3;
}
}

// A plug-in whose instances build their tags the way the drivers do: an instance database
// in the storage location and one bridge publication per tag.
//   <prefix>.Setup.Gain     1 double, autotracked (restored at start, every change stored)
//   <prefix>.Setup.Profile  8 doubles 0..7, autotracked
//   <prefix>.Status.Count   1 int, not tracked: starts at 0 every time
//   <prefix>.Link.Input     4 doubles, autotracked; follows what its record names
class TstDbTags : public jvl::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.TstDbTags/3.1")

public:
    TstDbTags() : jvl::PluginInterface(true) {}
    ~TstDbTags() override;

    const QString RequestLocalPluginDesc() override;
    bool Load(UNIQUID id, QString prefix, QStringList parameters) override;
    bool Unload(UNIQUID id) override;

private:
    struct Instance
    {
        jvl::vtype3::JorvDBThread3 *db = nullptr;  // owned, deleted after the tags
        QList<jvl::BridgePublication *> tags;     // owned
    };

    QMap<UNIQUID, Instance> m_instances;  // plug-in thread only
};

#endif // JORV_TST_TSTDBTAGS_H
