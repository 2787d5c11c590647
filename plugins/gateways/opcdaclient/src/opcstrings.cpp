/*
 * Holds the name, log prefix and verbose level of a client instance and turns the value of a
 * host-name tag into a host wrapper. The tag helpers pair up: CreateOpcTag publishes a tag,
 * DeleteOpcTag announces, deletes and clears it. The plug-in lock is one object for the process,
 * built at its first use.
 */
#include "opcstrings.h"

#include "opcdaclientlogging.h"
#include "opcwrappers.h"

#include <jorvcore/base/logtext.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/tagtable.h>

#include <QtCore/QDebug>

namespace opcdaclient {

QRecursiveMutex &PluginLock()
{
    static QRecursiveMutex lock;
    return lock;
}

VOpcStrings::VOpcStrings(const QString &instanceName, const QByteArray &pluginName, int verboseLevel)
    : m_instance(instanceName),
      m_prefix(pluginName + ": " + jvl::LogSafeText(instanceName).toLocal8Bit() + ":"),
      m_verbose(verboseLevel)
{
}

void VOpcStrings::Log(int level, const QString &text) const
{
    // At verbose level 1 a level 1 text is written and a level 2 text is dropped.
    if (m_verbose >= level)
        qCDebug(lcOpcDaClient).noquote() << m_prefix << text;
}

VOpcHost::VOpcHost(const QString &instanceName, const QByteArray &pluginName,
                   jvl::BridgePublication *hostName, int verboseLevel)
    : VOpcStrings(instanceName, pluginName, verboseLevel)
{
    QString name;
    // Without a tag, name stays empty and m_host null, so the failure line below carries an empty
    // name.
    if (hostName) {
        QVariant value;
        hostName->RequestData(value, 0);
        name = value.toString();
        m_host = CreateHost(name);
    }
    if (m_host)
        Log(1, QStringLiteral("created OPC host entry: %1").arg(jvl::LogSafeText(name)));
    else
        Log(1, QStringLiteral("FAILED to create OPC host entry: %1").arg(jvl::LogSafeText(name)));
}

VOpcHost::~VOpcHost()
{
    if (m_host) {
        Log(1, QStringLiteral("deleting OPC host entry.."));
        delete m_host;
    }
}

jvl::BridgePublication *CreateOpcTag(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                                     const QString &instanceName, const char *suffix, bool stored,
                                     const QString &description, JorvVArray &values)
{
    // An empty list still gives one column, with an empty text as its default and its type.
    const QVariant first = values.isEmpty() ? QVariant(QString()) : values.at(0);
    const auto type = QMetaType::Type(first.userType());
    const jvl::TagSpec spec(suffix, stored ? jvl::TagKind::StoredConfiguration : jvl::TagKind::Volatile,
                            type, first, "");
    // Copied first, because CreateTag also gets `values`, where a stored tag's restored values
    // arrive.
    const JorvVArray given = values;
    return jvl::CreateTag(jvl::TagOwner{plugin, database, instanceName}, spec, description,
                          qMax(1, given.size()), 1, first, values, given);
}

void DeleteOpcTag(const VOpcStrings &owner, jvl::BridgePublication *&tag, const char *announcement)
{
    if (!tag)
        return;
    owner.Log(2, QString::fromLatin1(announcement));
    delete tag;
    tag = nullptr;
}

} // namespace opcdaclient
