// An LVM-6 instance loaded through the real loader: its tag names with and without a prefix
// parameter, the box and switch counts its zone count gives, the corrections of its link
// and switch handlers, the threaded parameter, and the AES key file it accepts or refuses.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/tagrecorder.h>

#include <jorvcore/plugins/plugininterface.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::test::TagRecorder;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3voithlvm6";
// 32 hexadecimal digits, 16 bytes: the length an AES-128 key needs. The rows of keyFile_data()
// cut, extend or spoil this text, so changing its length changes what they test.
const char kKeyHex[] = "2b7e151628aed2a6abf7158809cf4f3c";

// Tags created per instance before the setup-data tags, in creation order.
const char *const kBaseTags[] = {".VerboseLevel", ".Setup.NbrZones", ".Link.Settings", ".Link.MACAddr",
                                 ".Switch.IPAddr", ".Switch.MACAddr", ".Link.PollCycle", ".Link.Timeout",
                                 ".Setup.ActuatorSystem"};

// The expected value of a tag that holds the same entry per box or per switch; n = 0 gives an
// empty list.
QVariantList repeated(int n, const QVariant &value)
{
    QVariantList values;
    for (int i = 0; i < n; ++i)
        values << value;
    return values;
}

JorvVArray array(const QVariantList &list)
{
    JorvVArray values;
    for (const QVariant &v : list)
        values.append(v);
    return values;
}

} // namespace

// Each test loads the plugin, waits until the last tag it needs is published, then reads tags and
// log. Stored values outlive an instance, so tests that write or seed a tag use an instance name
// of their own, mostly made from the row's data tag.
class tst_VoithLVM6Instance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tagNamesAndDefaults_data();
    void tagNamesAndDefaults();
    void boxAndSwitchCounts_data();
    void boxAndSwitchCounts();
    void handlerCorrections_data();
    void handlerCorrections();
    void linkSettingsWindow();
    void threadedParameter_data();
    void threadedParameter();
    void keyFile_data();
    // The slot without parameters is the test that QtTest runs; the private helper of the same
    // name takes three arguments and only writes a file.
    void keyFile();

private:
    // A key file in the storage folder with the text and mode.
    QString keyFile(const QString &name, const QByteArray &text, QFile::Permissions mode);
    // Every box of the instance on a free loopback port, so that no link reaches elsewhere;
    // the addresses, empty when they could not be stored. The per-box tags take their
    // defaults whenever their record is new: the instance starts once without key first.
    QStringList seedLoopbackLinks(const QString &name, int boxes);

    // Shared by all tests and created in initTestCase(), where a failed check ends the run before
    // any test uses it.
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_VoithLVM6Instance::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

// Returns the path, or a null string when the file could not be opened or written whole. The
// caller has to check for the empty path before it builds an argument from it.
QString tst_VoithLVM6Instance::keyFile(const QString &name, const QByteArray &text, QFile::Permissions mode)
{
    const QString path = m_fixture->storagePath() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return QString();
    f.close();
    // Set explicitly, since the mode a new file gets depends on the umask of the process, and the
    // rows of keyFile_data() turn on the exact mode.
    f.setPermissions(mode);
    return path;
}

QStringList tst_VoithLVM6Instance::seedLoopbackLinks(const QString &name, int boxes)
{
    const QString prefix = name + QStringLiteral(".VoithLVM6");
    {
        // The inner scope ends this loader before the addresses are stored below, so the next load
        // of the same name is the one that finds them.
        auto loader = m_fixture->load(name, kPlugin, {});
        // qWaitFor() instead of QTRY_VERIFY: the QtTest macros leave with a plain return, which a
        // function returning a list can't use.
        if (!QTest::qWaitFor([&] { return Fixture::published(prefix + ".AlarmData"); }))
            return QStringList();
    }
    QStringList addresses;
    JorvVArray links;
    for (int i = 0; i < boxes; ++i) {
        addresses << QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort());
        links.append(addresses.last());
    }
    // An empty list stands for failure, so callers test isEmpty(). Asking for 0 boxes would look
    // like a failure too.
    return m_fixture->seedTag(prefix, "voithlvm6", ".Link.Settings", links) ? addresses : QStringList();
}

