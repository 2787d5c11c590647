// Finding the ACB-6 boxes: ARP lines of both forms, the switch list, the checked ping range;
// an instance loaded through the real loader that runs a stub ARP program and a stub ping
// sweep; and the numbering of the boxes by switch port, asked of two real snmpd agents on
// 127.0.0.2 and 127.0.0.3 in both query forms; the lines that name each box found; and the
// traps and informs net-snmp's own tools send to the discovery's listener. Every address is
// a loopback one.
#include "lvm6discovery.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::voithlvm6::ArpPair;
using jvl::voithlvm6::Lvm6BoxDiscovery;
using jvl::voithlvm6::Lvm6Discovery;
using jvl::voithlvm6::Lvm6DiscoveryContext;
using jvl::voithlvm6::Lvm6SnmpClient;
using jvl::voithlvm6::SwitchProperties;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3voithlvm6";
// The address of a box or switch that has none yet. Rows that start from it expect the discovery
// to fill it in, and the rows that assign nothing expect to read it back unchanged.
const QString kNoMac = QStringLiteral("00-00-00-00-00-00");
// Used alike by the agents' configuration, the start-up probe, the discovery contexts and the
// notification tools. Log lines are searched for this text to show that the community stays out of
// them, so it must not occur in a line for another reason.
const QString kCommunity = QStringLiteral("jorv-test-community");
// Written without a leading dot, the other prefix with one, so the two rows of the switch test
// also cover both spellings. The agent's script is asked with a leading dot, which is why its
// first pattern adds a dot and its second does not.
const char kPortPrefix[] = "1.3.6.1.4.1.8072.9999.1";   // port -> MAC
const char kMacPrefix[] = ".1.3.6.1.4.1.8072.9999.2";   // MAC -> port
// The switches share the start 00-0b-00, which the switch filter of the test names, and so stay
// apart from the boxes, whose addresses start with 00-0a-1b.
const QString kSwitchA = QStringLiteral("00-0b-00-00-00-02");
const QString kSwitchB = QStringLiteral("00-0b-00-00-00-03");

// Under CI (the variable CI set, as CI services set it), which installs every tool the tests
// need (scripts/install-deps.sh): a tool missing there is a fault, not a reason to skip.
bool UnderCi()
{
    // An unset, blank, "0" or "false" value counts as not under CI, whatever its case: " False "
    // becomes "false" and gives false, while "1" or "true" gives true.
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != QLatin1String("0") && ci != QLatin1String("false");
}

// A tool the test needs is not installed: the test fails under CI, where a skip would pass it
// untested, and is skipped elsewhere.
#define MISSING_TOOL(what)                                                                      \
    do {                                                                                        \
        if (UnderCi())                                                                          \
            QFAIL(what " not installed, and CI installs it (scripts/install-deps.sh)");        \
        QSKIP(what " not installed (scripts/install-deps.sh installs it)");                    \
    } while (false)

QStringList Repeated(int n, const QString &text)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << text;
    return list;
}

// An executable shell script.
bool WriteScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The interpreter line is put in front here, so a body holds the commands alone.
    f.write("#!/bin/sh\n" + body);
    // Closed before anyone runs it: the buffered text must be on disk, and Linux refuses to
    // execute a file that is still open for writing.
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that cannot be opened reads as no lines, so a test can poll a record before the script
// has written it for the first time. Empty lines are dropped, the one after the last line break
// included.
QStringList ReadLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A discovery context over the test's own settings and address lists.
Lvm6DiscoveryContext MakeContext(const Lvm6Discovery &settings, const bool &portDetection, int zones, int boxes,
                                 int switches, QStringList &links, QStringList &macs, QStringList &switchIps,
                                 QStringList &switchMacs)
{
    // The context holds pointers to the caller's objects, not copies: the discovery writes its
    // results into these lists, where the tests read them. They must therefore outlive every
    // discovery made from the context.
    Lvm6DiscoveryContext c;
    c.settings = &settings;
    c.portDetection = &portDetection;
    c.zones = zones;
    c.boxes = boxes;
    c.switches = switches;
    c.linkSettings = &links;
    c.linkMacs = &macs;
    c.switchIps = &switchIps;
    c.switchMacs = &switchMacs;
    return c;
}

// Box i of the switch test: its MAC address and the address the ARP table gives it.
QString BoxMac(int i)
{
    // Counted from 1 in two hexadecimal digits: box 0 ends in 01, box 9 in 0a and box 24 in 19.
    return QStringLiteral("00-0a-1b-00-00-%1").arg(i + 1, 2, 16, QLatin1Char('0'));
}
QString BoxIp(int i)
{
    return QStringLiteral("127.0.1.%1").arg(50 - i);
}

