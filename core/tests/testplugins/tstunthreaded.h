#ifndef JORV_TST_TSTUNTHREADED_H
#define JORV_TST_TSTUNTHREADED_H

#include "probeplugin.h"

// Probe plug-in without a thread of its own, built as jorv3tstunthreaded; it declares the
// process-type interface id.
class TstUnthreaded : public ProbePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterfaceProcess.TstUnthreaded/3.1")

public:
    TstUnthreaded() : ProbePlugin(false) {}
    ~TstUnthreaded() override = default;
};

#endif // JORV_TST_TSTUNTHREADED_H
