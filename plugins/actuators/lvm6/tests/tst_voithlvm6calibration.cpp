// Calibration requests of an LVM-6 instance loaded through the real loader: the selection
// tags, the one-shot requests that act on the selected zones (and Stop on calibrating
// ones), leave FAILED and silent zones out and reset themselves; and, against two loopback
// echo boxes, a calibration start that the next cycle sends as "I" blocks to exactly the
// selected zones.
#include "lvm6echobox.h"

#include <jorvtestsupport/actuatortestfixture.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::test::EchoBox;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3voithlvm6";
const QString kPrefix = QStringLiteral("LK.VoithLVM6");
constexpr int kZones = 10;
constexpr int kOk = 2;
constexpr int kCalibrating = 6;
constexpr int kNoResponse = 9;
constexpr int kFailed = 13;

JorvVArray Flags(const QList<int> &selected, int n = kZones)
{
    JorvVArray values;
    for (int i = 0; i < n; ++i)
        values.append(selected.contains(i));
    return values;
}

QVariantList List(const JorvVArray &values)
{
    QVariantList list;
    for (const QVariant &v : values)
        list << v;
    return list;
}

// The zones' part of a selection tag (a write beyond the zones lengthens the tag, and the
// instance ignores what lies there).
QVariantList Selection(const QString &prefix = kPrefix, int n = kZones)
{
    return Fixture::list(prefix + ".Calibration.SelectZones").mid(0, n);
}

// A loaded machine may take long to run a handler: every wait allows for it.
constexpr int kWait = 30000;

// Sets every zone's status, the listed ones to the status given, and waits until the tag
// holds them.
bool SetStatuses(const QMap<int, int> &statuses)
{
    JorvVArray values;
    for (int i = 0; i < kZones; ++i)
        values.append(statuses.value(i, kOk));
    Fixture::write(kPrefix + ".Act.Status", 0, values);
    return QTest::qWaitFor([&] { return Fixture::list(kPrefix + ".Act.Status") == List(values); }, kWait);
}

// The zone numbers (from 1) of the lines "<action> of actuator #n" logged since first.
QList<int> Actuators(const LogCapture &log, const QString &action)
{
    QList<int> zones;
    const QRegularExpression pattern(action + QStringLiteral(" of actuator #(\\d+)$"));
    for (const QString &line : log.lines()) {
        const QRegularExpressionMatch m = pattern.match(line);
        if (m.hasMatch())
            zones << m.captured(1).toInt();
    }
    return zones;
}

} // namespace

class tst_VoithLVM6Calibration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void startExample();
    void stopReachesCalibratingZones();
    void requestWrittenFalseChangesNothing();
    void selectAll_data();
    void selectAll();
    void selectZonesWindow();
    void startSendsCalibrationBlocks();

private:
    // Writes the selection and waits until the instance took it (its tag shows it).
    static bool select(const QList<int> &zones);
    // Writes true to a request and waits until it reads false again.
    static bool fire(const char *suffix);

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    jvl::test::LoadedPlugin m_loader;
};

void tst_VoithLVM6Calibration::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
    // Simulating, without links (no key): the statuses change only when written.
    QVERIFY(m_fixture->seedTag(kPrefix, "voithlvm6", ".VerboseLevel", JorvVArray{2}));
    m_loader = m_fixture->load(QStringLiteral("LK"), kPlugin, {});
    QVERIFY(m_loader);
    QTRY_VERIFY(Fixture::published(kPrefix + ".AlarmData"));
    QCOMPARE(Fixture::list(kPrefix + ".Calibration.SelectZones"), List(Flags({})));
}

void tst_VoithLVM6Calibration::cleanupTestCase()
{
    Fixture::unload(m_loader);
}

void tst_VoithLVM6Calibration::init()
{
    QVERIFY(SetStatuses({}));
    QVERIFY(select({}));
}

bool tst_VoithLVM6Calibration::select(const QList<int> &zones)
{
    Fixture::write(kPrefix + ".Calibration.SelectZones", 0, Flags(zones));
    return QTest::qWaitFor([&] { return Selection() == List(Flags(zones)); }, kWait);
}

bool tst_VoithLVM6Calibration::fire(const char *suffix)
{
    LogCapture log;
    const QString name = kPrefix + QLatin1String(suffix);
    Fixture::write(name, 0, true);
    // The request line comes before the handler acts, and the request may read false before
    // the write arrived as well as after the handler: what the handler did is waited for by
    // the caller (QTRY on its lines), never taken as done here.
    return QTest::qWaitFor([&] { return log.contains(QStringLiteral("update request to '%1'").arg(name)); }, kWait)
           && QTest::qWaitFor([&] { return !Fixture::value(name).toBool(); }, kWait);
}

void tst_VoithLVM6Calibration::startExample()
{
    // Zones 2 and 5 selected, zone 5 not answering: only zone 2 is calibrated, and the
    // selection and both requests read false afterwards.
    QVERIFY(SetStatuses({{4, kNoResponse}}));
    QVERIFY(select({1, 4}));
    LogCapture log;
    QVERIFY(fire(".Calibration.Start"));
    QTRY_COMPARE_WITH_TIMEOUT(Actuators(log, QStringLiteral("calibrating position")), QList<int>{2}, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Selection(), List(Flags({})), kWait);
    QCOMPARE(Fixture::value(kPrefix + ".Calibration.SelectAll").toBool(), false);
    QCOMPARE(Fixture::value(kPrefix + ".Calibration.Start").toBool(), false);

    // Preset at verbose level 2 names each zone it acts on.
    QVERIFY(select({0, 3}));
    QVERIFY(fire(".Calibration.Preset"));
    QTRY_COMPARE_WITH_TIMEOUT(Actuators(log, QStringLiteral("presetting position")), (QList<int>{1, 4}), kWait);
}