// One snmpd on a loopback address, with a persistent pass script that answers the test's two
// subtrees: port p -> the MAC address on it, and MAC address -> its port.
class Agent
{
public:
    // A test that leaves early through a failed check still ends its snmpd here.
    ~Agent() { stop(); }
    // ports: switch port -> MAC address on it.
    bool start(const QString &dir, const QString &address, quint16 port, const QMap<int, QString> &ports)
    {
        // The script follows net-snmp's persistent pass protocol: PING is answered with PONG, a
        // request is a command line followed by its OID line, and an answer is three lines, the
        // OID, the type and the value, or else NONE. A set brings one line more, which has to be
        // read too, or it would be taken for the next command. The address in the file name keeps
        // two agents in one directory apart.
        const QString pass = dir + QStringLiteral("/pass-%1.sh").arg(address);
        // A persistent script: one process for every request, as many as a port query sends.
        QByteArray script = "while read -r command; do\n"
                            "  case \"$command\" in\n"
                            "  PING) echo PONG;;\n"
                            "  set) read -r oid; read -r value; echo not-writable;;\n"
                            "  getnext) read -r oid; echo NONE;;\n"
                            "  get) read -r oid\n"
                            "    case \"$oid\" in\n";
        // Each entry becomes two case patterns, one for each direction of the query, so both query
        // forms see the same wiring.
        for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
            // A copy, because replace() changes the string in place. The octet type wants the
            // bytes in hexadecimal with blanks between them: 00-0a-1b-00-00-19 is sent as "00 0a
            // 1b 00 00 19".
            QString bytes = it.value();
            script += QStringLiteral("    .%1.%2) printf '%s\\noctet\\n%3\\n' \"$oid\";;\n")
                          .arg(QLatin1String(kPortPrefix)).arg(it.key()).arg(bytes.replace(QLatin1Char('-'), QLatin1Char(' ')))
                          .toLatin1();
            // In the other direction the MAC address is part of the OID, one decimal number for
            // each byte: 00-0a-1b-00-00-19 becomes 0.10.27.0.0.25 after the prefix, and the answer
            // is the port as an integer.
            QStringList decimals;
            for (const QString &g : it.value().split(QLatin1Char('-')))
                decimals << QString::number(g.toUInt(nullptr, 16));
            script += QStringLiteral("    %1.%2) printf '%s\\ninteger\\n%3\\n' \"$oid\";;\n")
                          .arg(QLatin1String(kMacPrefix), decimals.join(QLatin1Char('.'))).arg(it.key())
                          .toLatin1();
        }
        // An OID without a pattern is answered NONE, such as port 2 of the second switch, where
        // nothing is plugged in. As getnext says NONE as well, the subtrees can be read by exact
        // OIDs but not walked.
        script += "    *) echo NONE;;\n    esac;;\n  esac\ndone\n";
        const QString conf = dir + QStringLiteral("/snmpd-%1.conf").arg(address);
        QFile c(conf);
        if (!WriteScript(pass, script) || !c.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The community is accepted from loopback addresses alone, and the subtree handed to the
        // script is the common parent of both prefixes.
        c.write(QStringLiteral("agentaddress udp:%1:%2\nrocommunity %3 127.0.0.0/8\npass_persist .1.3.6.1.4.1.8072.9999 %4\n")
                    .arg(address).arg(port).arg(kCommunity, pass)
                    .toLatin1());
        // Puts the configuration on disk before snmpd is started to read it.
        c.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A directory of its own for the state snmpd keeps, so that two agents running at once do
        // not write the same files.
        env.insert(QStringLiteral("SNMP_PERSISTENT_DIR"), dir + QStringLiteral("/persist-") + address);
        env.insert(QStringLiteral("MIBS"), QString());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With -f snmpd stays in the foreground and remains the process held here; as a daemon it
        // would detach, and stop() could not reach it. -C together with -c makes it read this
        // configuration and none of the machine's own.
        m_process.start(Program(), {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-c"), conf,
                                    QStringLiteral("-Lf"), dir + QStringLiteral("/snmpd-%1.log").arg(address)});
        if (!m_process.waitForStarted())
            return false;
        // Up once it answers a plain read.
        bool answered = false;
        // The callback writes to a local variable, which is declared before the probe so that it
        // lives longer. An outcome other than an answer leaves it false, and the loop asks again.
        Lvm6SnmpClient probe([&](const Lvm6SnmpClient::Answer &a) {
            answered = a.outcome == Lvm6SnmpClient::Outcome::Answer;
        });
        // Ends early when snmpd has exited, for instance because it could not bind its port:
        // further reads could not succeed.
        for (int attempt = 0; attempt < 10 && !answered && m_process.state() == QProcess::Running; ++attempt) {
            // The OID is sysUpTime.0, which snmpd answers by itself. A reply shows that the agent
            // and its community work, but says nothing about the pass script.
            if (!probe.Get(address, port, kCommunity.toLatin1(), {1, 3, 6, 1, 2, 1, 1, 3, 0}, 0, nullptr))
                return false;
            // The condition polls the client as well as testing it, so replies are taken in while
            // the wait runs. An attempt ends once no request is outstanding, or after 5 seconds.
            QTest::qWaitFor([&] { probe.Poll(); return probe.Outstanding() == 0; }, 5000);
        }
        return answered;
    }
    void stop()
    {
        // Makes a second call harmless, such as the destructor's after an explicit stop.
        if (m_process.state() != QProcess::NotRunning) {
            // Asked to end first, and killed only if it is still running after 5 seconds.
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            // Collects the process after a kill; when it had already ended, this returns at once.
            m_process.waitForFinished(1000);
        }
    }
    static QString Program()
    {
        // Given a list of directories, findExecutable looks there and not in PATH, where the sbin
        // directories are often absent for a plain user. An empty result means that snmpd is not
        // installed, and the caller takes it so.
        return QStandardPaths::findExecutable(QStringLiteral("snmpd"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                               QStringLiteral("/sbin")});
    }

private:
    QProcess m_process;
};

// A UDP port free on both agents' addresses at this moment.
quint16 FreeUdpPort()
{
    // The context has a single SNMP port for all switches, so both agents need the same number.
    // The system picks one for the first address and the second is tried with it; if it is taken
    // there, the next round starts with another.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QUdpSocket a;
        QUdpSocket b;
        if (a.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0)
            && b.bind(QHostAddress(QStringLiteral("127.0.0.3")), a.localPort()))
            return a.localPort();
    }
    // No common port in 20 rounds; the caller's check on the port turns this into a failure.
    return 0;
}

} // namespace

// Three kinds of test share this class: plain functions checked against tables, instances loaded
// by the real loader, and a discovery built directly on lists the test owns. QtTest runs the slots
// in the order of their declaration, so moving one changes what has run before it in this process.
class tst_VoithLVM6Discovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arpLines_data();
    void arpLines();
    void switchProperties_data();
    void switchProperties();
    void defaultSwitchPorts_data();
    void defaultSwitchPorts();
    void pingRange_data();
    void pingRange();
    void arpFillsBoxAddresses_data();
    void arpFillsBoxAddresses();
    void pingSweepThenArp();
    void macWriteNamesWriter();
    // Before any switch query: the listener is the first of net-snmp an instance uses.
    void notificationsFromSwitches();
    void switchPortNumbering_data();
    void switchPortNumbering();
    void arpLinesNameTheirBoxes_data();
    void arpLinesNameTheirBoxes();

