/*
 * Keeps the loaded instances of one plug-in by name, together with the arguments of their last
 * load, so that a test can stop and start them over the same database. Tags are reached through
 * subscriptions that are created at the first use of a name and kept until the harness ends.
 * Record edits go past the plug-in, straight to the instance's SQLite file, and belong between
 * unload and the next load.
 */
#include "pluginharness.h"

#include "plugininstance.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/staticsubscription.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

namespace jvl {
namespace test {

PluginHarness::PluginHarness(const QString &pluginFile, const QString &pluginName)
    : m_pluginFile(pluginFile), m_pluginName(pluginName)
{
}

PluginHarness::~PluginHarness()
{
    // The subscriptions go before the instances, and m_storage, a member, is destroyed after this
    // body, so the database directory outlasts every instance.
    qDeleteAll(m_readers);
    qDeleteAll(m_writers);
    unloadAll();
}

QString PluginHarness::databaseFile(const QString &instance) const
{
    return m_storage.databaseFile(instance, m_pluginName);
}

bool PluginHarness::load(const QString &instance, const QStringList &arguments)
{
    // A name already in use is refused, as inserting it again would overwrite the only pointer to
    // the running instance.
    if (m_instances.contains(instance))
        return false;
    auto *loaded = new PluginInstance(m_pluginFile, instance, arguments);
    if (!loaded->isLoaded()) {
        qWarning().noquote() << "harness: cannot load" << m_pluginFile << loaded->errorString();
        delete loaded;
        return false;
    }
    // Must precede the return, so that the caller finds the start routine done.
    loaded->waitForThread();
    m_instances.insert(instance, loaded);
    m_arguments.insert(instance, arguments);
    return true;
}

void PluginHarness::unload(const QString &instance)
{
    // take() gives null for an unknown name and deleting null does nothing, so unloading twice is
    // harmless.
    delete m_instances.take(instance);
}

bool PluginHarness::restart(const QString &instance)
{
    // The arguments outlive unload, so restart also works on an instance that is already unloaded;
    // a name never loaded starts with none.
    const QStringList arguments = m_arguments.value(instance);
    unload(instance);
    return load(instance, arguments);
}

void PluginHarness::unloadAll()
{
    // Works on a copy of the keys, because unload removes entries from m_instances during the
    // loop.
    const QStringList instances = m_instances.keys();
    for (const QString &instance : instances)
        unload(instance);
}

void PluginHarness::removeDatabase(const QString &instance)
{
    m_storage.removeDatabase(instance, m_pluginName);
}

void PluginHarness::settle(const QString &instance)
{
    // Without a loaded instance there is no thread to wait for, and only the events posted to the
    // test's thread are delivered.
    if (PluginInstance *loaded = m_instances.value(instance))
        loaded->settle();
    else
        QCoreApplication::sendPostedEvents();
}

bool PluginHarness::published(const QString &name) const
{
    JorvVArray values;
    return PropagateCloudInstance()->RequestData(values, name, 0, 0) && !values.isEmpty();
}

StaticSubscription *PluginHarness::subscription(const QString &name)
{
    // A reference into the hash: operator[] adds a null entry for a new name, and the assignment
    // below fills it in place.
    StaticSubscription *&reader = m_readers[name];
    if (!reader) {
        reader = new StaticSubscription(nullptr, name);
        reader->Subscribe(QStringLiteral("harness"));
    }
    return reader;
}

Subscription *PluginHarness::writer(const QString &name)
{
    Subscription *&subscription = m_writers[name];
    if (!subscription) {
        subscription = new Subscription(nullptr, name);
        subscription->Subscribe(QStringLiteral("harness"));
    }
    return subscription;
}

JorvVArray PluginHarness::values(const QString &name)
{
    JorvVArray values;
    StaticSubscription *reader = subscription(name);
    reader->Fetch(0, reader->Count(), values);
    return values;
}

QVariant PluginHarness::value(const QString &name, int index)
{
    JorvVArray one;
    // Anything but exactly one fetched value, such as for an index past the end, gives an invalid
    // QVariant.
    if (subscription(name)->Fetch(index, 1, one) != 1)
        return QVariant();
    return one.at(0);
}

void PluginHarness::write(const QString &name, int index, const QVariant &value)
{
    writer(name)->RequestUpdate(value, index);
}

void PluginHarness::write(const QString &name, int index, const JorvVArray &values)
{
    JorvVArray copy = values;
    writer(name)->RequestUpdate(copy, index);
}

bool PluginHarness::editRecord(const QString &instance, const QString &key, const QString &assignments,
                               const QVariantList &bound) const
{
    // Placeholders bind in order of appearance, so the key comes last: "subscriber = ?, subindex =
    // ?" takes its two values first, then rkey. The assignments enter the statement as text and
    // need one "?" per bound value.
    return changeRecord(instance, QStringLiteral("UPDATE JorvPublications SET %1 WHERE rkey = ?").arg(assignments),
                        bound + QVariantList{key});
}

bool PluginHarness::dropRecord(const QString &instance, const QString &key) const
{
    QString table = key;
    // A table name cannot be bound, so it is quoted in the text, with inner quotes doubled: a"b
    // becomes "a""b".
    table.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return changeRecord(instance, QStringLiteral("DELETE FROM JorvPublications WHERE rkey = ?"), {key},
                        QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(table));
}

bool PluginHarness::changeRecord(const QString &instance, const QString &statement, const QVariantList &bound,
                                 const QString &then) const
{
    bool ok = false;
    {
        // The inner block destroys db and its queries before removeDatabase, which requires that
        // nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("harness-edit"));
        db.setDatabaseName(databaseFile(instance));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(statement);
            for (const QVariant &value : bound)
                q.addBindValue(value);
            // A key without a record affects 0 rows and counts as failure, and the second
            // statement then does not run.
            ok = q.exec() && q.numRowsAffected() == 1;
            if (ok && !then.isEmpty())
                ok = QSqlQuery(db).exec(then);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("harness-edit"));
    return ok;
}

} // namespace test
} // namespace jvl
