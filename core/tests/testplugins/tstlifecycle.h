/*
 * Makes ProbePlugin loadable through Qt's plug-in metadata and fixes its constructor argument to
 * true, the threaded model.
 */
#ifndef JORV_TST_TSTLIFECYCLE_H
#define JORV_TST_TSTLIFECYCLE_H

#include "probeplugin.h"

// Threaded probe plug-in, built as jorv3tstlifecycle.
class TstLifecycle : public ProbePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.TstLifecycle/3.1")

public:
    TstLifecycle() : ProbePlugin(true) {}
    ~TstLifecycle() override = default;
};

#endif // JORV_TST_TSTLIFECYCLE_H
