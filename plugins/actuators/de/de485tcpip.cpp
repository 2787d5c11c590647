#include "de485tcpip.h"

#include "de485instance.h"

#include <jorvcore/base/logtext.h>

namespace jvl {

using de485::DE485TcpIpInstance;
using de485::lcDE485;

DE485TcpIp::DE485TcpIp() : DriverPlugin("de485tcpip:", &lcDE485)
{
    qCDebug(lcDE485).noquote() << "de485tcpip:" << "constructing plugin..";
}

DE485TcpIp::~DE485TcpIp()
{
    qCDebug(lcDE485).noquote() << "de485tcpip:" << "destructing plugin..";
}

const QString DE485TcpIp::RequestLocalPluginDesc()
{
    return tr("DE Dilution + Slice Lip TCPIP/Comm");
}

bool DE485TcpIp::Load(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(lcDE485).noquote() << "de485tcpip:" << QStringLiteral("loading plugin instance <%1>").arg(LogSafeText(instance));
    // The instance runs in the plug-in's thread, whatever the arguments say.
    arguments.removeAll(QStringLiteral("--mt"));
    return DriverPlugin::Load(id, instance, arguments);
}

DriverInstance *DE485TcpIp::CreateInstance(const QString &name, const QStringList &arguments)
{
    return new DE485TcpIpInstance(this, name, arguments);
}

} // namespace jvl
