// The tags of a QCS link instance through the real loader (TCP form, nobody listening): the
// counts from the argument words and their fallbacks, the extra response array, the link
// settings, and the handlers of the writable tags with the values they keep and show.
#include <jorvtestsupport/actuatortestfixture.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;
using jvl::test::ToArray;
using Fixture = ActuatorTestFixture;

// Loads the plug-in again for each test or data row, reads its published tags through the
// fixture's static lookups and writes to them to see what the handlers leave in place. The fixture
// and the port are made once and shared, while the loaded instance belongs to the current test and
// is released by cleanup(). Written values are answered later by the instance, so checks after a
// write poll instead of reading once. Stored settings outlive an unload, so tests use instance
// names of their own unless they want the earlier settings back.
class tst_Siemens3964RTags : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void startValues();
    void counts_data();
    void counts();
    void zonesFallBackToStored();
    void extraResponse_data();
    void extraResponse();
    void scalarHandlers_data();
    void scalarHandlers();
    void modeArray();
    void threadedInstance();
    void helpPage();
    void refusedSettings_data();
    void refusedSettings();

private:
    // Returns false when the instance has not published its tags in time, so callers wrap it in
    // QVERIFY and the test stops there.
    bool load(const QString &name, QStringList arguments = {});

    std::unique_ptr<Fixture> m_fixture;
    // Holds one instance at a time. A test that loads twice has to unload first, because load()
    // overwrites this handle.
    LoadedPlugin m_loaded;
    quint16 m_port = 0;
    // QtTest runs all rows on the same object, so this count keeps rising and gives H1, H2 and so
    // on as instance names.
    int m_rows = 0;
};

namespace {

const char kPlugin[] = "jorv3z5-3964I";

} // namespace

void tst_Siemens3964RTags::initTestCase()
{
    // Capturing starts before the first load. The log then runs on through all tests, which is why
    // refusedSettings() remembers where its own lines begin.
    logcapture::install();
    m_fixture = std::make_unique<Fixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    // A failed check in initTestCase() makes QtTest skip the tests, so none of them runs without a
    // usable fixture or port.
    QVERIFY(m_fixture->isValid());
    // A free port nobody listens on: the link keeps trying, the tags work.
    m_port = Fixture::freePort();
    QVERIFY(m_port != 0);
}

void tst_Siemens3964RTags::cleanup()
{
    // QtTest calls cleanup() after every row and also after a failed check, so an instance does
    // not stay loaded into the next test.
    Fixture::unload(m_loaded);
}

bool tst_Siemens3964RTags::load(const QString &name, QStringList arguments)
{
    arguments.prepend(QStringLiteral("%1.Link.Settings=127.0.0.1:%2").arg(name).arg(m_port));
    m_loaded = m_fixture->load(name, kPlugin, arguments);
    // The appearance of this one tag is taken as the sign that the instance is up. The wait keeps
    // the event loop running and ends as soon as the tag is there, or after 20 s.
    return QTest::qWaitFor([&] { return Fixture::published(name + ".ProcessData29.Slope"); }, 20000);
}

void tst_Siemens3964RTags::startValues()
{
    QVERIFY(load(QStringLiteral("T0")));
    QCOMPARE(Fixture::value("T0.Link.Settings").toString(), QStringLiteral("127.0.0.1:%1").arg(m_port));
    QCOMPARE(Fixture::value("T0.Link.Threaded").toBool(), false);
    QCOMPARE(Fixture::value("T0.Link.Connected").toBool(), false);
    QCOMPARE(Fixture::value("T0.Link.HeartBeat").toInt(), -1);
    QCOMPARE(Fixture::list("T0.Setup.Items"),
             (QVariantList{"T0.VerboseLevel", "T0.Link.Settings", "T0.Link.Threaded", "T0.Link.Timeout"}));
    QCOMPARE(Fixture::values("T0.Link.OkCounter").size(), 64);
    // Without count arguments the arrays have their default lengths: 100 databoxes here and 10
    // zones for the target profile below, the same numbers as the "defaults" row of counts_data().
    QCOMPARE(Fixture::values("T0.Scanner.Profile.RawArray").size(), 100);
    QCOMPARE(Fixture::values("T0.Target.Profile.Array").size(), 10);
    const QVariantList pd19 = Fixture::list("T0.ProcessData19.Slope");
    QCOMPARE(pd19.size(), 14);
    QCOMPARE(pd19.mid(0, 7), (QVariantList{1.0, 1.0, 0.01, 10.0, 10.0, 1.0, 0.01}));
    const QVariantList pd29 = Fixture::list("T0.ProcessData29.Slope");
    QCOMPARE(pd29.size(), 50);
    // Positions count from 0, so these two checks look at the 24th and 29th of the 50 slopes.
    QCOMPARE(pd29.at(23).toDouble(), 0.1);
    QCOMPARE(pd29.at(28).toDouble(), 0.01);
    // No size was given for the extra response, so its array must not exist at all, which is
    // different from being empty.
    QVERIFY(!Fixture::published("T0.Setup.ExtraResponse.Array"));
    QCOMPARE(Fixture::property("T0.Scanner.Profile.Slope").description,
             QStringLiteral("Z5-3964I link actual data: scanner profile slope for scanner profile raw array coming "
                            "from QCS link"));
}

