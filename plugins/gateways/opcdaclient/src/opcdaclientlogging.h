#ifndef OPCDACLIENT_OPCDACLIENTLOGGING_H
#define OPCDACLIENT_OPCDACLIENTLOGGING_H

#include <QtCore/QLoggingCategory>

// The OPC DA client's logging category, "jorv.plugin.opcdaclient": the plug-in's lines, its
// server link's and group's, and the instance's (given to its driver-kit base).
Q_DECLARE_LOGGING_CATEGORY(lcOpcDaClient)

#endif
