/*
 * Connects the browser window to the plug-in framework by creating one FrontEndWidget for each
 * createWindow call and supplying the description and the thread messages.
 */
#include "frontend.h"

#include "frontendwidget.h"

#include <jorvtoolframe/toollogging.h>

JORV_TOOL_LOGGING("frontend")

namespace jvl {

FrontEnd::FrontEnd() : ToolPlugin("frontend", true)
{
}

const QString FrontEnd::RequestLocalPluginDesc()
{
    return tr("General FrontEnd Browser");
}

ToolWindow *FrontEnd::createWindow(UNIQUID id, const QString &instance, const QStringList &arguments)
{
    // Made without a parent widget; the plug-in is passed separately.
    return new FrontEndWidget(id, instance, arguments, this, nullptr);
}

QString FrontEnd::childThreadMessage(UNIQUID id)
{
    return tr("FrontEnd child thread %1").arg(id);
}

QString FrontEnd::mainThreadMessage(UNIQUID id)
{
    return tr("FrontEnd Main Thread %1").arg(id);
}

} // namespace jvl