void tst_Siemens3964RTags::counts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("databoxes");
    QTest::newRow("defaults") << "C1" << QStringList() << 10 << 100;
    QTest::newRow("own names") << "C2" << QStringList{"C2.Setup.NbrZones=24", "C2.Setup.NbrDataboxes=300"} << 24 << 300;
    // A.B.C looks up A.B.C.NbrZones, A.B.NbrZones, then A.NbrZones.
    QTest::newRow("shorter prefixes") << "A.B.C" << QStringList{"A.NbrZones=12", "A.B.NbrDataboxes=50"} << 12 << 50;
    // Values out of range are dropped, not clamped: 510 zones become the default 10 and 0
    // databoxes become 100.
    QTest::newRow("out of range") << "C3" << QStringList{"C3.Setup.NbrZones=510", "C3.Setup.NbrDataboxes=0"} << 10
                                  << 100;
}

void tst_Siemens3964RTags::counts()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(int, zones);
    QFETCH(int, databoxes);
    QVERIFY(load(name, arguments));
    QCOMPARE(Fixture::value(name + ".Setup.NbrZones").toInt(), zones);
    QCOMPARE(Fixture::value(name + ".Setup.NbrDataboxes").toInt(), databoxes);
    // The array lengths are checked besides the count tags, so a count that is shown but not used
    // for sizing would fail here.
    QCOMPARE(Fixture::values(name + ".Actuator.Mode.Array").size(), zones);
    QCOMPARE(Fixture::values(name + ".Error.Profile.Databox").size(), databoxes);
}

// The first load leaves 20 zones stored under C4. The second load passes the refused 510 and must
// come back to 20, not to the default 10 that a new name gets in counts_data().
void tst_Siemens3964RTags::zonesFallBackToStored()
{
    QVERIFY(load(QStringLiteral("C4"), {QStringLiteral("C4.Setup.NbrZones=20")}));
    QCOMPARE(Fixture::value("C4.Setup.NbrZones").toInt(), 20);
    Fixture::unload(m_loaded);
    QVERIFY(load(QStringLiteral("C4"), {QStringLiteral("C4.Setup.NbrZones=510")}));
    QCOMPARE(Fixture::value("C4.Setup.NbrZones").toInt(), 20);
    QCOMPARE(Fixture::values("C4.Target.Profile.Array").size(), 20);
}

// An empty array in a row means that the size is refused: the size tag then shows 0 and no array
// tag is published.
void tst_Siemens3964RTags::extraResponse_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QVariantList>("array");
    QTest::newRow("5") << "5" << QVariantList{1, 0, 0, 0, 512};
    // A shorter array is the beginning of the longer one: size 2 gives 1, 0, and the 512 in fifth
    // place does not move up.
    QTest::newRow("2") << "2" << QVariantList{1, 0};
    QTest::newRow("10") << "10" << QVariantList();
    QTest::newRow("-1") << "-1" << QVariantList();
}