private:
    // Loads "<name>" with 16 zones (two boxes) on closed loopback ports, a key file and the
    // arguments (each after the tag prefix).
    jvl::test::LoadedPlugin loadWith(const QString &name, const QStringList &arguments, int verbose = 1);

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    // Holds the scripts, the records they write and the agents' files, and is removed with the
    // test object. Tests share it, so their file names have to differ unless the file is rewritten
    // on purpose.
    QTemporaryDir m_dir;
};

// A check that fails here keeps QtTest from running the other tests, so they may rely on the
// fixture and the directory.
void tst_VoithLVM6Discovery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_VoithLVM6Discovery::arpLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    // The one form expected of every accepted line, however it was written: lower case, dashes,
    // two digits for each byte.
    const QString ip = QStringLiteral("127.0.5.21");
    const QString mac = QStringLiteral("00-0a-1b-2c-3d-4e");
    QTest::newRow("windows") << "  127.0.5.21           00-0a-1b-2c-3d-4e     dynamic   " << ip << mac;
    QTest::newRow("parenthesised") << "? (127.0.5.21) at 00:0a:1b:2c:3d:4e [ether] on eth0" << ip << mac;
    // Output with Windows line ends, split at the line feed, leaves a carriage return on each
    // line; it must not spoil the match.
    QTest::newRow("carriage return") << "127.0.5.21 00-0a-1b-2c-3d-4e dynamic\r" << ip << mac;
    QTest::newRow("upper case") << "? (127.0.5.21) at 00:0A:1B:2C:3D:4E [ether] on lo" << ip << mac;
    // One leading zero left out gives 16 characters and is still accepted, with the zero restored.
    // Two left out, as in the row of 15 characters, make the line refused.
    QTest::newRow("16 characters") << "127.0.5.21 0-0a-1b-2c-3d-4e dynamic" << ip << mac;
    QTest::newRow("dotted") << "127.0.5.21 00.0a.1b.2c.3d.4e" << ip << mac;
    QTest::newRow("15 characters") << "? (127.0.5.21) at 0:a:1b:2c:3d:4e [ether] on lo" << QString() << QString();
    // Has a valid IP address but no MAC address. Half a pair is no pair: both results are expected
    // empty.
    QTest::newRow("windows header") << "Interface: 127.0.0.1 --- 0x3" << QString() << QString();
    QTest::newRow("column titles") << "  Internet Address      Physical Address      Type" << QString() << QString();
    QTest::newRow("incomplete") << "? (127.0.5.22) at <incomplete> on lo" << QString() << QString();
    QTest::newRow("octet above 255") << "127.0.5.256 00-0a-1b-2c-3d-4e" << QString() << QString();
    QTest::newRow("empty") << "   " << QString() << QString();
}

void tst_VoithLVM6Discovery::arpLines()
{
    QFETCH(QString, line);
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    // Refusal shows as two empty strings in the pair, so the rows need no separate column for it.
    const ArpPair pair = jvl::voithlvm6::ParseArpLine(line);
    QCOMPARE(pair.ip, ip);
    QCOMPARE(pair.mac, mac);
}

void tst_VoithLVM6Discovery::switchProperties_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("firstPort");
    QTest::addColumn<int>("offset");
    // 10 zones: 16 ports unless given.
    QTest::newRow("first") << "00-80-63-00-00-01" << 0 << 24 << 5 << 0;
    // The offset is the sum of the ports of the switches listed before: 24 here. This entry names
    // no port count and gets the 16 for 10 zones, so the next one starts at 24 + 16 = 40.
    QTest::newRow("MAC alone") << "00-80-63-00-00-02" << 1 << 16 << 5 << 24;
    QTest::newRow("no first port") << "00-80-63-00-00-03" << 2 << 8 << 5 << 40;
    // Position -1 marks a switch that is not in the list; the other three values are expected to
    // equal those of the last entry.
    QTest::newRow("unlisted") << "00-80-63-00-00-04" << -1 << 8 << 5 << 40;
}

void tst_VoithLVM6Discovery::switchProperties()
{
    QFETCH(QString, mac);
    // The three entries cover the forms an entry may take: with ports and first port, with the MAC
    // address alone, and with ports but no first port. First port 5 is expected for all of them.
    const QStringList list{QStringLiteral("00-80-63-00-00-01:24:5"), QStringLiteral("00-80-63-00-00-02"),
                           QStringLiteral("00-80-63-00-00-03:8")};
    const SwitchProperties p = jvl::voithlvm6::LookupSwitchProperties(list, mac, 10, 8);
    QTEST(p.position, "position");
    QTEST(p.ports, "ports");
    QTEST(p.firstPort, "firstPort");
    QTEST(p.portOffset, "offset");
}

void tst_VoithLVM6Discovery::defaultSwitchPorts_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("ports");
    // With 8 zones to a box, 10 zones need 2 boxes, and 128 need 16, which just fill a switch of
    // 16 ports. 130 zones need 17 boxes, one too many for it, hence 24.
    QTest::newRow("10") << 10 << 16;
    QTest::newRow("128") << 128 << 16;
    QTest::newRow("130") << 130 << 24;
    // 25 boxes are too many for one switch of 24 ports, but two of 16 have room for 32, so the
    // answer falls back to 16. 300 zones need 38 boxes, more than 32, and get 24 again.
    QTest::newRow("200") << 200 << 16;
    QTest::newRow("300") << 300 << 24;
}

void tst_VoithLVM6Discovery::defaultSwitchPorts()
{
    QFETCH(int, zones);
    QTEST(jvl::voithlvm6::DefaultSwitchPorts(zones, 8), "ports");
}

