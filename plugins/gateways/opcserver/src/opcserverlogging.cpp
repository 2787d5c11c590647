/*
 * Defines the one logging category the plug-in's messages go through.
 */
#include "opcserverlogging.h"

Q_LOGGING_CATEGORY(lcOpcServer, "jorv.plugin.opcserver")
