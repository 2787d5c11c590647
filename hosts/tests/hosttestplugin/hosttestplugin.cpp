#include "hosttestplugin.h"

#include <jorvcore/cloudinstance.h>

#include <QtCore/QDebug>

HostTestPlugin::HostTestPlugin() : jvl::PluginInterface(true, nullptr)
{
}

HostTestPlugin::~HostTestPlugin() = default;

const QString HostTestPlugin::RequestLocalPluginDesc()
{
    return QStringLiteral("host test plug-in: logs the life of its instances");
}

bool HostTestPlugin::Load(UNIQUID id, QString prefix, QStringList parameters)
{
    {
        QMutexLocker lock(&m_mutex);
        m_prefixes.insert(id, prefix);
    }
    qDebug() << "hosttest:" << QStringLiteral("load %1 %2").arg(prefix, parameters.join(QLatin1Char(' ')));
    qDebug() << "hosttest:" << QStringLiteral("storage of %1: %2").arg(prefix, getJorvCloud()->GetStorageLocation());
    return jvl::PluginInterface::Load(id, prefix, parameters);
}

bool HostTestPlugin::Unload(UNIQUID id)
{
    QString prefix;
    {
        QMutexLocker lock(&m_mutex);
        prefix = m_prefixes.take(id);
    }
    qDebug() << "hosttest:" << QStringLiteral("unload %1").arg(prefix);
    return jvl::PluginInterface::Unload(id);
}