void tst_Siemens3964RTags::extraResponse()
{
    QFETCH(QString, size);
    QFETCH(QVariantList, array);
    // The minus sign is taken out of the tag name, so "-1" loads X1 while "10" loads X10. remove()
    // changes its string in place, so it works on a copy and the argument below still gets "-1".
    const QString name = QStringLiteral("X%1").arg(QString(size).remove(QLatin1Char('-')));
    QVERIFY(load(name, {name + QStringLiteral(".Setup.ExtraResponse.Size=") + size}));
    // The length of the expected array doubles as the expected size, 5 for the first row and 0 for
    // the refused ones.
    QCOMPARE(Fixture::value(name + ".Setup.ExtraResponse.Size").toInt(), array.size());
    QCOMPARE(Fixture::published(name + ".Setup.ExtraResponse.Array"), !array.isEmpty());
    if (!array.isEmpty()) {
        QCOMPARE(Fixture::list(name + ".Setup.ExtraResponse.Array"), array);
        QCOMPARE(Fixture::property(name + ".Setup.ExtraResponse.Array").description,
                 QStringLiteral("Z5-3964I link actual data: scanner profile raw array holding the raw scanner "
                                "measurement values of the appropriate sensor across the web"));
    }
}

void tst_Siemens3964RTags::scalarHandlers_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariant>("shown");
    // A refused verbose level goes back to the value in force, here the starting 1.
    QTest::newRow("verbose 7 undone") << ".VerboseLevel" << QVariantList{7} << QVariant(1);
    QTest::newRow("verbose 2 taken") << ".VerboseLevel" << QVariantList{2} << QVariant(2);
    // The timeout is limited instead of refused: 70000 becomes 30000, while 0 in the next row is
    // kept.
    QTest::newRow("timeout 70000") << ".Link.Timeout" << QVariantList{70000} << QVariant(30000);
    QTest::newRow("timeout 0") << ".Link.Timeout" << QVariantList{0} << QVariant(0);
    QTest::newRow("slope taken") << ".Target.Profile.Slope" << QVariantList{0.5} << QVariant(0.5);
    // A slope takes exactly one number. Two values, or a text as in the next row, leave the 0.01
    // it had.
    QTest::newRow("slope two values") << ".Target.Profile.Slope" << QVariantList{0.5, 0.7} << QVariant(0.01);
    QTest::newRow("slope no number") << ".Error.Profile.Slope" << QVariantList{"steep"} << QVariant(0.01);
    QTest::newRow("global mode 3") << ".Actuator.GlobalMode" << QVariantList{3} << QVariant(3);
    QTest::newRow("global mode 4") << ".Actuator.GlobalMode" << QVariantList{4} << QVariant(0);
}

void tst_Siemens3964RTags::scalarHandlers()
{
    QFETCH(QString, suffix);
    QFETCH(QVariantList, written);
    QFETCH(QVariant, shown);
    // A fresh instance per row: the stored settings of one row are no start of the next.
    const QString name = QStringLiteral("H%1").arg(++m_rows);
    QVERIFY(load(name));
    Fixture::write(name + suffix, 0, ToArray(written));
    // Where a write is refused, the expected value may already be showing before the handler has
    // run, so this check can pass too early. The second look below closes that gap. Comparing as
    // text keeps the number types out of it.
    QTRY_COMPARE(Fixture::value(name + suffix).toString(), shown.toString());
    // Settled: a second look after a round trip through the instance's thread shows the same.
    Fixture::write(name + ".Actuator.Flushing.Start", 0, QVariant(1));
    QTRY_COMPARE(Fixture::value(name + ".Actuator.Flushing.Start").toInt(), 1);
    QCOMPARE(Fixture::value(name + suffix).toString(), shown.toString());
}

