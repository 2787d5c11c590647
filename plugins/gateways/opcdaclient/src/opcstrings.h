#ifndef JORV_OPCDACLIENT_OPCSTRINGS_H
#define JORV_OPCDACLIENT_OPCSTRINGS_H

// What every part of one OPC DA client instance shares: its name, the prefix of its log
// lines and its verbose level (0 quiet, 1 normal, 2 detailed, 3 extensive); the host entry
// built from the instance's host-name tag; the plug-in lock; and how the instance makes its
// tags.

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QByteArray>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QString>

namespace jvl {
class BridgePublication;
class PluginInterface;
namespace vtype3 {
class JorvDBThread3;
}
} // namespace jvl

namespace opcdaclient {

class COPCHost;

// The process-wide recursive lock of the plug-in: Load holds it, and so do the group, the
// item maps and the publications while they run in the plug-in thread. Taken before the COM
// wrapper lock, never after it.
QRecursiveMutex &PluginLock();

class VOpcStrings
{
public:
    VOpcStrings(const QString &instanceName, const QByteArray &pluginName, int verboseLevel);

    QString InstanceName() const { return m_instance; }
    const QByteArray &LogPrefix() const { return m_prefix; }
    int VerboseLevel() const { return m_verbose; }
    void SetVerboseLevel(int level) { m_verbose = level; }
    // A debug line of the prefix and the text when the verbose level reaches the level.
    void Log(int level, const QString &text) const;

private:
    QString m_instance;
    QByteArray m_prefix;   // plug-in name + ": " + instance name + ":"
    int m_verbose = 0;
};

// The host of the instance's OPC server, from the value of its host-name tag: local for an
// empty name, "localhost" or "127.0.0.1", remote for any other.
class VOpcHost : public VOpcStrings
{
public:
    // No host wrapper without a host-name tag.
    VOpcHost(const QString &instanceName, const QByteArray &pluginName,
             jvl::BridgePublication *hostName, int verboseLevel);
    virtual ~VOpcHost();
    VOpcHost(const VOpcHost &) = delete;
    VOpcHost &operator=(const VOpcHost &) = delete;

    COPCHost *Host() const { return m_host; }

private:
    COPCHost *m_host = nullptr;   // owned
};

// A tag of the instance, named with the instance name as prefix, global, one row of as many
// columns as values. A stored tag keeps its record and values in the instance database and
// comes back with the values restored into `values`; an unstored one starts from the given
// values at every connect and keeps nothing. Null (logged by the caller) when it could not
// be published.
jvl::BridgePublication *CreateOpcTag(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                                     const QString &instanceName, const char *suffix, bool stored,
                                     const QString &description, JorvVArray &values);

// Deletes a tag when present, announcing it at level 2, and clears the pointer.
void DeleteOpcTag(const VOpcStrings &owner, jvl::BridgePublication *&tag, const char *announcement);

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCSTRINGS_H