void tst_VoithLVM6Instance::tagNamesAndDefaults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("default prefix") << QStringList() << "LVM6A.VoithLVM6";
    // The parameter is spelled with the default prefix although it replaces it: the tags then
    // appear under LVM6A.PM1, the instance name followed by the value.
    QTest::newRow("prefix parameter") << QStringList{"LVM6A.VoithLVM6.Prefix=PM1"} << "LVM6A.PM1";
}

void tst_VoithLVM6Instance::tagNamesAndDefaults()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, prefix);
    const QString &p = prefix;
    auto loader = m_fixture->load(QStringLiteral("LVM6A"), kPlugin, arguments);
    // .AlarmData serves as the sign that the tags are out: the checks after it read the other tags
    // at once, without waiting.
    QTRY_VERIFY(Fixture::published(p + ".AlarmData"));
    QVERIFY(QFileInfo::exists(m_fixture->databaseFile(p, "voithlvm6")));

    // The list lengths follow from the default of 10 zones: two boxes, hence two entries in each
    // .Link list, and one switch. A different default zone count would change them all.
    const struct {
        const char *suffix;
        QVariantList values;
    } kDefaults[] = {
        {".VerboseLevel", {1}},
        {".Setup.NbrZones", {10}},
        {".Link.Settings", repeated(2, QStringLiteral("127.0.0.1:7"))},
        {".Link.MACAddr", repeated(2, QStringLiteral("00-00-00-00-00-00"))},
        {".Switch.IPAddr", {QStringLiteral("127.0.0.1")}},
        {".Switch.MACAddr", {QStringLiteral("00-00-00-00-00-00")}},
        {".Link.PollCycle", {5000}},
        {".Link.Timeout", {30000}},
        {".Setup.ActuatorSystem", {6}},
        {".Link.Connected", repeated(2, false)},
        {".Link.HeartBeat", {0}},
        {".AlarmData", repeated(1801, 0)},
    };
    for (const auto &t : kDefaults)
        QCOMPARE(Fixture::list(p + t.suffix), t.values);

    QStringList expected;
    for (const char *suffix : kBaseTags)
        expected << p + QLatin1String(suffix);
    QStringList items;
    for (const QVariant &v : Fixture::list(p + ".Setup.Items"))
        items << v.toString();
    // The setup-data tags follow (tst_voithlvm6setup).
    QCOMPARE(items.mid(0, expected.size()), expected);
    Fixture::unload(loader);
    QVERIFY(!Fixture::published(p + ".VerboseLevel"));
}

// One box serves 8 zones, rounded up: 9 zones need 2 boxes, 193 need 25. One switch serves 24
// boxes, also rounded up, but a single box has none: 24 boxes give 1 switch, 25 give 2, and 200
// give 9. The rows sit on both sides of these steps. 0 and 1601 are outside the accepted range and
// fall back to 10 zones, so 2 boxes and 1 switch.
void tst_VoithLVM6Instance::boxAndSwitchCounts_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("taken");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("switches");
    QTest::newRow("8") << 8 << 8 << 1 << 0;
    QTest::newRow("9") << 9 << 9 << 2 << 1;
    QTest::newRow("192") << 192 << 192 << 24 << 1;
    QTest::newRow("193") << 193 << 193 << 25 << 2;
    QTest::newRow("1600") << 1600 << 1600 << 200 << 9;
    QTest::newRow("0") << 0 << 10 << 2 << 1;
    QTest::newRow("1601") << 1601 << 10 << 2 << 1;
}

void tst_VoithLVM6Instance::boxAndSwitchCounts()
{
    QFETCH(int, zones);
    QFETCH(int, taken);
    QFETCH(int, boxes);
    QFETCH(int, switches);
    const QString name = QStringLiteral("BC%1").arg(QTest::currentDataTag());
    const QString p = name + QStringLiteral(".VoithLVM6");
    // Stored before the load, because the instance sizes its per-box and per-switch tags while it
    // is being constructed.
    QVERIFY(m_fixture->seedTag(p, "voithlvm6", ".Setup.NbrZones", JorvVArray{zones}));
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".AlarmData"));
    // For a refused count the tag itself must show the 10 in use, not the number that was stored.
    QCOMPARE(Fixture::value(p + ".Setup.NbrZones").toInt(), taken);
    QCOMPARE(Fixture::list(p + ".Link.Settings").size(), boxes);
    QCOMPARE(Fixture::list(p + ".Link.MACAddr").size(), boxes);
    QCOMPARE(Fixture::list(p + ".Link.Connected").size(), boxes);
    // A tag without values shows its shape only.
    QCOMPARE(Fixture::property(p + ".Switch.IPAddr").columns, switches);
    QCOMPARE(Fixture::property(p + ".Switch.MACAddr").columns, switches);
    if (switches > 0)
        QCOMPARE(Fixture::list(p + ".Switch.IPAddr"), repeated(switches, QStringLiteral("127.0.0.1")));
    Fixture::unload(loader);
}