void tst_VoithLVM6Discovery::pingRange_data()
{
    // An empty address in a row means that the range must be refused. Accepted is a base of
    // exactly three decimal octets with a host from 1 to 254; anything beyond that would end up in
    // the arguments of the ping program.
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("host");
    QTest::addColumn<QString>("address");
    QTest::newRow("taken") << "127.0.0" << 10 << "127.0.0.10";
    QTest::newRow("last host") << "127.0.0" << 254 << "127.0.0.254";
    QTest::newRow("host 0") << "127.0.0" << 0 << QString();
    QTest::newRow("broadcast host") << "127.0.0" << 255 << QString();
    QTest::newRow("four octets") << "127.0.0.1" << 10 << QString();
    QTest::newRow("two octets") << "127.0" << 10 << QString();
    QTest::newRow("octet above 255") << "127.0.300" << 10 << QString();
    QTest::newRow("not decimal") << "127.0.0x1" << 10 << QString();
    QTest::newRow("extra argument") << "127.0.0 -f" << 10 << QString();
    QTest::newRow("shell text") << "127.0.0;true" << 10 << QString();
    QTest::newRow("empty") << "" << 10 << QString();
}

void tst_VoithLVM6Discovery::pingRange()
{
    QFETCH(QString, base);
    QFETCH(int, host);
    QFETCH(QString, address);
    QString built;
    // The return value and the text are both checked: a refused range must give false and also
    // leave the text empty.
    QCOMPARE(jvl::voithlvm6::PingAddress(base, host, &built), !address.isEmpty());
    QCOMPARE(built, address);
    // The command text is split at blanks into a program and its arguments.
    QString program;
    QStringList arguments;
    // The text has blanks at both ends and a double one in the middle, none of which may produce
    // an empty argument. The placeholders %1 and %2 come through the split as they are.
    QVERIFY(jvl::voithlvm6::SplitCommand(QStringLiteral(" ping  -n 1 -w %1 %2 "), &program, &arguments));
    QCOMPARE(program, QStringLiteral("ping"));
    QCOMPARE(arguments, (QStringList{"-n", "1", "-w", "%1", "%2"}));
    // Blanks alone name no program, which must be reported as a failure.
    QVERIFY(!jvl::voithlvm6::SplitCommand(QStringLiteral("  "), &program, &arguments));
}

jvl::test::LoadedPlugin tst_VoithLVM6Discovery::loadWith(const QString &name, const QStringList &arguments,
                                                                   int verbose)
{
    const QString p = name + QStringLiteral(".VoithLVM6");
    // Seeded before the first start, since the number of zones decides how many boxes the instance
    // has: 16 zones make two.
    if (!m_fixture->seedTag(p, "voithlvm6", ".Setup.NbrZones", JorvVArray{16})
        || !m_fixture->seedTag(p, "voithlvm6", ".VerboseLevel", JorvVArray{verbose}))
        return {};
    {
        // The per-box tags take their defaults with a new record: one start first.
        auto first = m_fixture->load(name, kPlugin, {});
        // The wait for the alarm tag makes sure the first start got as far as publishing. The
        // instance is then released at the end of this block, before its stored settings are
        // changed.
        if (!QTest::qWaitFor([&] { return Fixture::published(p + ".AlarmData"); }))
            return {};
    }
    // One address for each of the two boxes, on ports where nothing listens, so the connections
    // fail at once and without any hardware.
    if (!m_fixture->seedTag(p, "voithlvm6", ".Link.Settings",
                            JorvVArray{QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort()),
                                       QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort())}))
        return {};
    // With a key the links try their closed ports, and each failure is a connection change.
    const QString keyPath = m_fixture->storagePath() + QStringLiteral("/acb6.key");
    QFile key(keyPath);
    // The permissions are narrowed to the owner while the file is still empty, before the key is
    // written.
    if (!key.open(QIODevice::WriteOnly | QIODevice::Truncate) || !key.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return {};
    key.write("2b7e151628aed2a6abf7158809cf4f3c\n");
    // The key has to be on disk before the instance starts and reads it.
    key.close();
    QStringList all{p + QStringLiteral(".Link.AesKeyFile=") + keyPath};
    // Callers give the part after the prefix: for LP, ".Addressing.PingTimeout=300" becomes
    // "LP.VoithLVM6.Addressing.PingTimeout=300".
    for (const QString &a : arguments)
        all << p + a;
    return m_fixture->load(name, kPlugin, all);
}

void tst_VoithLVM6Discovery::arpFillsBoxAddresses_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("ips");
    QTest::addColumn<QStringList>("macs");
    QTest::newRow("filter") << "00-0a-1b" << QStringList{"127.0.0.21", "127.0.0.22"}
                            << QStringList{"00-0a-1b-2c-3d-4e", "00-0a-1b-2c-3d-4f"};
    // Another filter keeps the boxes' addresses; an empty one assigns nothing at all.
    QTest::newRow("other filter") << "00-0a-1c" << QStringList() << QStringList();
    QTest::newRow("empty filter") << "" << QStringList() << QStringList();
}

