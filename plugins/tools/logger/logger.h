#ifndef JORV_LOGGER_H
#define JORV_LOGGER_H

#include <jorvtoolframe/toolplugin.h>

namespace jvl {

// The tag logger plug-in: one LoggerWidget per instance, which hears of the local names only.
class Logger : public ToolPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.Logger/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    Logger();

    const QString RequestLocalPluginDesc() override;

protected:
    ToolWindow *createWindow(UNIQUID id, const QString &instance, const QStringList &arguments) override;
    QString childThreadMessage(UNIQUID id) override;
    QString mainThreadMessage(UNIQUID id) override;
};

} // namespace jvl

#endif // JORV_LOGGER_H