// Each row writes a list at index 0 and names what the tag shows afterwards and who made the last
// update; an empty correctedBy means that the written value stands. For the poll cycle 500 and
// 30000 are still taken, 400 and 30001 are not. On a fresh instance the value in force is the
// default, so 5000 is expected whichever of the two a refusal restores.
void tst_VoithLVM6Instance::handlerCorrections_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariantList>("shown");
    QTest::addColumn<QString>("correctedBy");
    const QString aa = QStringLiteral("aa-bb-cc-dd-ee-0f");
    QTest::newRow("poll 400") << ".Link.PollCycle" << QVariantList{400} << QVariantList{5000} << "publisher";
    QTest::newRow("poll 500") << ".Link.PollCycle" << QVariantList{500} << QVariantList{500} << "";
    QTest::newRow("poll 30000") << ".Link.PollCycle" << QVariantList{30000} << QVariantList{30000} << "";
    QTest::newRow("poll 30001") << ".Link.PollCycle" << QVariantList{30001} << QVariantList{5000} << "publisher";
    // Refused before the handler (the tag holds one value): the value in force shows again.
    QTest::newRow("poll two values") << ".Link.PollCycle" << QVariantList{400, 400} << QVariantList{5000} << "voithlvm6";
    QTest::newRow("timeout 999") << ".Link.Timeout" << QVariantList{999} << QVariantList{30000} << "publisher";
    QTest::newRow("timeout 60000") << ".Link.Timeout" << QVariantList{60000} << QVariantList{60000} << "";
    QTest::newRow("timeout 60001") << ".Link.Timeout" << QVariantList{60001} << QVariantList{30000} << "publisher";
    // Levels 0 to 5 are taken; 6 goes back to 1.
    QTest::newRow("verbose 6") << ".VerboseLevel" << QVariantList{6} << QVariantList{1} << "voithlvm6";
    QTest::newRow("verbose 5") << ".VerboseLevel" << QVariantList{5} << QVariantList{5} << "";
    QTest::newRow("verbose 0") << ".VerboseLevel" << QVariantList{0} << QVariantList{0} << "";
    // Addresses are kept in lower case. One address is written to a tag of two boxes, so the
    // second entry keeps its zeros. The lower case row shows the same list but needs no
    // correction.
    QTest::newRow("box MAC upper case") << ".Link.MACAddr" << QVariantList{QStringLiteral("AA-BB-CC-DD-EE-0F")}
                                        << QVariantList{aa, QStringLiteral("00-00-00-00-00-00")} << "voithlvm6";
    QTest::newRow("box MAC lower case") << ".Link.MACAddr" << QVariantList{aa}
                                        << QVariantList{aa, QStringLiteral("00-00-00-00-00-00")} << "";
    QTest::newRow("switch MAC upper case") << ".Switch.MACAddr" << QVariantList{QStringLiteral("AA-BB-CC-DD-EE-0F")}
                                           << QVariantList{aa} << "voithlvm6";
    QTest::newRow("switch IP") << ".Switch.IPAddr" << QVariantList{QStringLiteral("127.0.0.2")}
                               << QVariantList{QStringLiteral("127.0.0.2")} << "";
}

