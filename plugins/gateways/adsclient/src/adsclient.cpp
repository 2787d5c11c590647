/*
 * Provides the ADS driver plugin's description and creates its instances, which receive only a
 * name because the arguments are unused.
 */
#include "adsclient.h"

#include "adsclientinstance.h"

namespace jvl {

AdsClient::AdsClient() : DriverPlugin("ads-client:", &lcAdsClient)
{
}

const QString AdsClient::RequestLocalPluginDesc()
{
    return tr("Beckhoff ADS Communication Client");
}

DriverInstance *AdsClient::CreateInstance(const QString &name, const QStringList &arguments)
{
    Q_UNUSED(arguments)
    return new AdsClientInstance(this, name);
}

} // namespace jvl