void tst_Siemens3964RTags::helpPage()
{
    // The plug-in brings its help page and picture with it, where the host copies them from.
    QVERIFY(load(QStringLiteral("HP")));
    // The path lies in the Qt resource system, where the plug-in's resources appear once its
    // library is loaded, so load() has to come first.
    QFile page(QStringLiteral(":/z5-3964I/z5-3964I.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    QVERIFY(html.contains("<title>Jorv S5-PLC 3964R Link Plugin</title>"));
    // The picture is named relative to the page, so both must lie in the same directory, as the
    // two resource paths do.
    QVERIFY(html.contains("<img src=\"z5-3964I.jpg\""));
    QVERIFY(html.contains("old-style serial QCS links"));
    QFile picture(QStringLiteral(":/z5-3964I/z5-3964I.jpg"));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    // These three bytes begin a JPEG file, so the check tells a real picture from an empty or
    // wrong resource.
    QVERIFY(picture.read(3) == QByteArray::fromHex("ffd8ff"));
}

void tst_Siemens3964RTags::modeArray()
{
    QVERIFY(load(QStringLiteral("M1")));
    Fixture::write("M1.Actuator.Mode.Array", 0, JorvVArray{1, 5, 2});
    // Modes are judged one by one: the 5 turns into 0 while its neighbours 1 and 2 are taken, and
    // the fourth zone, which was not written, stays 0.
    QTRY_COMPARE(Fixture::list("M1.Actuator.Mode.Array").mid(0, 4), (QVariantList{1, 0, 2, 0}));
    // A write beyond the zones changes nothing and the modes in force are shown again.
    Fixture::write("M1.Actuator.Mode.Array", 9, JorvVArray{3, 3});
    // This write to another tag is a marker: when its 2.0 shows, the refused write before it has
    // had its turn. That write began at 9, the last of 10 zones, with two values, so even the part
    // that would fit must not be taken.
    Fixture::write("M1.ProcessData28.Slope", 7, JorvVArray{2.0});
    QTRY_COMPARE(Fixture::value("M1.ProcessData28.Slope", 7).toDouble(), 2.0);
    QTRY_COMPARE(Fixture::value("M1.Actuator.Mode.Array", 9).toInt(), 0);
}

void tst_Siemens3964RTags::threadedInstance()
{
    QVERIFY(load(QStringLiteral("TH"), {QStringLiteral("TH.Link.Threaded=true")}));
    QCOMPARE(Fixture::value("TH.Link.Threaded").toBool(), true);
    // A refused mode must also be answered when the link is threaded: 7 ends as 0, like the 4 in
    // scalarHandlers_data().
    Fixture::write("TH.Actuator.GlobalMode", 0, QVariant(7));
    QTRY_COMPARE(Fixture::value("TH.Actuator.GlobalMode").toInt(), 0);
}

void tst_Siemens3964RTags::refusedSettings_data()
{
    QTest::addColumn<QString>("settings");
    // The log line a row must produce; an empty text means that no such line is looked for. In the
    // second row 69537 is 65536 + 4001, so a port cut to 16 bits would silently become the
    // default.
    QTest::addColumn<QString>("line");
    QTest::newRow("TCP port 0") << "127.0.0.1:0" << "unable to open TCP/IP instance <R1> @ 127.0.0.1:0";
    // Not the default port 4001 in its place.
    QTest::newRow("TCP port beyond 16 bits") << "127.0.0.1:69537" << "unable to open TCP/IP instance <R1> @ 127.0.0.1:69537";
    QTest::newRow("TCP port beyond 64 bits") << "127.0.0.1:99999999999999999999"
                                             << "unable to open TCP/IP instance <R1> @ 127.0.0.1:99999999999999999999";
    QTest::newRow("TCP port -1") << "127.0.0.1:-1" << "unable to open TCP/IP instance <R1> @ 127.0.0.1:-1";
    // Settings of the form device,speed are taken as a serial link, so the refusal names SERIAL
    // instead of TCP/IP.
    QTest::newRow("no such port") << "/nonexistent/tty,9600" << "unable to open SERIAL instance <R1> @ /nonexistent/tty,9600";
    QTest::newRow("bad baud rate") << "/dev/null,fast" << "unable to open SERIAL instance <R1> @ /dev/null,fast";
    QTest::newRow("none") << "" << "";
}

void tst_Siemens3964RTags::refusedSettings()
{
    QFETCH(QString, settings);
    QFETCH(QString, line);
    const int first = logcapture::count();
    // load() is no use here: it would put valid link settings in front and then wait for a tag
    // that a refused instance does not publish.
    m_loaded = m_fixture->load(QStringLiteral("R1"), kPlugin, {QStringLiteral("R1.Link.Settings=") + settings});
    QTRY_VERIFY(logcapture::lines(first).filter(QStringLiteral("loading plugin instance <R1>")).size() == 1);
    // An empty filter text matches every line, so the row without an expected message has to skip
    // this check.
    if (!line.isEmpty())
        QTRY_COMPARE(logcapture::lines(first).filter(line).size(), 1);
    QVERIFY(!Fixture::published("R1.VerboseLevel"));
}

// The test class is defined in this source file, so its generated meta-object code has to be
// included here as well.
QTEST_MAIN(tst_Siemens3964RTags)
#include "tst_siemens3964rtags.moc"