void tst_VoithLVM6Instance::handlerCorrections()
{
    QFETCH(QString, suffix);
    QFETCH(QVariantList, written);
    QFETCH(QVariantList, shown);
    QFETCH(QString, correctedBy);
    // An instance of its own per row: what a row wrote stays in its database.
    const QString name = QStringLiteral("HC%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".VoithLVM6");
    auto loader = m_fixture->load(name, kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".AlarmData"));
    // The recorder first receives an update for the value already there. Waiting for it and
    // clearing it leaves only the updates caused by the write below.
    TagRecorder recorder(p + suffix);
    QTRY_VERIFY(!recorder.updates().isEmpty());
    recorder.clear();
    Fixture::write(p + suffix, 0, array(written));
    // This can pass before the write has had any effect: with 400 written to the poll cycle the
    // tag shows 5000 before and after. The wait for a recorded update that follows makes sure that
    // the write arrived.
    QTRY_COMPARE(Fixture::list(p + suffix), shown);
    QTRY_VERIFY(!recorder.updates().isEmpty());
    // The write itself, then the correction, if any.
    QTest::qWait(50);
    QStringList updaters;
    for (const TagRecorder::Update &u : recorder.updates())
        updaters << u.updater.toString();
    // An accepted value gives exactly one update, the write itself; a second one would mean that
    // the handler wrote the tag again without need. For a corrected value only the last updater
    // counts.
    if (correctedBy.isEmpty())
        QCOMPARE(recorder.updates().size(), 1);
    else
        QCOMPARE(updaters.last(), correctedBy);
    Fixture::unload(loader);
}

void tst_VoithLVM6Instance::linkSettingsWindow()
{
    // Two boxes; a text at index 1 changes box 2 only, and its link takes the address (three
    // would run past the boxes and be refused whole).
    const QString p = QStringLiteral("LW.VoithLVM6");
    const QStringList seeded = seedLoopbackLinks(QStringLiteral("LW"), 2);
    QVERIFY(!seeded.isEmpty());
    // Started after the seeding run, so the messages of that run can't satisfy or spoil the checks
    // below.
    LogCapture log;
    auto loader = m_fixture->load(QStringLiteral("LW"), kPlugin, {});
    QTRY_VERIFY(Fixture::published(p + ".AlarmData"));
    const QString moved = QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort());
    // The index counts from 0 and the log numbers links from 1: index 1 is link #2.
    Fixture::write(p + ".Link.Settings", 1, JorvVArray{moved});
    QTRY_VERIFY(log.contains(QStringLiteral("voithlvm6:%1: closed link #2 and changed link settings to '%2'").arg(p, moved)));
    QVERIFY(log.contains(QStringLiteral("voithlvm6:%1: link #2 address set to '%2' by '").arg(p, moved)));
    // The absence checks come after the wait for the closing message; made earlier, they would
    // pass simply because nothing had been logged yet.
    QVERIFY(!log.contains(QStringLiteral("link #1 address set")));
    QVERIFY(!log.contains(QStringLiteral("closed link #1")));
    QVERIFY(!log.contains(QStringLiteral("closed link #3")));
    // The first entry has to keep its seeded address, as the write began at the second.
    QCOMPARE(Fixture::value(p + ".Link.Settings").toString(), seeded.first());
    Fixture::unload(loader);
}

void tst_VoithLVM6Instance::threadedParameter_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("threaded");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("true") << "TRUE" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("false") << "false" << false;
    // An empty text and a null one are different cases: this row passes "Threaded=" with nothing
    // behind it, while the null QString of the next row leaves the argument out.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("none") << QString() << false;
}

void tst_VoithLVM6Instance::threadedParameter()
{
    QFETCH(QString, flag);
    QFETCH(bool, threaded);
    const QString name = QStringLiteral("TP");
    const QString p = name + QStringLiteral(".VoithLVM6");
    QStringList arguments;
    if (!flag.isNull())
        arguments << p + QStringLiteral(".Link.Threaded=") + flag;
    // Uses the plugin loader directly instead of the fixture, so that the test itself calls Load
    // and Unload and can repeat the unload with the same id.
    jvl::PluginLoader file(name, kPlugin, {});
    jvl::PluginInterface *root = file.pluginInterface();
    QVERIFY2(root, qPrintable(file.errorString()));
    root->SetLocalPluginFileName(file.fileName());
    // The capture has to exist before Load, which logs the creation message; the check after Load
    // doesn't wait for it.
    LogCapture log;
    QVERIFY(root->Load(UNIQUID(9201), name, arguments));
    QVERIFY(log.contains(QStringLiteral("voithlvm6: creating %1 instance <%2>")
                             .arg(threaded ? "threaded" : "unthreaded", p)));
    QTRY_VERIFY(Fixture::published(p + ".AlarmData"));
    QVERIFY(root->Unload(UNIQUID(9201)));
    // Checked without waiting: the tags must be gone by the time Unload returns.
    QVERIFY(!Fixture::published(p + ".AlarmData"));
    // A second unload of the id does nothing.
    QVERIFY(root->Unload(UNIQUID(9201)));
}

