// The stand-alone loader and the worker exports. The loader creates its own application, so
// this test has a main without one; a start-up routine of the test's own hooks each
// application as it is created.
#include <probesink.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/jorvworker.h>
#include <jorvlib/standloader.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <functional>
#include <thread>

namespace {

const QString kApplication = QStringLiteral("tststand");
const QString kGroup = QStringLiteral("SpecialPlugins");

std::function<void()> onApplication;
void installFakePeer();

void applicationCreated()
{
    // The loader makes a new cloud with each application: the fake peer goes into it.
    installFakePeer();
    if (onApplication)
        onApplication();
}

// Stands in for the peer plug-in: records what the loader asks of the peer code and
// connects nothing. Unthreaded, so Begin and End run in the calling thread. The cloud
// deletes it with itself.
class FakePeer : public jvl::PluginInterface
{
public:
    FakePeer() : jvl::PluginInterface(false) {}
    bool MainThreadLoad(UNIQUID id, QString, QStringList parameters) override
    {
        begun.append(QString::number(id) + QLatin1Char(' ') + parameters.join(QLatin1Char(',')));
        return true;
    }
    bool MainThreadUnload(UNIQUID id) override
    {
        ended.append(id);
        return true;
    }
    QStringList begun;  // "id argument"
    QList<int> ended;
};
FakePeer *lastPeer = nullptr;

void installFakePeer()
{
    jvl::PropagateCloudInstance()->SetPeerPluginFactory([]() -> jvl::PluginInterface * {
        lastPeer = new FakePeer;
        return lastPeer;
    });
}

struct Entry
{
    QString name;
    QString instance;
    QStringList arguments;
};

void writeList(const QString &ini, const QList<Entry> &entries)
{
    QSettings settings(ini, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    settings.beginWriteArray(QStringLiteral("plugins"));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("name"), entries.at(i).name);
        settings.setValue(QStringLiteral("instance"), entries.at(i).instance);
        settings.setValue(QStringLiteral("arguments"), entries.at(i).arguments);
    }
    settings.endArray();
    settings.endGroup();
}

QString lifecyclePlugin()
{
    return QStringLiteral(JORV_TEST_PLUGIN_DIR "/jorv3tstlifecycle.so");
}

bool published(const QString &name)
{
    JorvVArray values;
    return jvl::PropagateCloudInstance()->RequestData(values, name, 0, 0);
}

} // namespace

class tst_StandLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsTheListAndEndsEveryInstanceBeforeTheCloud();
    void withoutSettingsUsesTheDefaultPathAndNoPeer();
    void peersConnectOncePerDestination();
    void workerRegistration();
    void startHandshake();

private:
    // Runs a loader in this thread; `whileRunning` runs inside its event loop, which then ends.
    void runLoader(std::function<void()> whileRunning);

    QTemporaryDir dir;
    ProbeSink *sink = nullptr;
    QObject *owner = nullptr;
    QList<jvl::PluginLoader *> filed;
};

void tst_StandLoader::initTestCase()
{
    QVERIFY(!QCoreApplication::instance());
    QVERIFY(dir.isValid());
    QVERIFY(QFileInfo::exists(lifecyclePlugin()));
    // Nothing of the test may reach the home directory.
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    QCoreApplication::setApplicationName(kApplication);
    qAddPreRoutine(applicationCreated);
}

void tst_StandLoader::init()
{
    QDir(dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("cfg"))));
    jvl::SetConfigurePath(dir.path());
    sink = new ProbeSink;
    owner = new QObject;
    lastPeer = nullptr;
}

void tst_StandLoader::cleanup()
{
    onApplication = nullptr;
    delete owner;
    owner = nullptr;
    delete sink;
    sink = nullptr;
}

void tst_StandLoader::runLoader(std::function<void()> whileRunning)
{
    onApplication = [this, whileRunning] {
        sink->install();
        QTimer::singleShot(0, [whileRunning] {
            whileRunning();
            QCoreApplication::quit();
        });
    };
    char name[] = "tst_standloader";
    char *argv[] = {name, nullptr};
    jvl::StandLoader loader(1, argv, nullptr, kGroup, owner);
    filed = loader.values();
}

