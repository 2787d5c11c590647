// The plant's loop files (demo/plant/) and the configuration jorv3demo plant puts together
// from them: every loop names plug-ins and simulators this build has, and the host reads the
// written lists with every port filled in.

#include "plantconfig.h"

#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/setupconfiguration.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using jvl::demo::PlantLoop;

namespace {

const QString kPlant = QStringLiteral(JORV_DEMO_SOURCE_DIR "/plant");

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class tst_PlantConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("jorv3"));
        QCoreApplication::setApplicationName(QStringLiteral("jorv3.1"));
    }

    // What a loop file names exists in the build: a misspelt plug-in or simulator would
    // only show when the plant starts.
    void loopsNameWhatTheBuildHas()
    {
        QList<PlantLoop> loops;
        QString error;
        QVERIFY2(jvl::demo::ReadPlantLoops(kPlant, &loops, &error), qPrintable(error));
        const QString build = qEnvironmentVariable("JORV_BUILD_DIR");
        for (const PlantLoop &loop : loops) {
            for (const auto &entry : loop.plugins + loop.window) {
                QVERIFY2(QFile::exists(build + "/plugins/" + entry.name + ".so"),
                         qPrintable(loop.id + ": " + entry.name));
            }
            for (const auto &simulator : loop.simulators)
                QVERIFY2(QFile::exists(build + "/bin/" + simulator.program), qPrintable(loop.id + ": " + simulator.program));
            QVERIFY2(std::any_of(loop.plugins.begin(), loop.plugins.end(),
                                 [&](const auto &e) { return e.instance == loop.control && e.name == "jorv3cdcontrol"; }),
                     qPrintable(loop.id + ": the control instance is no CD control of the loop"));
        }
    }

    // The window shows the plant loop by loop, in loop order: each loop's CD operation and
    // tuning forms, then its driver's forms, bound to a prefix under a driver instance of the
    // loop (a form on a bare instance id would bind to no tag of a prefixed driver).
    void windowLoopByLoop()
    {
        QList<PlantLoop> loops;
        QString error;
        QVERIFY2(jvl::demo::ReadPlantLoops(kPlant, &loops, &error), qPrintable(error));
        int previous = 0;
        QStringList driverForms;
        for (const PlantLoop &loop : loops) {
            const int number = loop.control.mid(2).toInt();
            QVERIFY2(loop.control.startsWith("CD") && number > previous, qPrintable(loop.control));
            previous = number;
            QVERIFY2(loop.window.size() >= 2, qPrintable(loop.id));
            QCOMPARE(loop.window[0].name + ' ' + loop.window[0].instance, "jorv3cdoperationgui " + loop.control);
            QCOMPARE(loop.window[1].name + ' ' + loop.window[1].instance, "jorv3cdtuninggui " + loop.control);
            for (int i = 2; i < loop.window.size(); ++i) {
                const auto &form = loop.window[i];
                const QString driver = form.instance.section('.', 0, 0);
                QVERIFY2(std::any_of(loop.plugins.begin(), loop.plugins.end(),
                                     [&](const auto &e) { return e.instance == driver && e.instance != loop.control; }),
                         qPrintable(loop.id + ": " + form.instance));
                QVERIFY2(form.name == "jorv3e4200gui" || form.instance.contains('.'), qPrintable(loop.id + ": " + form.instance));
                driverForms << form.name + ' ' + form.instance;
            }
        }
        for (const char *form : {"jorv3tasowheelgui TW1.TasoWheel", "jorv3tasowheelgui TW20.TasoWheel",
                                 "jorv3jserialgui JS1.J-Serial", "jorv3jserialgui JS2.J-Serial",
                                 "jorv3jserialgui LVM1.VoithLVM6",
                                 "jorv3de485gui DE1.DE485", "jorv3solids-spray-gui SS1.SolidsSpray"})
            QVERIFY2(driverForms.contains(QLatin1String(form)), form);

        // The host's window list holds them in that order.
        QHash<QString, quint16> ports;
        quint16 next = 30000;
        for (const PlantLoop &loop : loops) {
            for (const auto &simulator : loop.simulators)
                ports.insert(loop.portKey(simulator), next++);
        }
        QTemporaryDir config;
        QVERIFY2(jvl::demo::WritePlantConfiguration(config.path(), loops, ports, 4801, &error), qPrintable(error));
        QSettings ini(config.filePath("jorv3.1.ini"), QSettings::IniFormat);
        ini.beginGroup("PlantWindow");
        const int size = ini.beginReadArray("plugins");
        QStringList written;
        for (int i = 0; i < size; ++i) {
            ini.setArrayIndex(i);
            written << ini.value("instance").toString();
        }
        QStringList expected;
        for (const PlantLoop &loop : loops) {
            for (const auto &form : loop.window)
                expected << form.instance;
        }
        QCOMPARE(written, expected);
    }

    // Every loop together, with made-up ports: the host's list holds the peer and every
    // loop's entries with their ports; the seed holds every loop's lines.
    void wholePlantIsConfigured()
    {
        QList<PlantLoop> loops;
        QString error;
        QVERIFY2(jvl::demo::ReadPlantLoops(kPlant, &loops, &error), qPrintable(error));
        QHash<QString, quint16> ports;
        quint16 next = 30000;
        int entries = 0;
        for (const PlantLoop &loop : loops) {
            for (const auto &simulator : loop.simulators)
                ports.insert(loop.portKey(simulator), next++);
            entries += loop.plugins.size();
        }
        QTemporaryDir config;
        QVERIFY2(jvl::demo::WritePlantConfiguration(config.path(), loops, ports, 4801, &error), qPrintable(error));

        jvl::SetConfigurePath(config.path());
        jvl::SetupConfiguration list(QStringLiteral("PlantPlugins"));
        const auto plugins = list.pluginList();
        QCOMPARE(plugins.size(), entries + 1);
        const auto peer = std::find_if(plugins.begin(), plugins.end(), [](const auto &e) { return e.instance == "Peer"; });
        QVERIFY(peer != plugins.end());
        QCOMPARE(peer->arguments, QStringList{"DEST=NULL:4801"});
        for (const auto &entry : plugins) {
            for (const QString &argument : entry.arguments)
                QVERIFY2(!argument.contains('@'), qPrintable(entry.instance + ": " + argument));
        }
        QFile seed(config.filePath("plant.seed"));
        QVERIFY(seed.open(QIODevice::ReadOnly));
        const QByteArray seeded = seed.readAll();
        QVERIFY(!seeded.contains('@'));
        for (const PlantLoop &loop : loops)
            QVERIFY2(seeded.contains("# loop " + loop.id.toUtf8() + ":"), qPrintable(loop.id));
    }

    // Files kept beside the loop files (a key file) are named by @PLANT_DIR@, which becomes
    // the folder's absolute path for the simulators and the plug-ins alike.
    void plantDirIsFilledIn()
    {
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath("x.ini"),
                          "[Loop]\ncontrol=CD1\n[Simulators]\nsize=1\n1\\name=SIM\n1\\program=sim\n"
                          "1\\arguments=--key-file @PLANT_DIR@/x.key --port 0\n[Plugins]\nsize=1\n"
                          "1\\name=jorv3cdcontrol\n1\\instance=CD1\n1\\arguments=K=@PLANT_DIR@/x.key, P=@SIM@\n"));
        QList<PlantLoop> loops;
        QString error;
        QVERIFY2(jvl::demo::ReadPlantLoops(folder.path(), &loops, &error), qPrintable(error));
        const QString key = QDir(folder.path()).absoluteFilePath("x.key");
        QCOMPARE(loops.value(0).simulators.value(0).arguments, (QStringList{"--key-file", key, "--port", "0"}));
        QCOMPARE(loops.value(0).plugins.value(0).arguments, (QStringList{"K=" + key, "P=@SIM@"}));
    }

    // A checkout gives a loop's key file the umask's mode, and the key's readers refuse it:
    // reading the loops, as every starter does first, leaves it readable by its owner alone,
    // its text unchanged; a key file no loop names keeps its mode.
    void keyFilesMadePrivate()
    {
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath("x.ini"),
                          "[Loop]\ncontrol=CD1\n[Simulators]\nsize=1\n1\\name=SIM\n1\\program=sim\n"
                          "1\\arguments=--key-file @PLANT_DIR@/x.key --port 0\n[Plugins]\nsize=1\n"
                          "1\\name=jorv3cdcontrol\n1\\instance=CD1\n1\\arguments=K=@PLANT_DIR@/y.key, P=@SIM@\n"));
        const QByteArray text = "000102030405060708090a0b0c0d0e0f\n";
        const QFile::Permissions checkout =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        for (const char *name : {"x.key", "y.key", "other.key"}) {
            QVERIFY(writeFile(folder.filePath(name), text));
            QVERIFY(QFile::setPermissions(folder.filePath(name), checkout));
        }
        QList<PlantLoop> loops;
        QString error;
        QVERIFY2(jvl::demo::ReadPlantLoops(folder.path(), &loops, &error), qPrintable(error));
        for (const char *name : {"x.key", "y.key"}) {
            QCOMPARE(QFile::permissions(folder.filePath(name)) & ~(QFile::ReadUser | QFile::WriteUser),
                     QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner));
            QFile key(folder.filePath(name));
            QVERIFY(key.open(QIODevice::ReadOnly));
            QCOMPARE(key.readAll(), text);
        }
        QCOMPARE(QFile::permissions(folder.filePath("other.key")) & ~(QFile::ReadUser | QFile::WriteUser), checkout);
    }

    void faults_data()
    {
        QTest::addColumn<QByteArray>("loop");
        QTest::addColumn<QString>("error");

        const QByteArray good = "[Loop]\ncontrol=CD1\n[Simulators]\nsize=1\n1\\name=SIM\n1\\program=sim\n"
                                "[Plugins]\nsize=1\n1\\name=jorv3cdcontrol\n1\\instance=CD1\n1\\arguments=P=@SIM@\n";
        QTest::newRow("no port given") << QByteArray(good).replace("SIM", "LINE")
                                       << "no port for the simulator x.LINE";
        QTest::newRow("unknown placeholder")
            << QByteArray(good).replace("P=@SIM@", "P=@OTHER@")
            << "x: the arguments of CD1 names @OTHER@, which is no simulator of the loop";
        QTest::newRow("no control") << QByteArray(good).replace("control=CD1\n", "")
                                    << "x.ini: [Loop] names no control instance";
        QTest::newRow("program with a path") << QByteArray(good).replace("program=sim", "program=/bin/sh")
                                             << "x.ini: a simulator needs a name of letters, digits and '_' and a "
                                                "program of the build's bin folder";
    }

    void faults()
    {
        QFETCH(QByteArray, loop);
        QFETCH(QString, error);
        QTemporaryDir folder, config;
        QVERIFY(writeFile(folder.filePath("x.ini"), loop));
        QList<PlantLoop> loops;
        QString got;
        if (jvl::demo::ReadPlantLoops(folder.path(), &loops, &got))
            QVERIFY(!jvl::demo::WritePlantConfiguration(config.path(), loops, {{"x.SIM", 5000}}, 4801, &got));
        QCOMPARE(got, error);
    }
};

QTEST_GUILESS_MAIN(tst_PlantConfig)
#include "tst_plantconfig.moc"
