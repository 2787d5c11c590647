#ifndef JORV_TESTSUPPORT_ACTUATORTESTFIXTURE_H
#define JORV_TESTSUPPORT_ACTUATORTESTFIXTURE_H

// The test pattern of the actuator drivers: the plug-in loaded through the real loader into a
// temporary storage directory, its instance database seeded before the instance first starts,
// its device simulator on a free loopback port or one end of a socat pty pair (PtyPair), and
// the tags read and written as a client does. Used from the test's main thread.

#include <jorvtestsupport/cloudtags.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/ptypair.h>
#include <jorvtestsupport/teststorage.h>

#include <jorvcore/plugins/pluginloader.h>

#include <memory>

namespace jvl {
namespace test {

// A loaded instance that is unloaded when it goes out of scope, so that a test ended early by a
// failed check does not leave the plug-in's thread running behind it.
struct PluginUnloader
{
    void operator()(PluginLoader *loader) const;
};
using LoadedPlugin = std::unique_ptr<PluginLoader, PluginUnloader>;

class ActuatorTestFixture
{
public:
    // The storage of TestStorage, and pluginFolder on the library path.
    explicit ActuatorTestFixture(const QString &pluginFolder);
    bool isValid() const { return m_storage.isValid(); }
    QString storagePath() const { return m_storage.path(); }
    // <storage>/<instance>.<plugin>.db
    QString databaseFile(const QString &instance, const QString &pluginName) const
    {
        return m_storage.databaseFile(instance, pluginName);
    }

    // Stores values for the tag `suffix` (as the instance names it, ".Link.Settings") in the
    // instance's database while the instance is not running (vtype3::SeedTagValues).
    bool seedTag(const QString &instance, const QString &pluginName, const QString &suffix,
                 const JorvVArray &values);

    LoadedPlugin load(const QString &instance, const QString &pluginFile, const QStringList &arguments);
    static void unload(LoadedPlugin &loader) { loader.reset(); }

    // A client's view of the cloud (cloudtags.h).
    static bool published(const QString &name) { return cloudtags::published(name); }
    static JorvVArray values(const QString &name) { return cloudtags::values(name); }
    static QVariant value(const QString &name, int index = 0) { return cloudtags::value(name, index); }
    static QVariantList list(const QString &name) { return cloudtags::list(name); }
    static UserDataProperty property(const QString &name) { return cloudtags::property(name); }
    static void write(const QString &name, int index, const JorvVArray &values)
    {
        cloudtags::write(name, index, values);
    }
    static void write(const QString &name, int index, const QVariant &value)
    {
        cloudtags::write(name, index, JorvVArray{value});
    }

    static quint16 freePort();

    // Waits (processing events) until the tag's first value has stayed the same for quietMs
    // of real time, at most timeoutMs; true when it did. For a heartbeat that must stop.
    static bool waitUntilStill(const QString &name, int quietMs, int timeoutMs);

private:
    TestStorage m_storage;
};

} // namespace test
} // namespace jvl

#endif // JORV_TESTSUPPORT_ACTUATORTESTFIXTURE_H
