#ifndef JORV_TOOLLOGGING_H
#define JORV_TOOLLOGGING_H

#include <QtCore/QLoggingCategory>

namespace jvl {

// The category of the tool plug-in the tool frame is built into, "jorv.tools.<name>"; each
// tool plug-in names it once with JORV_TOOL_LOGGING. Every level is on by default;
// QT_LOGGING_RULES switches it.
const QLoggingCategory &lcTool();

} // namespace jvl

#define JORV_TOOL_LOGGING(name)                                                                    \
    const QLoggingCategory &jvl::lcTool()                                                          \
    {                                                                                              \
        static const QLoggingCategory category("jorv.tools." name);                               \
        return category;                                                                           \
    }

#endif // JORV_TOOLLOGGING_H
