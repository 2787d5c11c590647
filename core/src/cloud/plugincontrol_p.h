#ifndef JORV_PLUGINCONTROL_P_H
#define JORV_PLUGINCONTROL_P_H

// Not a public header.

#include <jorvcore/base/installed_p.h>
#include <jorvcore/base/jorvids.h>

QT_BEGIN_NAMESPACE
class QString;
class QStringList;
class QThread;
QT_END_NAMESPACE

namespace jvl {

class PluginInterface;

namespace Internal {

// How the cloud runs the one plug-in it owns, its peer plug-in, which it knows only by
// pointer: the plug-in base, a folder above the cloud, implements it and installs it
// when the library is loaded.
class PluginControl : public Installed<PluginControl>
{
public:
    virtual void Begin(PluginInterface *plugin, UNIQUID id, const QString &prefix,
                       const QStringList &parameters) = 0;
    virtual void End(PluginInterface *plugin, UNIQUID id) = 0;
    // The plug-in is its own thread object (stopped and deleted as that).
    virtual QThread *Thread(PluginInterface *plugin) = 0;

protected:
    ~PluginControl() = default;
};

} // namespace Internal
} // namespace jvl

#endif // JORV_PLUGINCONTROL_P_H