// A mode of 0 or more is the permissions of a key file to write. -1 means no file and no argument,
// -2 the key itself as an argument. A null reason means that the key is accepted.
void tst_VoithLVM6Instance::keyFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("why");
    const int ownerOnly = int(QFile::ReadOwner | QFile::WriteOwner);
    // The line end after the 32 digits is allowed, so a file written by a text editor works.
    QTest::newRow("valid") << QByteArray(kKeyHex) + '\n' << ownerOnly << QString();
    QTest::newRow("group may read") << QByteArray(kKeyHex) << int(ownerOnly | QFile::ReadGroup) << "mode 0600 needed";
    QTest::newRow("short") << QByteArray(kKeyHex).left(30) << ownerOnly << "32 hexadecimal digits needed";
    QTest::newRow("long") << QByteArray(kKeyHex) + "00" << ownerOnly << "32 hexadecimal digits needed";
    // 31 digits and a 'g' make 32 characters: the length is right, and the refusal must come from
    // the digit check.
    QTest::newRow("not hex") << QByteArray(kKeyHex).left(31) + 'g' << ownerOnly << "not a hexadecimal digit";
    QTest::newRow("no file") << QByteArray() << -1 << "no AES key file is configured";
    QTest::newRow("key in arguments") << QByteArray() << -2 << "an AES key in the argument list is not taken";
}

void tst_VoithLVM6Instance::keyFile()
{
    QFETCH(QByteArray, text);
    QFETCH(int, mode);
    QFETCH(QString, why);
    const QString name = QStringLiteral("KF%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".VoithLVM6");
    // With an accepted key the links do start, so their addresses must be on loopback before the
    // instance under test is loaded.
    QVERIFY(!seedLoopbackLinks(name, 2).isEmpty());
    QStringList arguments;
    if (mode >= 0) {
        const QString path = keyFile(name + QStringLiteral(".key"), text, QFile::Permissions(mode));
        QVERIFY(!path.isEmpty());
        arguments << p + QStringLiteral(".Link.AesKeyFile=") + path;
    } else if (mode == -2) {
        arguments << QStringLiteral("@@VoithLVM6AesKey=") + QLatin1String(kKeyHex);
    }
    // The seeding run had no key, and its messages about links not started would fail the check of
    // the valid row; the capture therefore begins after it.
    LogCapture log;
    auto loader = m_fixture->load(name, kPlugin, arguments);
    QTRY_VERIFY(Fixture::published(p + ".AlarmData"));
    if (why.isEmpty()) {
        // The links come last in the construction, after every tag.
        QTRY_VERIFY(log.contains(QStringLiteral("voithlvm6:") + p + QStringLiteral(": constructing transceiver for link #2")));
        QVERIFY(!log.contains(QStringLiteral("not started")));
    } else {
        QTRY_VERIFY2(log.contains(why), qPrintable(log.lines().join('\n')));
        // A refused key counts as no key at all, hence 0 bytes, also where the file held 30 or 34
        // digits. The instance still publishes its tags; only its links stay down.
        QTRY_VERIFY(log.contains(QStringLiteral("voithlvm6:") + p + QStringLiteral(": *** link #1 not started: the AES-128 key has 0 bytes, 16 needed ***")));
        QTRY_VERIFY(log.contains(QStringLiteral("voithlvm6:") + p + QStringLiteral(": *** link #2 not started")));
        QVERIFY(!log.contains(QStringLiteral("trying to connect")));
    }
    // The key is never shown, whatever happened to it.
    QVERIFY(!log.contains(QLatin1String(kKeyHex).left(20)));
    // Compared as texts: a QVariant true equals any text that converts to true.
    for (const QVariant &v : Fixture::list(p + ".Setup.Items")) {
        for (const QVariant &value : Fixture::list(v.toString()))
            QVERIFY2(!value.toString().contains(QLatin1String(kKeyHex)), qPrintable(v.toString()));
    }
    Fixture::unload(loader);
}

// Supplies main() with the application object and its event loop, which the QTRY waits run. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_VoithLVM6Instance)
#include "tst_voithlvm6instance.moc"
