#include "cdpluginharness.h"

#include <jorvcore/cloudinstance.h>
#include <jorvcore/plugininterface.h>
#include <jorvcore/pluginloader.h>
#include <jorvcore/publication.h>
#include <jorvcore/staticsubscription.h>
#include <jorvcore/subscription.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QTest>

namespace {

const char kPluginFile[] = "jorv3cdcontrol";

QStringList g_capturedLines;
QtMessageHandler g_previousHandler = nullptr;

void captureLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_capturedLines << text;
    g_previousHandler(type, context, text);
}

} // namespace

CdPluginHarness::CdPluginHarness()
{
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
    jvl::PropagateCloudInstance()->SetStorageLocation(m_store.path());
}

CdPluginHarness::~CdPluginHarness()
{
    qDeleteAll(m_readers);
    qDeleteAll(m_writers);
    unloadAll();
}

void CdPluginHarness::unloadAll()
{
    const QStringList instances = m_loaders.keys();
    for (const QString &instance : instances)
        unload(instance);
}

void CdPluginHarness::removeDatabase(const QString &instance)
{
    const QString file = databaseFile(instance);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

QString CdPluginHarness::databaseFile(const QString &instance) const
{
    return m_store.filePath(instance + QStringLiteral(".cdcontrol.db"));
}

bool CdPluginHarness::load(const QString &instance, const QStringList &arguments)
{
    if (m_loaders.contains(instance))
        return false;
    auto *loader = new jvl::PluginLoader(instance, QString::fromLatin1(kPluginFile), arguments);
    loader->LoadRun();
    jvl::PluginInterface *root = loader->isLoaded() ? loader->pluginInterface() : nullptr;
    if (!root) {
        qWarning() << "harness: cannot load" << kPluginFile << loader->errorString();
        delete loader;
        return false;
    }
    // Load is queued to the plug-in's thread after Begin: the next call queued there runs
    // once the instance has started.
    QMetaObject::invokeMethod(root, [] {}, Qt::BlockingQueuedConnection);
    m_loaders.insert(instance, loader);
    m_arguments.insert(instance, arguments);
    return true;
}

void CdPluginHarness::unload(const QString &instance)
{
    jvl::PluginLoader *loader = m_loaders.take(instance);
    if (!loader)
        return;
    loader->Unload();
    delete loader;
}

bool CdPluginHarness::restart(const QString &instance)
{
    const QStringList arguments = m_arguments.value(instance);
    unload(instance);
    return load(instance, arguments);
}

void CdPluginHarness::settle(const QString &instance)
{
    jvl::PluginLoader *loader = m_loaders.value(instance);
    if (jvl::PluginInterface *root = loader ? loader->pluginInterface() : nullptr)
        QMetaObject::invokeMethod(root, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents();
}

bool CdPluginHarness::published(const QString &name) const
{
    JorvVArray values;
    return jvl::PropagateCloudInstance()->RequestData(values, name, 0, 0) && !values.isEmpty();
}

jvl::StaticSubscription *CdPluginHarness::subscription(const QString &name)
{
    jvl::StaticSubscription *&reader = m_readers[name];
    if (!reader) {
        reader = new jvl::StaticSubscription(nullptr, name);
        reader->Subscribe(QStringLiteral("harness"));
    }
    return reader;
}

jvl::Subscription *CdPluginHarness::writer(const QString &name)
{
    jvl::Subscription *&subscription = m_writers[name];
    if (!subscription) {
        subscription = new jvl::Subscription(nullptr, name);
        subscription->Subscribe(QStringLiteral("harness"));
    }
    return subscription;
}

JorvVArray CdPluginHarness::values(const QString &name)
{
    JorvVArray values;
    jvl::StaticSubscription *reader = subscription(name);
    reader->Fetch(0, reader->Count(), values);
    return values;
}

QVariant CdPluginHarness::value(const QString &name, int index)
{
    JorvVArray one;
    if (subscription(name)->Fetch(index, 1, one) != 1)
        return QVariant();
    return one.at(0);
}

void CdPluginHarness::write(const QString &name, int index, const QVariant &value)
{
    writer(name)->RequestUpdate(value, index);
}

void CdPluginHarness::write(const QString &name, int index, const JorvVArray &values)
{
    JorvVArray copy = values;
    writer(name)->RequestUpdate(copy, index);
}

bool CdPluginHarness::editRecord(const QString &instance, const QString &key,
                                 const QString &assignments, const QVariantList &bound) const
{
    return changeRecord(instance, QStringLiteral("UPDATE JorvPublications SET %1 WHERE rkey = ?").arg(assignments),
                        bound + QVariantList{key});
}

bool CdPluginHarness::dropRecord(const QString &instance, const QString &key) const
{
    QString table = key;
    table.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return changeRecord(instance, QStringLiteral("DELETE FROM JorvPublications WHERE rkey = ?"), {key},
                        QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(table));
}

bool CdPluginHarness::changeRecord(const QString &instance, const QString &statement,
                                   const QVariantList &bound, const QString &then) const
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("harness-edit"));
        db.setDatabaseName(databaseFile(instance));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(statement);
            for (const QVariant &value : bound)
                q.addBindValue(value);
            ok = q.exec() && q.numRowsAffected() == 1;
            if (ok && !then.isEmpty())
                ok = QSqlQuery(db).exec(then);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("harness-edit"));
    return ok;
}