void tst_VoithLVM6Discovery::arpFillsBoxAddresses()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, ips);
    QFETCH(QStringList, macs);
    // The program text is split at blanks: the script's path has none.
    const QString name = QStringLiteral("LA%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
    // Each row has its own record and script, so a line left by one row cannot satisfy the next.
    const QString record = m_dir.filePath(name + QStringLiteral(".record"));
    const QString arp = m_dir.filePath(name + QStringLiteral("-arp.sh"));
    QVERIFY(WriteScript(arp, QStringLiteral("echo \"arp $*\" >> '%1'\n").arg(record).toLatin1()
                                 + "cat <<'END'\r\n"
                                   "\r\n"
                                   "Interface: 127.0.0.1 --- 0x3\r\n"
                                   "  Internet Address      Physical Address      Type\r\n"
                                   "  127.0.0.21            00-0a-1b-2c-3d-4e     dynamic\r\n"
                                   "  127.0.0.23            00-99-00-00-00-01     dynamic\r\n"
                                   "? (127.0.0.22) at 00:0A:1B:2C:3D:4F [ether] on lo\n"
                                   "? (127.0.0.24) at 00:0a:1b:2c:3d:50 [ether] on lo\n"
                                   "END\n"));
    const QString p = name + QStringLiteral(".VoithLVM6");
    // Set up before the instance is loaded, as the discovery runs, and logs, during the start.
    LogCapture log;
    // A switch filter keeps the discovery on when the box filter is empty.
    auto loader = loadWith(name, {QStringLiteral(".Addressing.ArpProgram=%1 -a").arg(arp),
                                  QStringLiteral(".Addressing.ACB6MACAddrFilter=%1").arg(filter),
                                  QStringLiteral(".Addressing.SwitchMACAddrFilter=00-99")},
                          2);
    QVERIFY(loader);
    // Compares the whole record: one run, with exactly this argument.
    QTRY_COMPARE(ReadLines(record), QStringList{"arp -a"});
    if (ips.isEmpty()) {
        // Waits for the end of the run first. Before that, the checks below would pass simply
        // because nothing had been assigned yet.
        QTRY_VERIFY(log.contains(QStringLiteral("arp process finished normally")));
        QVERIFY(!log.contains(QStringLiteral("added new IP address")));
        QCOMPARE(Fixture::list(p + ".Link.MACAddr"), (QVariantList{kNoMac, kNoMac}));
        QVERIFY(Fixture::value(p + ".Link.Settings", 0).toString().startsWith(QStringLiteral("127.0.0.1:")));
    } else {
        // The first two boxes found fill the boxes in order; each keeps its port.
        QTRY_COMPARE(Fixture::list(p + ".Link.MACAddr"), (QVariantList{macs.at(0), macs.at(1)}));
        const QVariantList settings = Fixture::list(p + ".Link.Settings");
        QCOMPARE(settings.size(), 2);
        for (int box = 0; box < 2; ++box) {
            QVERIFY2(settings.at(box).toString().startsWith(ips.at(box) + QLatin1Char(':')),
                     qPrintable(settings.at(box).toString()));
        }
        for (int box = 0; box < 2; ++box) {
            // Exactly one line for each box, with link numbers counted from 1 while the loop
            // counts from 0.
            QCOMPARE(log.matching(QStringLiteral("added new IP address '%1' for link #%2 with MAC address '%3'")
                                      .arg(ips.at(box)).arg(box + 1).arg(macs.at(box))).size(), 1);
        }
    }
    Fixture::unload(loader);
}

void tst_VoithLVM6Discovery::pingSweepThenArp()
{
    // The boxes are not reachable: each failed connection asks for a sweep, and those that
    // come while one runs do not restart it.
    const QString record = m_dir.filePath(QStringLiteral("sweep.record"));
    const QString arp = m_dir.filePath(QStringLiteral("sweep-arp.sh"));
    const QString ping = m_dir.filePath(QStringLiteral("sweep-ping.sh"));
    QVERIFY(WriteScript(arp, QStringLiteral("echo arp >> '%1'\n").arg(record).toLatin1()));
    // The pause keeps the sweep busy long enough for further connection failures to arrive during
    // it. Exit code 1 is what an unanswered ping gives, and the sweep must go on to the next host
    // and then to ARP all the same.
    QVERIFY(WriteScript(ping, QStringLiteral("echo \"ping $*\" >> '%1'\nsleep 0.2\nexit 1\n").arg(record).toLatin1()));
    LogCapture log;
    auto loader = loadWith(QStringLiteral("LP"),
                           {QStringLiteral(".Addressing.ArpProgram=%1").arg(arp),
                            QStringLiteral(".Addressing.PingProgram=") + ping + QStringLiteral(" -c 1 -W %1 %2"),
                            QStringLiteral(".Addressing.PingTimeout=300"),
                            QStringLiteral(".Addressing.PingAddressRange=127.0.0.10-12"),
                            QStringLiteral(".Addressing.ACB6MACAddrFilter=00-0a-1b")},
                           2);
    QVERIFY(loader);
    const QStringList sweep{"ping -c 1 -W 300 127.0.0.10", "ping -c 1 -W 300 127.0.0.11",
                            "ping -c 1 -W 300 127.0.0.12", "arp"};
    // Five lines are the ARP run of the start plus the four of one sweep. There may be more by
    // now, because a later failure may begin another sweep, so only the first five are compared.
    QTRY_VERIFY_WITH_TIMEOUT(ReadLines(record).size() >= 5, 20000);
    const QStringList lines = ReadLines(record);
    // The ARP run of the start, then the sweep, each host once and in order, then ARP.
    QCOMPARE(lines.first(), QStringLiteral("arp"));
    QCOMPARE(lines.mid(1, 4), sweep);
    QVERIFY(log.contains(QStringLiteral("not restarted")));
    Fixture::unload(loader);
}

void tst_VoithLVM6Discovery::macWriteNamesWriter()
{
    // A box's MAC address written by a client: the change names its writer, the box
    // left alone is not mentioned.
    LogCapture log;
    auto loader = loadWith(QStringLiteral("LM"), {});
    QVERIFY(loader);
    QTRY_VERIFY(Fixture::published(QStringLiteral("LM.VoithLVM6.AlarmData")));
    // Index 1 is link #2. The address is written in upper case, and both the log line and the tag
    // are expected to show it in lower case.
    Fixture::write(QStringLiteral("LM.VoithLVM6.Link.MACAddr"), 1, QStringLiteral("00-0A-1B-2C-3D-4E"));
    // The pattern stops at the opening quote of the writer's name: that a writer is given is
    // checked, not which one.
    QTRY_VERIFY(log.contains(QStringLiteral("link #2 MAC address set to '00-0a-1b-2c-3d-4e' by '")));
    QVERIFY(!log.contains(QStringLiteral("link #1 MAC address set")));
    QCOMPARE(Fixture::value(QStringLiteral("LM.VoithLVM6.Link.MACAddr"), 1).toString(), QStringLiteral("00-0a-1b-2c-3d-4e"));
    Fixture::unload(loader);
}

