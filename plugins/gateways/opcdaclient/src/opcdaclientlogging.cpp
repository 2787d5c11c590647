/*
 * Defines the logging category that the plug-in's log lines name.
 */
#include "opcdaclientlogging.h"

Q_LOGGING_CATEGORY(lcOpcDaClient, "jorv.plugin.opcdaclient")
