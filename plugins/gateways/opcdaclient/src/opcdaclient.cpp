#include "opcdaclient.h"

#include "opcconnection.h"
#include "opcdaclientlogging.h"

#include <jorvcore/base/logtext.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QMutexLocker>

namespace opcdaclient {

namespace {
const char Prefix[] = "opcdaclient:";
}

OpcDAClient::OpcDAClient() : jvl::PluginInterface(true, nullptr)
{
    qCDebug(lcOpcDaClient).noquote() << Prefix << "constructing plugin, starting OPC message loop timer..";
    m_pump.start(PumpPeriodMs);
}

OpcDAClient::~OpcDAClient()
{
    qCDebug(lcOpcDaClient).noquote() << Prefix << "destructing plugin, stopping OPC message loop timer..";
    m_pump.stop();
    // Instances are deleted by Unload, in the plug-in thread where they live; the loader
    // unloads every instance it loaded before the root goes.
}

const QString OpcDAClient::RequestLocalPluginDesc()
{
    return tr("Generic OPC-DA Client");
}

bool OpcDAClient::Load(UNIQUID id, QString instanceId, QStringList arguments)
{
    QMutexLocker lock(&PluginLock());
    qCDebug(lcOpcDaClient).noquote() << Prefix << QStringLiteral("loading plugin instance <%1>").arg(jvl::LogSafeText(instanceId));
    if (m_instances.isEmpty()) {
        if (!m_com.acquire()) {
            qCDebug(lcOpcDaClient).noquote() << Prefix << "FAILED to initialize OPC client..";
            return false;
        }
        qCDebug(lcOpcDaClient).noquote() << Prefix << "initialized OPC client..";
        qCDebug(lcOpcDaClient).noquote() << Prefix << "connecting OPC message loop timer with cycle time [ms]:" << PumpPeriodMs;
        connect(&m_pump, &QTimer::timeout, this, &OpcDAClient::OpcMessageLoopTriggered,
                Qt::UniqueConnection);
        qCDebug(lcOpcDaClient).noquote() << Prefix << "initialization of OPC client completed..";
    }
    delete m_instances.take(id);   // a second load of one id replaces its instance
    auto *connection = new VOpcConnection(this, instanceId);
    if (!connection->StartRefusal().isEmpty()) {
        qCWarning(lcOpcDaClient).noquote() << Prefix
                             << QStringLiteral("*** plugin instance <%1> not started: %2 ***")
                                    .arg(jvl::LogSafeText(instanceId), jvl::LogSafeText(connection->StartRefusal()));
        delete connection;
        Unload(id);   // releases the client when no instance is left
        return false;
    }
    m_instances.insert(id, connection);
    return jvl::PluginInterface::Load(id, instanceId, arguments);
}

bool OpcDAClient::Unload(UNIQUID id)
{
    auto it = m_instances.find(id);
    if (it != m_instances.end()) {
        if (it.value()) {
            qCDebug(lcOpcDaClient).noquote() << Prefix << QStringLiteral("unloading plugin instance <%1>").arg(jvl::LogSafeText(it.value()->InstanceName()));
            delete it.value();   // tears the link down
        }
        m_instances.erase(it);
    }
    if (m_instances.isEmpty() && m_com.users() > 0) {
        qCDebug(lcOpcDaClient).noquote() << Prefix << "disconnecting OPC message loop timer..";
        disconnect(&m_pump, &QTimer::timeout, this, &OpcDAClient::OpcMessageLoopTriggered);
        m_com.release();
        qCDebug(lcOpcDaClient).noquote() << Prefix << "stopping of OPC client completed..";
    }
    return true;
}

void OpcDAClient::OpcMessageLoopTriggered()
{
    // The stand-in server posts its callbacks to this thread's event loop; deliver what is
    // queued now, as the Windows message pump would.
    QCoreApplication::sendPostedEvents();
}

} // namespace opcdaclient
