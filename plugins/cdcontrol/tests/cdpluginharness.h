#ifndef CDCONTROL_TESTS_CDPLUGINHARNESS_H
#define CDCONTROL_TESTS_CDPLUGINHARNESS_H

// Test fixture of the CD control plug-in: loads the real plug-in jorv3cdcontrol through
// the loader, each instance with its database in a temporary storage directory, reads
// and writes its tags through subscriptions of the test's thread, restarts instances and
// records the updates of a tag. One harness per test process (it sets the cloud's storage
// location and the home directory); construct it in initTestCase.

#include <jorvcore/jorvvarray.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariant>

#include <memory>

namespace jvl {
class PluginLoader;
class Publication;
class StaticSubscription;
class Subscription;
} // namespace jvl

class CdPluginHarness
{
public:
    CdPluginHarness();
    // Unloads every instance still loaded.
    ~CdPluginHarness();

    CdPluginHarness(const CdPluginHarness &) = delete;
    CdPluginHarness &operator=(const CdPluginHarness &) = delete;

    QString storage() const { return m_store.path(); }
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
    jvl::StaticSubscription *subscription(const QString &name);
    jvl::Subscription *writer(const QString &name);

    QTemporaryDir m_home;
    QTemporaryDir m_store;
    QMap<QString, jvl::PluginLoader *> m_loaders;  // owned
    QMap<QString, QStringList> m_arguments;
    QHash<QString, jvl::StaticSubscription *> m_readers;  // owned
    QHash<QString, jvl::Subscription *> m_writers;        // owned
};

QVariantList ToList(const JorvVArray &values);
JorvVArray ToArray(const QVariantList &list);

// n copies of a value.
QVariantList Repeated(int n, const QVariant &value);

// The values a publication holds (none for null).
JorvVArray PublishedValues(jvl::Publication *publication);
// The texts of the log entries of an instance's alarm history, newest first.
QStringList LogEntries(const JorvVArray &history);
QStringList LogEntries(jvl::Publication *history);

// Collects the log lines of the process while it lives (one at a time).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The lines that contain the text, in order.
    QStringList matching(const QString &text) const;
    bool contains(const QString &text) const { return !matching(text).isEmpty(); }
};

// Every update of one tag that reaches a subscription in the test's thread, the initial
// values at subscription included.
class TagRecorder : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        int index;
        JorvVArray values;
        QVariant updater;
    };

    explicit TagRecorder(const QString &name);
    ~TagRecorder() override;

    const QList<Update> &updates() const { return m_updates; }
    void clear() { m_updates.clear(); }

private:
    std::unique_ptr<jvl::Subscription> m_subscription;
    QList<Update> m_updates;
};

// Values written one after another, or the values of a tag's updates in order.
using UpdateList = QList<QVariantList>;
Q_DECLARE_METATYPE(UpdateList)

// A test case of the plug-in: one harness for the whole test, every instance it loaded
// unloaded after each test function. A test case that needs more in initTestCase or
// cleanup declares its own and calls these first.
class CdPluginTestCase : public QObject
{
    Q_OBJECT

protected slots:
    void initTestCase();
    void cleanup();

protected:
    // Loads the instance, writes each list of values at index 0 of its tag as a subscriber
    // does, each handled before the next, and compares the tag's updates since the first
    // write with `seen`; then unloads the instance and removes its database.
    void checkWrites(const QString &instance, const QString &suffix, const UpdateList &writes,
                     const UpdateList &seen);

    std::unique_ptr<CdPluginHarness> m_harness;
};

#endif // CDCONTROL_TESTS_CDPLUGINHARNESS_H
