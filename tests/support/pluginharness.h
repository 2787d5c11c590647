#ifndef JORV_TESTSUPPORT_PLUGINHARNESS_H
#define JORV_TESTSUPPORT_PLUGINHARNESS_H

// Instances of one plug-in loaded through the real loader, each with its database in the
// temporary storage, by instance name: load, unload, restart, wait for the plug-in's thread;
// its tags read and written through subscriptions of the test's thread, and the records of
// an unloaded instance's database edited as an installer does. One harness per test process
// (it sets the cloud's storage location and the home directory); construct it in
// initTestCase.

#include <jorvtestsupport/teststorage.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace jvl {
class StaticSubscription;
class Subscription;

namespace test {

class PluginInstance;

class PluginHarness
{
public:
    // pluginFile as the loader finds it ("jorv3cdcontrol"), pluginName as the instance
    // databases are named ("cdcontrol").
    PluginHarness(const QString &pluginFile, const QString &pluginName);
    // Unloads every instance still loaded.
    ~PluginHarness();
    PluginHarness(const PluginHarness &) = delete;
    PluginHarness &operator=(const PluginHarness &) = delete;

    QString storage() const { return m_storage.path(); }
    QString databaseFile(const QString &instance) const;

    // Loads an instance of the plug-in and returns once its start routine has run.
    bool load(const QString &instance, const QStringList &arguments = QStringList());
    // Ends the instance; its tags are gone afterwards.
    void unload(const QString &instance);
    // Unloads and loads again with the same arguments.
    bool restart(const QString &instance);
    // Unloads every instance (a test's cleanup, so that a failed test leaves none behind).
    void unloadAll();
    // Removes an unloaded instance's database, so that its next start begins afresh.
    void removeDatabase(const QString &instance);
    // Waits until the plug-in's thread has handled everything queued to it so far (writes
    // included), then delivers what it sent to the test's thread. Not for instances with a
    // thread of their own ("--mt"): wait on their tags instead.
    void settle(const QString &instance);

    // Whether a publication of the name holds values.
    bool published(const QString &name) const;
    // The values of a tag as the harness's subscription last received them (the first
    // call subscribes and receives the current values at once).
    JorvVArray values(const QString &name);
    QVariant value(const QString &name, int index = 0);
    // A subscriber's write request, as a form or another plug-in makes it.
    void write(const QString &name, int index, const QVariant &value);
    void write(const QString &name, int index, const JorvVArray &values);

    // Edits the record of a tag (its key: the suffix with "." replaced by "_") in an
    // instance's database while the instance is not loaded, as an installer rewires
    // bridges: "subscriber = ?, subindex = ?" with the values bound in order.
    bool editRecord(const QString &instance, const QString &key, const QString &assignments,
                    const QVariantList &bound) const;
    // Removes a tag's record and stored values, so that the instance's next start writes
    // it anew with the initial value it computes then.
    bool dropRecord(const QString &instance, const QString &key) const;

private:
    // Runs one statement on JorvPublications that must touch exactly one record, then the
    // statement `then` when one is given.
    bool changeRecord(const QString &instance, const QString &statement, const QVariantList &bound,
                      const QString &then = QString()) const;
    StaticSubscription *subscription(const QString &name);
    Subscription *writer(const QString &name);

    TestStorage m_storage;
    QString m_pluginFile;
    QString m_pluginName;
    QMap<QString, PluginInstance *> m_instances;     // owned
    QMap<QString, QStringList> m_arguments;          // of the last load, kept after unload
    QHash<QString, StaticSubscription *> m_readers;  // owned
    QHash<QString, Subscription *> m_writers;        // owned
};

} // namespace test
} // namespace jvl

#endif // JORV_TESTSUPPORT_PLUGINHARNESS_H