void tst_VoithLVM6Discovery::switchPortNumbering_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("secondSwitch");
    // Asks each port for the MAC address on it; the next row asks for the port of each MAC address
    // instead. Both must lead to the same numbering.
    QTest::newRow("port-indexed") << QString::fromLatin1(kPortPrefix) << true;
    QTest::newRow("MAC-indexed") << QString::fromLatin1(kMacPrefix) << true;
    // An unanswered switch leaves the result incomplete: the stored addresses stay.
    QTest::newRow("switch silent") << QString::fromLatin1(kPortPrefix) << false;
}

void tst_VoithLVM6Discovery::switchPortNumbering()
{
    QFETCH(QString, prefix);
    QFETCH(bool, secondSwitch);
    if (Agent::Program().isEmpty())
        MISSING_TOOL("snmpd is");
    // 200 zones: 25 boxes, 24 on the first switch's ports 1 to 24, the last on the second
    // switch's port 3, where a PC sits on port 1.
    const int boxes = 25;
    QMap<int, QString> portsA;
    // Box i sits on port i + 1, so the port order is the box order the test expects.
    for (int i = 0; i < 24; ++i)
        portsA.insert(i + 1, BoxMac(i));
    const QMap<int, QString> portsB{{1, QStringLiteral("00-99-00-00-00-01")}, {3, BoxMac(24)}};
    const quint16 port = FreeUdpPort();
    QVERIFY(port);
    Agent a;
    Agent b;
    QVERIFY(a.start(m_dir.path(), QStringLiteral("127.0.0.2"), port, portsA));
    if (secondSwitch)
        QVERIFY(b.start(m_dir.path(), QStringLiteral("127.0.0.3"), port, portsB));

    // The ARP table lists the boxes backwards, so that only the ports give their order.
    QByteArray table = "? (127.0.0.2) at 00:0b:00:00:00:02 [ether] on lo\n"
                       "  127.0.0.3             00-0b-00-00-00-03     dynamic\n";
    for (int i = boxes - 1; i >= 0; --i)
        table += QStringLiteral("? (%1) at %2 [ether] on lo\n").arg(BoxIp(i), BoxMac(i)).toLatin1();
    const QString arp = m_dir.filePath(QStringLiteral("switch-arp.sh"));
    QVERIFY(WriteScript(arp, "cat <<'END'\n" + table + "END\n"));

    Lvm6Discovery settings;
    settings.arpProgram = arp;
    settings.acb6MacFilter = QStringLiteral("00-0a-1b");
    settings.switchMacFilter = QStringLiteral("00-0b-00");
    settings.snmpPortQueryPrefix = prefix;
    // The first switch gives 24 ports from port 1, the second 4 from port 3. The box on the second
    // switch's port 3 is therefore number 24 + (3 - 3) + 1 = 25, and the PC on port 1 lies below
    // the range.
    settings.switchAddressPorts = QStringList{kSwitchA + QStringLiteral(":24:1"), kSwitchB + QStringLiteral(":4:3")};
    const bool portDetection = true;
    QStringList links;
    // Each stored address has a port of its own, 7000 upwards, which later shows that an entry got
    // a new address and kept its port.
    for (int i = 0; i < boxes; ++i)
        links << QStringLiteral("127.0.0.1:%1").arg(7000 + i);
    // Kept aside because the discovery writes into links itself; the silent switch row compares
    // against this copy.
    const QStringList stored = links;
    QStringList macs = Repeated(boxes, kNoMac);
    QStringList switchIps = Repeated(2, QStringLiteral("127.0.0.1"));
    QStringList switchMacs = Repeated(2, kNoMac);
    QStringList lines;
    QMap<QString, QStringList> published;
    Lvm6DiscoveryContext c = MakeContext(settings, portDetection, 200, boxes, 2, links, macs, switchIps, switchMacs);
    c.log = [&](int, const QString &text) {
        // Every text is kept, whatever its level, and also printed, so that a failed run can be
        // followed in the test output.
        lines << text;
        qDebug().noquote() << text;
    };
    // Keeps the last list published under each suffix, to be compared with the lists the discovery
    // changed in place.
    c.publish = [&](const char *suffix, const QStringList &texts) { published[QLatin1String(suffix)] = texts; };
    c.community = kCommunity.toLatin1();
    c.snmpPort = port;
    // Declared after the lists, the settings and the callbacks' targets, and so destroyed before
    // them: it holds pointers and references to them all.
    Lvm6BoxDiscovery discovery(c);
    discovery.StartArpProcess();

    // The phrase occurs in the lines of a complete result as well as in that of an incomplete one,
    // so this single wait serves all three rows.
    QTRY_VERIFY_WITH_TIMEOUT(!lines.filter(QStringLiteral("switch port detection")).isEmpty(), 20000);
    // The addresses of the switches come from the ARP table alone, so they are expected even when
    // the second switch does not answer.
    QCOMPARE(switchIps, (QStringList{"127.0.0.2", "127.0.0.3"}));
    QCOMPARE(switchMacs, (QStringList{kSwitchA, kSwitchB}));
    QVERIFY(lines.filter(kCommunity).isEmpty());
    if (!secondSwitch) {
        // 24 boxes were found on the first switch. One missing is enough to keep all stored
        // addresses: a partial numbering must not be applied.
        QVERIFY(!lines.filter(QStringLiteral("switch port detection incomplete (24 of 25")).isEmpty());
        QCOMPARE(links, stored);
        QCOMPARE(macs, Repeated(boxes, kNoMac));
        return;
    }
    QStringList expectedLinks;
    QStringList expectedMacs;
    for (int i = 0; i < boxes; ++i) {
        expectedLinks << QStringLiteral("%1:%2").arg(BoxIp(i)).arg(7000 + i);
        expectedMacs << BoxMac(i);
    }
    QCOMPARE(links, expectedLinks);
    QCOMPARE(macs, expectedMacs);
    QCOMPARE(published.value(QStringLiteral(".Link.Settings")), expectedLinks);
    QCOMPARE(published.value(QStringLiteral(".Link.MACAddr")), expectedMacs);
    // One line for each box, naming the cause of the change.
    QCOMPARE(lines.filter(QStringLiteral("by box discovery: switch port detection")).size(), boxes);
    // The PC can be seen only when the ports are asked one by one. A query by MAC address asks for
    // the boxes, so there the line is not required.
    QVERIFY(!lines.filter(QStringLiteral("found any MAC '00-99-00-00-00-01' at port #1")).isEmpty()
            || prefix == QLatin1String(kMacPrefix));
}