void tst_VoithLVM6Calibration::stopReachesCalibratingZones()
{
    // Stop reaches the calibrating zone 3, unselected, and not the selected zone 7, which
    // failed.
    QVERIFY(SetStatuses({{2, kCalibrating}, {6, kFailed}}));
    QVERIFY(select({6}));
    LogCapture log;
    QVERIFY(fire(".Calibration.Stop"));
    QTRY_COMPARE_WITH_TIMEOUT(Actuators(log, QStringLiteral("stopping positioning")), QList<int>{3}, kWait);
}

void tst_VoithLVM6Calibration::requestWrittenFalseChangesNothing()
{
    QVERIFY(select({0}));
    LogCapture log;
    const QString preset = kPrefix + ".Calibration.Preset";
    Fixture::write(preset, 0, false);
    QTRY_VERIFY(log.contains(QStringLiteral("update request to '%1'").arg(preset)));
    QVERIFY(Actuators(log, QStringLiteral("presetting position")).isEmpty());
    // The selection stayed: a copy still acts on zone 1.
    QVERIFY(fire(".Calibration.Copy"));
    QTRY_COMPARE_WITH_TIMEOUT(Actuators(log, QStringLiteral("copying setpoint to preset position")), QList<int>{1},
                              kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Selection(), List(Flags({})), kWait);
}

void tst_VoithLVM6Calibration::selectAll_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QList<int>>("after");
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const QList<int> four{0, 2, 4, 6};
    const QList<int> five{0, 1, 2, 3, 4};
    const QList<int> six{0, 1, 2, 3, 4, 5};
    QTest::newRow("true, 4 of 10") << four << true << all;
    QTest::newRow("true, 5 of 10") << five << true << all;
    QTest::newRow("true, 6 of 10") << six << true << six;
    QTest::newRow("false, 6 of 10") << six << false << QList<int>();
    QTest::newRow("false, 5 of 10") << five << false << five;
}

void tst_VoithLVM6Calibration::selectAll()
{
    QFETCH(QList<int>, selected);
    QFETCH(bool, written);
    QFETCH(QList<int>, after);
    QVERIFY(select(selected));
    LogCapture log;
    const QString name = kPrefix + ".Calibration.SelectAll";
    Fixture::write(name, 0, written);
    QTRY_VERIFY(log.contains(QStringLiteral("update request to '%1'").arg(name)));
    // The selection in force, as a start shows it.
    QVERIFY(SetStatuses({}));
    QVERIFY(fire(".Calibration.Start"));
    QList<int> zones;
    for (int i : after)
        zones << i + 1;
    QTRY_COMPARE_WITH_TIMEOUT(Actuators(log, QStringLiteral("calibrating position")), zones, kWait);
}

void tst_VoithLVM6Calibration::selectZonesWindow()
{
    // Five values at index 8 of 10 zones run past the end: refused whole. Two select zones 9
    // and 10.
    LogCapture refusal;
    Fixture::write(kPrefix + ".Calibration.SelectZones", 8, Flags({0, 1, 2, 3, 4}, 5));
    QTRY_VERIFY(refusal.contains(QStringLiteral("refused a write of 5 value(s)")));
    Fixture::write(kPrefix + ".Calibration.SelectZones", 8, Flags({0, 1}, 2));
    QTRY_COMPARE(Selection(), List(Flags({8, 9})));
    LogCapture log;
    QVERIFY(fire(".Calibration.Start"));
    QTRY_COMPARE_WITH_TIMEOUT(Actuators(log, QStringLiteral("calibrating position")), (QList<int>{9, 10}), kWait);
}

void tst_VoithLVM6Calibration::startSendsCalibrationBlocks()
{
    EchoBox box1;
    EchoBox box2;
    QVERIFY(box1.port() && box2.port());
    const QString name = QStringLiteral("LE");
    const QString p = name + QStringLiteral(".VoithLVM6");
    auto loader = jvl::test::LoadLvm6OnBoxes(*m_fixture, name, 16, {box1.port(), box2.port()});
    QVERIFY(loader);
    // A first whole cycle, without calibration.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= 1, 30000);
    QVERIFY(box1.slotsOf('I').isEmpty() && box2.slotsOf('I').isEmpty());

    // Zones 2 and 11: slot 2 of the first box, slot 3 of the second.
    Fixture::write(p + ".Calibration.SelectZones", 0, Flags({1, 10}, 16));
    QTRY_COMPARE(Selection(p, 16), List(Flags({1, 10}, 16)));
    Fixture::write(p + ".Calibration.Start", 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(!box1.slotsOf('I').isEmpty() && !box2.slotsOf('I').isEmpty(), 30000);
    QCOMPARE(box1.slotsOf('I'), QList<int>{2});
    QCOMPARE(box2.slotsOf('I'), QList<int>{3});
    QCOMPARE(Fixture::value(p + ".Calibration.Start").toBool(), false);
    // Sent once: the next cycles read the status again.
    const int beat = Fixture::value(p + ".Link.HeartBeat").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() >= beat + 2, 30000);
    QCOMPARE(box1.slotsOf('I'), QList<int>{2});
    QCOMPARE(box2.slotsOf('I'), QList<int>{3});
    Fixture::unload(loader);
}

QTEST_MAIN(tst_VoithLVM6Calibration)
#include "tst_voithlvm6calibration.moc"