void tst_StandLoader::loadsTheListAndEndsEveryInstanceBeforeTheCloud()
{
    QSettings(dir.filePath(QStringLiteral("opcserver.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("pathOf"), dir.filePath(QStringLiteral("cfg")));
    writeList(dir.filePath(QStringLiteral("cfg/") + kApplication + QStringLiteral(".ini")),
              {{lifecyclePlugin(), QStringLiteral("A"), {QStringLiteral("tags")}},
               {lifecyclePlugin(), QStringLiteral("B"), {QStringLiteral("tags")}},
               {dir.filePath(QStringLiteral("missing.so")), QStringLiteral("C"), {}},
               {dir.filePath(QStringLiteral("opcserver.ini")), QStringLiteral("D"), {}}});

    bool loaded = false;
    bool tagsPublished = false;
    bool noGui = false;
    QString configuration;
    runLoader([&] {
        loaded = QTest::qWaitFor([&] { return sink->count(QStringLiteral("Load")) == 2; }, 10000);
        tagsPublished = published(QStringLiteral("A.Tag")) && published(QStringLiteral("B.Tag"));
        noGui = jvl::PropagateCloudInstance()->getGuiType() == jvl::CloudInstance::NoGui;
        configuration = jvl::GetConfigurePath();
    });

    QVERIFY(loaded);
    QVERIFY(tagsPublished);
    QVERIFY(noGui);
    QCOMPARE(configuration, dir.filePath(QStringLiteral("cfg")));
    QVERIFY(!QCoreApplication::instance());

    // Both entries of the one file run as instances of their own; the others are skipped.
    QCOMPARE(filed.size(), 2);
    const int first = filed.at(0)->GetUniqueID();
    const int second = filed.at(1)->GetUniqueID();
    QVERIFY(first != second);
    QCOMPARE(filed.at(0)->GetInstanceID(), QStringLiteral("A"));
    QCOMPARE(filed.at(1)->GetInstanceID(), QStringLiteral("B"));

    // Every instance ended, newest first, and the shared root object went with the last.
    QStringList order;
    for (const ProbeSink::Event &e : sink->events())
        if (e.op == QLatin1String("Unload") || e.op == QLatin1String("Destroy"))
            order << e.op + QLatin1Char(' ') + QString::number(e.id);
    QCOMPARE(order, (QStringList{QStringLiteral("Unload %1").arg(second), QStringLiteral("Unload %1").arg(first),
                                 QStringLiteral("Destroy -1")}));
}

void tst_StandLoader::withoutSettingsUsesTheDefaultPathAndNoPeer()
{
    // The default path is relative on this platform: give it a home below the test's folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("C:/jorv"))));
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("C:/jorv/OPC")));
    writeList(dir.filePath(QStringLiteral("C:/jorv/OPC/") + kApplication + QStringLiteral(".ini")),
              {{lifecyclePlugin(), QStringLiteral("Default"), {}}});

    bool loaded = false;
    int peers = -1;
    runLoader([&] {
        loaded = QTest::qWaitFor([&] { return sink->count(QStringLiteral("Load")) == 1; }, 10000);
        peers = lastPeer ? lastPeer->begun.size() : 0;
    });
    QDir::setCurrent(previous);

    QVERIFY(loaded);
    QCOMPARE(filed.size(), 1);
    QCOMPARE(filed.at(0)->GetInstanceID(), QStringLiteral("Default"));
    QCOMPARE(peers, 0);
}

void tst_StandLoader::peersConnectOncePerDestination()
{
    QSettings settings(dir.filePath(QStringLiteral("opcserver.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("pathOf"), dir.filePath(QStringLiteral("cfg")));
    settings.setValue(QStringLiteral("peers"),
                      QStringList{QStringLiteral("127.0.0.1:4801"), QStringLiteral("null:4801"),
                                  QStringLiteral("no-port"), QStringLiteral("127.0.0.1:4801")});
    settings.sync();

    QStringList begun;
    QList<int> ended;
    runLoader([&] {
        QVERIFY(lastPeer);
        begun = lastPeer->begun;
        ended = lastPeer->ended;
    });
    // The second connection to a destination ends the first one.
    QCOMPARE(begun.size(), 2);
    const QString firstId = begun.at(0).section(QLatin1Char(' '), 0, 0);
    QCOMPARE(begun.at(0), firstId + QStringLiteral(" DEST=127.0.0.1:4801"));
    QVERIFY(begun.at(1).endsWith(QLatin1String(" DEST=127.0.0.1:4801")));
    QCOMPARE(ended, QList<int>{firstId.toInt()});
}

void tst_StandLoader::workerRegistration()
{
    int object = 0;
    auto *worker = reinterpret_cast<JorvInterface *>(&object);
    QCOMPARE(RequestJorvWorker(), nullptr);
    RegisterJorvWorker(worker);
    QCOMPARE(RequestJorvWorker(), worker);
    UnRegisterJorvWorker();
    QCOMPARE(RequestJorvWorker(), nullptr);
}

void tst_StandLoader::startHandshake()
{
    QSettings(dir.filePath(QStringLiteral("opcserver.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("pathOf"), dir.filePath(QStringLiteral("cfg")));
    // The loader of this start runs in a thread of its own; nothing of it may touch the sink.
    onApplication = nullptr;

    bool firstStart = false;
    std::thread starter([&firstStart] { firstStart = StartJorvThread("unused"); });
    // Once the loader's application exists, the first start holds the handshake.
    QVERIFY(QTest::qWaitFor([] { return QCoreApplication::instance() != nullptr; }, 10000));
    QVERIFY(!StartJorvThread("second"));
    JorvStarted();
    starter.join();
    QVERIFY(firstStart);
    // Taken again by the returning start: a further start waits for the next JorvStarted.
    QVERIFY(!StartJorvThread("third"));
    JorvStarted();

    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([] { return QCoreApplication::instance() == nullptr; }, 10000));
}

QTEST_APPLESS_MAIN(tst_StandLoader)
#include "tst_standloader.moc"
