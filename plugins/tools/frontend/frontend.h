#ifndef JORV_FRONTEND_H
#define JORV_FRONTEND_H

#include <jorvtoolframe/toolplugin.h>

namespace jvl {

// The tag browser plug-in: one FrontEndWidget per instance, which hears of the local names
// and of the names peers offer.
class FrontEnd : public ToolPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.FrontEnd/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    FrontEnd();

    const QString RequestLocalPluginDesc() override;

protected:
    ToolWindow *createWindow(UNIQUID id, const QString &instance, const QStringList &arguments) override;
    QString childThreadMessage(UNIQUID id) override;
    QString mainThreadMessage(UNIQUID id) override;
};

} // namespace jvl

#endif // JORV_FRONTEND_H