namespace {

// A discovery on its own, with its settings and addresses held by the test.
struct Bench
{
    Lvm6Discovery settings;
    // Stays false, so the order of the ARP lines, not that of switch ports, numbers the boxes and
    // no switch agent is needed.
    bool portDetection = false;
    QStringList links;
    QStringList macs;
    QStringList switchIps{QStringLiteral("127.0.0.1")};
    QStringList switchMacs{kNoMac};
    QStringList lines;
    // Declared last and so destroyed first, while the members its context points at still exist.
    // For the same reason a Bench must not be copied or moved once started.
    std::unique_ptr<Lvm6BoxDiscovery> discovery;

    void start(int boxes, const QString &arp, quint16 notifyPort = 0)
    {
        // The caller fills links and macs before this call, one entry for each box. No ARP run is
        // started here; a test that wants one asks for it.
        settings.arpProgram = arp;
        settings.acb6MacFilter = QStringLiteral("00-0a-1b");
        Lvm6DiscoveryContext c =
            MakeContext(settings, portDetection, boxes * 8, boxes, 1, links, macs, switchIps, switchMacs);
        c.log = [this](int, const QString &text) { lines << text; };
        c.publish = [](const char *, const QStringList &) {};
        c.community = kCommunity.toLatin1();
        c.notifyAddress = QStringLiteral("127.0.0.1");
        c.notifyPort = notifyPort;
        discovery = std::make_unique<Lvm6BoxDiscovery>(c);
    }
};

// A free UDP port on 127.0.0.1 at this moment.
quint16 FreeLoopbackUdpPort()
{
    // The socket closes on return and so frees the port for the listener. A result of 0 means the
    // bind failed, which the caller checks.
    QUdpSocket probe;
    return probe.bind(QHostAddress(QHostAddress::LocalHost), 0) ? probe.localPort() : 0;
}

// The bytes of the packets a net-snmp tool run with -d says it received, from its dump
// lines ("0000: 30 46 02 01  01 04 ...    0F..").
QByteArray ReceivedBytes(const QByteArray &output)
{
    // Takes the hexadecimal pairs after the offset and leaves out the text column. One or two
    // blanks may follow a pair, as the dump has a wider gap within a line; the still wider gap
    // before the text ends the match.
    static const QRegularExpression dump(QStringLiteral("^[0-9A-F]{4}: ((?:[0-9A-F]{2} {1,2})+)"));
    QByteArray bytes;
    bool received = false;
    for (const QByteArray &line : output.split('\n')) {
        // The heading before a dump tells its direction, and the state holds until the next
        // heading. Without it, bytes the tool sent itself could pass for an answer.
        if (line.startsWith("Received "))
            received = true;
        else if (line.startsWith("Sending "))
            received = false;
        const QRegularExpressionMatch m = dump.match(QString::fromLatin1(line));
        if (received && m.hasMatch())
            bytes += QByteArray::fromHex(m.captured(1).toLatin1());
    }
    return bytes;
}

} // namespace

void tst_VoithLVM6Discovery::arpLinesNameTheirBoxes_data()
{
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QStringList>("knownMacs");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("single box") << 1 << QStringList{kNoMac}
                                << QStringList{"just single ACB-6 with IP address '127.0.0.21' and MAC address "
                                               "'00-0a-1b-2c-3d-4e'"};
    QTest::newRow("boxes known by MAC")
        << 2 << QStringList{"00-0a-1b-2c-3d-4f", "00-0a-1b-2c-3d-4e"}
        << QStringList{"found new IP address '127.0.0.21' for link #2 matching MAC address '00-0a-1b-2c-3d-4e'",
                       "found new IP address '127.0.0.22' for link #1 matching MAC address '00-0a-1b-2c-3d-4f'"};
    QTest::newRow("new boxes")
        << 2 << QStringList{kNoMac, kNoMac}
        << QStringList{"added new IP address '127.0.0.21' for link #1 with MAC address '00-0a-1b-2c-3d-4e'",
                       "added new IP address '127.0.0.22' for link #2 with MAC address '00-0a-1b-2c-3d-4f'"};
}

void tst_VoithLVM6Discovery::arpLinesNameTheirBoxes()
{
    QFETCH(int, boxes);
    QFETCH(QStringList, knownMacs);
    QFETCH(QStringList, expected);
    const QString arp = m_dir.filePath(QStringLiteral("named-arp.sh"));
    QVERIFY(WriteScript(arp, "cat <<'END'\n"
                             "  127.0.0.21            00-0a-1b-2c-3d-4e     dynamic\n"
                             "? (127.0.0.22) at 00:0a:1b:2c:3d:4f [ether] on lo\n"
                             "END\n"));
    Bench b;
    b.macs = knownMacs;
    for (int box = 0; box < boxes; ++box)
        b.links << QStringLiteral("127.0.0.1:%1").arg(7000 + box);
    b.start(boxes, arp);
    b.discovery->StartArpProcess();
    QTRY_VERIFY(!b.lines.filter(QStringLiteral("arp process finished normally")).isEmpty());
    QStringList named;
    // Keeps only the lines that name a box, in the order they were logged, so the comparison
    // covers the order and any surplus line too.
    for (const QString &line : qAsConst(b.lines)) {
        if (line.startsWith(QLatin1String("just single")) || line.startsWith(QLatin1String("found new IP"))
            || line.startsWith(QLatin1String("added new IP")))
            named << line;
    }
    QCOMPARE(named, expected);
    // The first link gets the first address of the table, except in the row of known boxes, where
    // link #1 holds the MAC address ending in 4f and so gets 127.0.0.22.
    QCOMPARE(b.links.first().section(QLatin1Char(':'), 0, 0), boxes == 1 || knownMacs.first() == kNoMac
                                                                  ? QStringLiteral("127.0.0.21")
                                                                  : QStringLiteral("127.0.0.22"));
    // A second run finds what the first one set: nothing is new.
    b.lines.clear();
    // The lines were cleared before this, so the wait below is for the end of the second run and
    // cannot be met by the first.
    b.discovery->StartArpProcess();
    QTRY_VERIFY(!b.lines.filter(QStringLiteral("arp process finished normally")).isEmpty());
    // The phrase is common to the "found" and the "added" lines, so neither may appear again.
    QCOMPARE(b.lines.filter(QStringLiteral("new IP address")), QStringList());
}

