/*
 * Supplies the ToolPlugin base with what is particular to the logger: the tool name, a
 * translatable description, two thread messages built from an id, and a new LoggerWidget for each
 * createWindow call.
 */
#include "logger.h"

#include "loggerwidget.h"

#include <jorvtoolframe/toollogging.h>

JORV_TOOL_LOGGING("logger")

namespace jvl {

Logger::Logger() : ToolPlugin("logger", false)
{
}

const QString Logger::RequestLocalPluginDesc()
{
    return tr("General logger");
}

ToolWindow *Logger::createWindow(UNIQUID id, const QString &instance, const QStringList &arguments)
{
    return new LoggerWidget(id, instance, arguments, this, nullptr);
}

QString Logger::childThreadMessage(UNIQUID id)
{
    return QStringLiteral("Logger Child Thread %1").arg(id);
}

QString Logger::mainThreadMessage(UNIQUID id)
{
    return QStringLiteral("Logger Main Thread %1").arg(id);
}

} // namespace jvl
