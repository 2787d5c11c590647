/*
 * Checks jvl::ParseHostOptions and the usage text without starting a host: argument lists go in as
 * a QStringList, and the fields of the returned HostOptions are compared. Qt Test calls
 * optionTable once for each row of optionTable_data, so a further option case is a further row
 * there. Options for the window and the peers are checked apart in windowOnlyOptions. The tests
 * share no state, so their order does not matter.
 */
#include <QtTest/QtTest>

#include <hostoptions.h>

using jvl::HostOptions;

// The option table of the host, parsed in process. The real program is run against the
// same table in tst_hostprogram.
class tst_HostOptions : public QObject
{
    Q_OBJECT
private slots:
    void usageText()
    {
        // Eleven text lines and one empty line each end with a line feed; these twelve line feeds
        // give 13 parts, of which 11 and 12 are empty. A further option line shifts the count and
        // the indexes below it.
        const QStringList lines = jvl::HostUsageText().split('\n');
        QCOMPARE(lines.size(), 13); // eleven lines, an empty one, and the final line feed
        QCOMPARE(lines.at(0), QString("jorv3 [options]"));
        QCOMPARE(lines.at(1), QString("   -d[plugins array name] daemon mode, run as root daemon or MS Windows service with 'DaemonPlugins' or given plugin array list"));
        QCOMPARE(lines.at(2), QString("   -i initial setup, clears plugin list to allow a fresh start in case of invalid configuration"));
        QCOMPARE(lines.at(3), QString("   -c[path] config path, if QT env is not desired, example /etc/jorv"));
        QCOMPARE(lines.at(4), QString("   -p[plugins array name], overwrite the 'StandardPlugins' plugin array name, this allows multiple plugin configurations"));
        QCOMPARE(lines.at(5), QString("   -M Turns on Master Publisher of Alarms and Messages"));
        QVERIFY(lines.at(6).startsWith("    PEER= path and plugin example PEER="));
        QVERIFY(lines.at(6).endsWith("jorv3multipeer.so"));
        QVERIFY(lines.at(7).startsWith("    DEST= peer address and port, example DEST=NULL:4801"));
        // The first "DEST=" of the line is followed by a blank and is not counted, since [^ ]+
        // needs at least one other character; DEST=NULL:4801 is the first of the three matches.
        QCOMPARE(lines.at(7).count(QRegularExpression("DEST=[^ ]+:4801")), 3);
        QCOMPARE(lines.at(8), QString("   -f or --fullscreen switch jorv main window to full screen mode"));
        // The file the host really writes (HostDebugFileName).
        QCOMPARE(lines.at(9), QString("   -l or --logfile turn on logging to a debug file "
                                      "logging/<yyyy-MM-dd_hh-mm>_debug.log in the folder jorv3 is started in, "
                                      "instead of standard output"));
        QCOMPARE(lines.at(10), QString("   -h or --help this help menu"));
        QCOMPARE(lines.at(11), QString());
        QVERIFY(jvl::HostUsageText().endsWith("\n\n"));
    }

    void optionTable_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("daemon");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("debugFile");
        QTest::addColumn<bool>("usage");
        QTest::addColumn<QStringList>("paths");

        const QStringList none;
        QTest::newRow("defaults") << none << false << "StandardPlugins" << false << false << none;
        QTest::newRow("-d alone") << QStringList{"-d"} << true << "DaemonPlugins" << false << false << none;
        QTest::newRow("-d with name") << QStringList{"-dLine1"} << true << "Line1" << false << false << none;
        QTest::newRow("-d then -p") << QStringList{"-d", "-pOther"} << true << "Other" << false << false << none;
        // The later option wins: -d without a name sets the list to DaemonPlugins and Other is
        // lost, while the row above ends with Other.
        QTest::newRow("-p then -d") << QStringList{"-pOther", "-d"} << true << "DaemonPlugins" << false << false << none;
        // Unlike -d, a bare -p has no default name: it replaces StandardPlugins with an empty one.
        QTest::newRow("-p alone is empty") << QStringList{"-p"} << false << "" << false << false << none;
        QTest::newRow("-c joined") << QStringList{"-c/etc/jorv"} << false << "StandardPlugins" << false << false << QStringList{"/etc/jorv"};
        QTest::newRow("-c takes next") << QStringList{"-c", "/tmp/x", "-d"} << true << "DaemonPlugins" << false << false << QStringList{"/tmp/x"};
        // Without joined text, -c takes the next argument whatever it looks like, so -h becomes a
        // path and the usage flag stays false.
        QTest::newRow("-c then -h is a path") << QStringList{"-c", "-h"} << false << "StandardPlugins" << false << false << QStringList{"-h"};
        QTest::newRow("-c last is ignored") << QStringList{"-d", "-c"} << true << "DaemonPlugins" << false << false << none;
        QTest::newRow("-l") << QStringList{"-l"} << false << "StandardPlugins" << true << false << none;
        QTest::newRow("--logfile") << QStringList{"--logfile"} << false << "StandardPlugins" << true << false << none;
        QTest::newRow("--log enables nothing") << QStringList{"--log"} << false << "StandardPlugins" << false << false << none;
        QTest::newRow("-h") << QStringList{"-h"} << false << "StandardPlugins" << false << true << none;
        QTest::newRow("--help") << QStringList{"--help"} << false << "StandardPlugins" << false << true << none;
        // Parsing ends at -h, so -dX leaves daemon mode off and the list name at its default.
        QTest::newRow("-h stops parsing") << QStringList{"-h", "-dX"} << false << "StandardPlugins" << false << true << none;
        QTest::newRow("-D is not -d") << QStringList{"-DX"} << false << "StandardPlugins" << false << false << none;
        QTest::newRow("unknown ignored") << QStringList{"bogus", "-x", "-dA"} << true << "A" << false << false << none;
    }
    void optionTable()
    {
        QFETCH(QStringList, arguments);
        const HostOptions o = jvl::ParseHostOptions(arguments);
        // QTEST compares with the column of that name in the current row, so the names here must
        // match those added in optionTable_data.
        QTEST(o.daemonMode, "daemon");
        QTEST(o.pluginListName, "list");
        QTEST(o.debugFile, "debugFile");
        QTEST(o.showUsage, "usage");
        QTEST(o.configurationPaths, "paths");
    }

    void windowOnlyOptions()
    {
        // Both dest= and DEST= are accepted, and peer= in lower case too. Destinations keep their
        // prefix and their order, while the peer plug-in file is stored without its prefix.
        const HostOptions o = jvl::ParseHostOptions(
            {"-M", "-i", "dest=127.0.0.1:4801", "DEST=NULL:4802", "peer=plugins/jorv3multipeer.so",
             "-f", "--fullscreen"});
        QVERIFY(o.masterOfAlarms);
        QVERIFY(o.initialSetup);
        QCOMPARE(o.peerDestinations, QStringList({"dest=127.0.0.1:4801", "DEST=NULL:4802"}));
        QCOMPARE(o.peerPluginFile, QString("plugins/jorv3multipeer.so"));
        QVERIFY(o.fullScreen);
        QVERIFY(!o.daemonMode);

        const HostOptions none = jvl::ParseHostOptions({"-d"});
        QVERIFY(!none.masterOfAlarms && !none.initialSetup && !none.fullScreen);
        QVERIFY(none.peerDestinations.isEmpty() && none.peerPluginFile.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_HostOptions)
#include "tst_hostoptions.moc"
