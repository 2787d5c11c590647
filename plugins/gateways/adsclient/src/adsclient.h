#ifndef JORV_ADSCLIENT_ADSCLIENT_H
#define JORV_ADSCLIENT_ADSCLIENT_H

#include <jorvlib/driverplugin.h>

namespace jvl {

// jorv3ads-client: the symbols of Beckhoff TwinCAT PLCs, followed through the ADS router, as
// tags (see AdsClientInstance).
class AdsClient : public DriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.AdsClient/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    AdsClient();

    const QString RequestLocalPluginDesc() override;

protected:
    DriverInstance *CreateInstance(const QString &name, const QStringList &arguments) override;
};

} // namespace jvl

#endif // JORV_ADSCLIENT_ADSCLIENT_H