QVariantList ToList(const JorvVArray &values)
{
    QVariantList list;
    for (const QVariant &value : values)
        list.append(value);
    return list;
}

JorvVArray ToArray(const QVariantList &list)
{
    JorvVArray values;
    for (const QVariant &value : list)
        values.append(value);
    return values;
}

TagRecorder::TagRecorder(const QString &name)
    : m_subscription(std::make_unique<jvl::Subscription>(nullptr, name))
{
    connect(m_subscription.get(), &jvl::SubscriberAbstract::UserAllUpdatesSignal, this,
            [this](const QString &, const JorvVArray &values, int index, const QVariant &updater) {
                m_updates.append(Update{index, values, updater});
            });
    m_subscription->Subscribe(QStringLiteral("recorder"));
}

TagRecorder::~TagRecorder() = default;

QVariantList Repeated(int n, const QVariant &value)
{
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list << value;
    return list;
}

JorvVArray PublishedValues(jvl::Publication *publication)
{
    JorvVArray values;
    if (publication)
        publication->RequestData(values, 0, 0);
    return values;
}

QStringList LogEntries(const JorvVArray &history)
{
    QStringList entries;
    for (const QVariant &entry : history) {
        const QString text = entry.toString();
        const int marker = text.indexOf(QLatin1String("LOG:    "));
        if (marker >= 0)
            entries << text.mid(marker + 8);
    }
    return entries;
}

QStringList LogEntries(jvl::Publication *history)
{
    return LogEntries(PublishedValues(history));
}

LogCapture::LogCapture()
{
    g_capturedLines.clear();
    g_previousHandler = qInstallMessageHandler(captureLine);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previousHandler);
}

QStringList LogCapture::matching(const QString &text) const
{
    return g_capturedLines.filter(text);
}

void CdPluginTestCase::initTestCase()
{
    m_harness = std::make_unique<CdPluginHarness>();
}

void CdPluginTestCase::cleanup()
{
    m_harness->unloadAll();
}

void CdPluginTestCase::checkWrites(const QString &instance, const QString &suffix, const UpdateList &writes,
                                   const UpdateList &seen)
{
    QVERIFY(m_harness->load(instance));
    const QString name = instance + suffix;
    TagRecorder recorder(name);
    recorder.clear();
    for (const QVariantList &write : writes) {
        m_harness->write(name, 0, ToArray(write));
        m_harness->settle(instance);
    }
    QTRY_COMPARE(recorder.updates().size(), seen.size());
    for (int i = 0; i < seen.size(); ++i) {
        QCOMPARE(recorder.updates().at(i).index, 0);
        QCOMPARE(ToList(recorder.updates().at(i).values), seen.at(i));
    }
    m_harness->unload(instance);
    m_harness->removeDatabase(instance);
}