void tst_VoithLVM6Discovery::notificationsFromSwitches()
{
    const QString trap = QStandardPaths::findExecutable(QStringLiteral("snmptrap"));
    const QString inform = QStandardPaths::findExecutable(QStringLiteral("snmpinform"));
    if (trap.isEmpty() || inform.isEmpty())
        MISSING_TOOL("snmptrap or snmpinform is");
    const quint16 port = FreeLoopbackUdpPort();
    QVERIFY(port);
    Bench b;
    b.links << QStringLiteral("127.0.0.1:7000");
    b.macs << kNoMac;
    // No script is written under this name, as the test asks for no ARP run. The port is the one
    // the listener is to open.
    b.start(1, m_dir.filePath(QStringLiteral("no-arp")), port);
    // Checked without waiting: the listener has to be open by the time the discovery is
    // constructed, as the tools send right after this.
    QVERIFY2(!b.lines.filter(QStringLiteral("listening for SNMP traps and informs on '127.0.0.1:%1'").arg(port)).isEmpty(),
             qPrintable(b.lines.join(QLatin1Char('\n'))));

    // The tools read no MIBs and no configuration of this machine; each runs while the
    // discovery goes on polling in this thread.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIBS"), QString());
    env.insert(QStringLiteral("MIBDIRS"), m_dir.path());
    env.insert(QStringLiteral("SNMPCONFPATH"), m_dir.path());
    env.insert(QStringLiteral("SNMP_PERSISTENT_DIR"), m_dir.path());
    // Gives the tool's exit code, -1 if it did not start and -2 if it crashed or was killed, so a
    // comparison with 0 covers every failure. The output holds the packet dumps that -d adds.
    auto run = [&](const QString &program, const QString &community, const QString &seconds, QByteArray *output) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // No retries are allowed (-r 0), so one run sends one notification and the counts of
        // received lines are exact. The community and the timeout in seconds are what the calls
        // vary.
        p.start(program, {QStringLiteral("-v"), QStringLiteral("2c"), QStringLiteral("-c"), community,
                          QStringLiteral("-t"), seconds, QStringLiteral("-r"), QStringLiteral("0"),
                          QStringLiteral("-d"), QStringLiteral("127.0.0.1:%1").arg(port), QString(),
                          QStringLiteral("1.3.6.1.4.1.8072.2.3.0.1"), QStringLiteral("1.3.6.1.4.1.8072.2.3.2.1"),
                          QStringLiteral("i"), QStringLiteral("42")});
        if (!p.waitForStarted(10000))
            return -1;
        // This wait keeps the event loop running, which a blocking wait for the process would not:
        // the discovery lives in this thread and could not answer the inform the tool is waiting
        // for.
        if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 30000))
            p.kill();
        p.waitForFinished(1000);
        *output = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    const QString received = QStringLiteral("SNMP received trap from '127.0.0.1/");
    // The type is filled in as a decimal number: 0xA7, a version 2 trap, reads 167, and 0xA6, an
    // inform, reads 166.
    const QString id = QStringLiteral("ID: '1.3.6.1.4.1.8072.2.3.0.1', type: %1 -- ");
    QByteArray out;

    QCOMPARE(run(trap, kCommunity, QStringLiteral("10"), &out), 0);
    // A trap is not acknowledged, so the tool may have ended before the discovery read the packet;
    // hence the wait.
    QTRY_COMPARE(b.lines.filter(received).size(), 1);
    QVERIFY2(b.lines.filter(received).first().endsWith(id.arg(0xA7)), qPrintable(b.lines.filter(received).first()));
    QVERIFY(b.lines.filter(QStringLiteral("sending response to inform")).isEmpty());

    // The inform is answered, its first binding's value the response text.
    QVERIFY2(run(inform, kCommunity, QStringLiteral("10"), &out) == 0, out.constData());
    // Needs no wait, unlike the trap: the tool ends with 0 only after the response, which the
    // discovery sends once it has the inform.
    QCOMPARE(b.lines.filter(received).size(), 2);
    QVERIFY(b.lines.filter(received).last().endsWith(id.arg(0xA6)));
    QCOMPARE(b.lines.filter(QStringLiteral("SNMP async PDU inform: sending response to inform!")).size(), 1);
    // Searches only the bytes the tool received, which shows that the text went over the wire and
    // not merely into the log.
    QVERIFY2(ReceivedBytes(out).contains("This is the response."), out.constData());

    // Another community is not the switches': dropped, never answered.
    QVERIFY(run(inform, QStringLiteral("another-community"), QStringLiteral("2"), &out) != 0);
    QCOMPARE(b.lines.filter(received).size(), 2);
    QVERIFY(!b.lines.filter(QStringLiteral("dropped: not the switches' community")).isEmpty());
    // Covers all lines of this test, the one about the dropped inform included: the expected
    // community must not be spelled out there either.
    QVERIFY(b.lines.filter(kCommunity).isEmpty());
}

QTEST_MAIN(tst_VoithLVM6Discovery)
#include "tst_voithlvm6discovery.moc"
