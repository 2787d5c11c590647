// A solids-spray instance loaded through the real loader, or made directly where the test
// reads its working copies: its database, its counts (stored ones taken only within their
// ranges), the listing of its tags, the presets of a new database, the setup and set-point
// writes it takes, corrects or ignores, the conversion tables and maximum flows, the
// simulation preset, a new zone count read back from the database file, and a refused
// instance name.
#include "solidsspraycalibration.h"
#include "solidssprayinstance.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/maskcases.h>
#include <jorvtestsupport/tagrecorder.h>

#include <jorvlib/dbs_exchange.h>
#include <jorvlib/vmath.h>

#include <jorvcore/plugins/plugininterface.h>

#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using jvl::SolidsSprayInstance;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::test::TagRecorder;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3solids-spray";
const char kPluginName[] = "solids-spray";

// What the instance last stored for a tag in its database file: the record's shape and the
// values of the newest row of its value table. Empty when there is none.
struct Stored
{
    // Zero columns and rows mean that no record was found. No shape the tests expect is 0 x 0, so
    // a tag that was never stored fails the shape check before its values are looked at.
    int columns = 0;
    int rows = 0;
    QVariantList values;
};

// Reads the SQLite file directly, past the library's own tag storage, so a test sees what really
// reached the disk. The shape comes from the record in JorvPublications, the values from a table
// of the tag's own that is named by the same key. A failed open or query leaves its part of the
// result at the default.
Stored StoredTag(const QString &file, const QString &suffix)
{
    Stored stored;
    const QString key = jvl::vtype3::DBS_Exchange::KeyOf(suffix);
    {
        // The connection has a name of its own so that it does not replace the default connection
        // or one the library may hold in the same process. The surrounding block exists for the
        // removal at the end: the database object and both queries have to be gone by then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stored-tag"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery record(db);
            record.prepare(QStringLiteral("SELECT columns, rows FROM JorvPublications WHERE rkey = ?"));
            record.addBindValue(key);
            if (record.exec() && record.next()) {
                stored.columns = record.value(0).toInt();
                stored.rows = record.value(1).toInt();
            }
            QSqlQuery values(db);
            QByteArray blob;
            if (values.exec(QStringLiteral("SELECT datablob FROM \"%1\"").arg(key))) {
                // Each row overwrites the one before, so the last row delivered wins. The query
                // has no ORDER BY: that this is the newest row rests on SQLite walking the table
                // in the order of insertion.
                while (values.next())
                    blob = values.value(0).toByteArray();
            }
            stored.values = jvl::algo::vmath::ConvertToQVariantList(blob);
        }
        db.close();
    }
    // Qt wants no database or query object left on a connection when it is removed; otherwise it
    // warns and the leftover queries stop working. That is why this call stands outside the block.
    // Removing the name also lets the next call add it again.
    QSqlDatabase::removeDatabase(QStringLiteral("stored-tag"));
    return stored;
}

// Turns every element into a double, also where a test writes whole numbers such as {0, 0, 0}, so
// an expected list has the element type that the number tags and working copies hold.
QVariantList Doubles(std::initializer_list<double> values)
{
    QVariantList list;
    for (double v : values)
        list << v;
    return list;
}

// A working copy of the instance as a list, by the suffix of its tag.
template <typename Array>
QVariantList ListOf(const Array &array)
{
    QVariantList list;
    for (const auto &element : array)
        list << QVariant::fromValue(element);
    return list;
}

// Expected lists are written with plain int literals. Each 16-bit word is widened to int, so both
// sides of a comparison hold the same type; ListOf would keep the element type of the array.
QVariantList Words(const jvl::JorvWordArray &words)
{
    QVariantList list;
    for (quint16 w : words)
        list << int(w);
    return list;
}

// Lets data-driven tests name a working copy by the suffix of the tag that feeds it. The values
// are copied at the time of the call, so a retrying comparison has to call this again on each try.
// A suffix that is not in the table gives an invalid QVariant, so a new row in scalarWrites_data
// or windowWrites_data for another tag needs an entry here too.
QVariant WorkingCopy(const SolidsSprayInstance &t, const QString &suffix)
{
    const jvl::SolidsSpraySetup &s = t.Setup();
    const jvl::SolidsSprayZones &z = t.ZoneData();
    // Built anew on each call and deliberately not static: a table kept between calls would go on
    // showing the first instance's values.
    const QHash<QString, QVariant> copies = {
        {".Setup.PositionMinimum", s.positionMinimum},
        {".Setup.PositionSlope", s.positionSlope},
        {".Setup.PressureSlope", s.pressureSlope},
        {".Setup.SolidsWeightSlope", s.solidsWeightSlope},
        {".Setup.FlowControlGain", s.flowControlGain},
        {".Setup.HighVoltagePulseWidth", s.highVoltagePulseWidth},
        {".Setup.InterlockEnableMask", s.interlockEnableMask},
        {".Setup.SolidsWeightControl", s.solidsWeightControl},
        {".Mode.ZoneDisabled", ListOf(z.zoneDisabled)},
        {".Set.Command", ListOf(z.command)},
        {".Set.Percentage", ListOf(z.percentage)},
        {".Set.FeedingOffset", ListOf(z.feedingOffset)},
        {".Set.PressureOffset", ListOf(z.pressureOffset)},
        {".Set.CombinedAirFlows", ListOf(z.combinedAirFlows)},
        {".Set.SolidsFlowOffset", ListOf(z.solidsFlowOffset)},
        {".EtherCat.ModuleList", ListOf(t.Coupler().moduleList)},
        {".EtherCat.PWMOutputs", Words(t.Coupler().pwmOutputs)},
        {".Act.Status", ListOf(z.status)},
        {".Act.MeasuredMass", ListOf(z.actMeasuredMass)},
        {".Act.FeedingPressure", t.Beam().feedingPressure},
        {".Act.FeedingPressures", ListOf(t.Coupler().feedingPressures)},
        {".Act.MachineSpeed", t.Beam().machineSpeed},
        {".Act.SystemEnable", t.Beam().systemEnable},
    };
    return copies.value(suffix);
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once per row. The slots share one fixture, and with it the place of the database files, so tests
// keep apart by instance name: a name used twice would start from what the earlier run stored.
// newZoneCountResetsZoneTags uses exactly that on purpose.
class tst_SolidsSprayInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithDefaults();
    void storedCounts_data();
    void storedCounts();
    void pollCycleOutOfRange_data();
    void pollCycleOutOfRange();
    void conversionTables_data();
    void conversionTables();
    void zeroSlopeReplaced();
    void newZoneCountResetsZoneTags();
    void presets_data();
    void presets();
    void scalarWrites_data();
    void scalarWrites();
    void windowWrites_data();
    void windowWrites();
    void interlockMasks_data();
    void interlockMasks();
    void maximumFlows();
    void simulationPreset();
    void busReferenceBounded();
    void switchedSignals();
    void solidsFlowCalibrationFigures();
    void deviceSettingsLoggedWithWriter_data();
    void deviceSettingsLoggedWithWriter();
    void emptyNameRefused();

private:
    // Every instance of these tests links to a closed loopback port, never to the default
    // coupler address.
    bool seedLink(const QString &name)
    {
        // The setting goes into the database file of the instance, which is read when the instance
        // starts. It must therefore be seeded before the instance exists; the running link keeps
        // the settings it started with.
        return m_fixture->seedTag(name, kPluginName, ".Link.Settings", JorvVArray{m_closedLink});
    }
    // For tests that look at tags only. A failed seed is just a warning here, because QVERIFY
    // returns without a value and so cannot stand in a function that returns something. The tags
    // appear some time after this call, so callers wait for one of them before they read.
    jvl::test::LoadedPlugin load(const QString &name)
    {
        if (!seedLink(name))
            qWarning("cannot seed the link of %s", qPrintable(name));
        return m_fixture->load(name, kPlugin, {});
    }
    // Gives the typed object, so a test can read its working copies through WorkingCopy. Its setup
    // tags are published when the constructor returns: presets() reads them at once, without
    // waiting. The instance ends with the returned pointer, at the end of the test.
    std::unique_ptr<SolidsSprayInstance> directInstance(const QString &name)
    {
        if (!seedLink(name))
            qWarning("cannot seed the link of %s", qPrintable(name));
        return std::make_unique<SolidsSprayInstance>(&m_plugin, name);
    }

    // Made in initTestCase and not in the constructor, because its validity is checked with
    // QVERIFY, which needs a running test.
    std::unique_ptr<ActuatorTestFixture> m_fixture;
    jvl::PluginInterface m_plugin{false};  // stands in for the root object, no thread
    // Holds nothing until initTestCase has run. The helpers that create instances pass it on
    // through seedLink, so they may be called from test slots only.
    QString m_closedLink;
};

// Runs before every other slot; if a check fails here, QtTest runs none of the tests. The port is
// one that was free when asked for, so connecting to it on the loopback address is refused and the
// link stays down.
void tst_SolidsSprayInstance::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
    m_plugin.SetLocalPluginFileName(QStringLiteral(JORV_TEST_PLUGIN_DIR "/jorv3solids-spray.so"));
    m_closedLink = QStringLiteral("127.0.0.1:%1").arg(Fixture::freePort());
}

// Covers one whole life of an instance with nothing stored but its link: the default counts and
// link settings, the state without a link, the listing, and the removal of its tags on unload.
void tst_SolidsSprayInstance::startsWithDefaults()
{
    const QString p = QStringLiteral("A.SolidsSpray");
    auto loader = load(QStringLiteral("A"));
    // The link-state tags are created last. Once the heartbeat exists, the tags of all earlier
    // tables exist too and can be read without further waiting. The other tests that go through
    // the loader mostly wait for the same tag.
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QVERIFY(QFileInfo::exists(m_fixture->databaseFile(QStringLiteral("A"), kPluginName)));
    QCOMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(2));
    QCOMPARE(Fixture::value(p + ".Setup.ActuatorSystem"), QVariant(28));
    QCOMPARE(Fixture::value(p + ".Link.PollCycle"), QVariant(200));
    QCOMPARE(Fixture::value(p + ".Link.Timeout"), QVariant(30000));
    QCOMPARE(Fixture::value(p + ".Link.Connected"), QVariant(0));
    // No link, no heartbeat (it would count every 50 ms on this time scale).
    QTest::qWait(150);
    // After 150 ms a running heartbeat would stand at about 3, so 0 shows that it does not count
    // without a link.
    QCOMPARE(Fixture::value(p + ".Link.HeartBeat"), QVariant(0));

    // The counts, the link tags, the setup, set-point and module tags, in creation order.
    const QStringList items = [&] {
        QStringList names;
        for (const QVariant &v : Fixture::list(p + ".Setup.Items"))
            names << v.toString();
        return names;
    }();
    // The fixed positions mark the borders between the tables: 18 count and link tags (0 to 17),
    // 27 setup tags (18 to 44), 13 mode and set-point tags (45 to 57) and 3 module tags (58 to
    // 60), together 61. The listing and what is created after it are not part of the list. A tag
    // added to one of these tables shifts the positions behind it.
    QCOMPARE(items.size(), 61);
    QCOMPARE(items.first(), p + ".Setup.ActuatorSystem");
    QCOMPARE(items.at(1), p + ".Setup.NbrZones");
    QCOMPARE(items.at(17), p + ".Link.Timeout");
    QCOMPARE(items.at(18), p + ".CustomerName");
    QCOMPARE(items.at(44), p + ".Setup.HighVoltagePulseWidth");
    QCOMPARE(items.at(45), p + ".Mode.ZoneDisabled");
    QCOMPARE(items.at(57), p + ".Set.SolidsWeight");
    QCOMPARE(items.last(), p + ".EtherCat.BusConfig.Ref");
    Fixture::unload(loader);
    // Unloading must take the tags away as well. One left behind would still answer in this
    // process after its instance has gone.
    QVERIFY(!Fixture::published(p + ".Setup.NbrZones"));
}

// A stored count in its range is taken as it is (40 zones, 32 modules). One outside it, or a text,
// leaves the default: 500, 0 and "many" all end at 2 zones. The value is not moved to the nearest
// limit, so 500 does not become the largest count allowed.
void tst_SolidsSprayInstance::storedCounts_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("taken");

    QTest::newRow("zones 40") << ".Setup.NbrZones" << QVariant(40) << QVariant(40);
    QTest::newRow("zones 500") << ".Setup.NbrZones" << QVariant(500) << QVariant(2);
    QTest::newRow("zones 0") << ".Setup.NbrZones" << QVariant(0) << QVariant(2);
    QTest::newRow("zones text") << ".Setup.NbrZones" << QVariant(QStringLiteral("many")) << QVariant(2);
    QTest::newRow("PWM channels 9") << ".Setup.NbrPWMChannels" << QVariant(9) << QVariant(2);
    QTest::newRow("PWM modules 32") << ".Setup.NbrPWMModules" << QVariant(32) << QVariant(32);
    QTest::newRow("system type 7") << ".Setup.ActuatorSystem" << QVariant(7) << QVariant(28);
}

void tst_SolidsSprayInstance::storedCounts()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, stored);
    // The row's name without its blanks becomes part of the instance name, for example SCzones40.
    // Each row thus gets its own database file and cannot pick up what another row stored.
    const QString name = QStringLiteral("SC%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".SolidsSpray");
    QVERIFY(m_fixture->seedTag(name, kPluginName, suffix, JorvVArray{stored}));
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QTEST(Fixture::value(p + suffix), "taken");
    Fixture::unload(loader);
}

// An empty correctedBy marks a value that is accepted. In the other rows the instance answers the
// write with its default, so 20000 becomes 200 and is not cut to the upper limit.
void tst_SolidsSprayInstance::pollCycleOutOfRange_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QString>("correctedBy");

    QTest::newRow("poll -1") << ".Link.PollCycle" << QVariant(-1) << QVariant(200) << "publisher";
    QTest::newRow("poll 20000") << ".Link.PollCycle" << QVariant(20000) << QVariant(200) << "publisher";
    QTest::newRow("poll 500") << ".Link.PollCycle" << QVariant(500) << QVariant(500) << "";
    QTest::newRow("timeout 70000") << ".Link.Timeout" << QVariant(70000) << QVariant(30000) << "publisher";
    QTest::newRow("timeout 1000") << ".Link.Timeout" << QVariant(1000) << QVariant(1000) << "";
}

void tst_SolidsSprayInstance::pollCycleOutOfRange()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(QVariant, shown);
    QFETCH(QString, correctedBy);
    const QString name = QStringLiteral("PC%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".SolidsSpray");
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    TagRecorder recorder(p + suffix);
    // A new recorder may first receive the value the tag already has. The test waits for that one
    // and clears it, so that what is counted afterwards comes from the write alone.
    QTRY_VERIFY(!recorder.updates().isEmpty());
    recorder.clear();
    Fixture::write(p + suffix, 0, written);
    // In the out-of-range rows the tag shows the default before the write as well, so this
    // comparison can pass before anything has happened. The wait for an update and the 50 ms
    // behind it make sure that the write and its correction have both arrived.
    QTRY_COMPARE(Fixture::value(p + suffix), shown);
    QTRY_VERIFY(!recorder.updates().isEmpty());
    QTest::qWait(50);
    if (correctedBy.isEmpty()) {
        // An accepted value causes the writer's own update and nothing more. A second one would
        // mean that the instance had published the value again.
        QCOMPARE(recorder.updates().size(), 1);
    } else {
        QCOMPARE(recorder.updates().last().updater.toString(), correctedBy);
        QCOMPARE(recorder.updates().last().values.value(0), shown);
    }
    Fixture::unload(loader);
}

// A table holds three pairs of pressure and flow, six values in all, so index 4 is the last
// pressure and index 5 the last flow. Except for the row with the new table, each row leaves the
// fit unchanged, be it that the write does not fit into the tag or that the resulting table cannot
// be used.
void tst_SolidsSprayInstance::conversionTables_data()
{
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("logged");

    // The fit of the default table: (0, 0), (0.17, 50), (0.68, 100).
    const double a0 = 14705.88;
    // In the default table the square of the flow is proportional to the pressure: 50 * 50 / 0.17
    // and 100 * 100 / 0.68 both give 14705.88. That number is the first coefficient and the other
    // two are zero. The new table in the last row is built the same way: 100 * 100 / 1 = 200 * 200
    // / 4 = 10000.
    QTest::newRow("seven values ignored") << QVariantList{0.0, 0.0, 1.0, 100.0, 2.0, 400.0, 7.0} << 0 << a0 << 0.0
                                          << "";
    QTest::newRow("past the end ignored") << QVariantList{1.0, 100.0} << 5 << a0 << 0.0 << "";
    QTest::newRow("points on one line refused") << QVariantList{0.0, 0.0, 1.0, 100.0, 2.0, 200.0} << 0 << a0 << 0.0
                                                << "its three points lie on one line";
    // Writing 0.17 at index 4 makes the third pressure equal to the second. Equal pressures count
    // as not rising.
    QTest::newRow("pressures not rising refused") << QVariantList{0.17} << 4 << a0 << 0.0
                                                  << "pressures and flows must both rise";
    // The table's tag keeps showing 20000, but the coefficients stay those of the last usable
    // table. What the tag shows and what is in force may differ here.
    QTest::newRow("flow out of range kept") << QVariantList{20000.0} << 5 << a0 << 0.0 << "";
    QTest::newRow("new table") << QVariantList{0.0, 0.0, 1.0, 100.0, 4.0, 200.0} << 0 << 10000.0 << 0.0 << "";
}

void tst_SolidsSprayInstance::conversionTables()
{
    QFETCH(QVariantList, written);
    QFETCH(int, index);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, logged);
    LogCapture log;
    const QString name = QStringLiteral("CT%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".SolidsSpray");
    auto loader = load(name);
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    // Rounds to two decimals, because the exact coefficient is 14705.88235... and the expected
    // numbers are written with two decimals only.
    auto rounded = [&](int i) { return qRound64(Fixture::value(p + ".Setup.Conversion.Coeff1", i).toDouble() * 100) / 100.0; };
    QCOMPARE(rounded(0), 14705.88);
    // QCOMPARE compares doubles relative to their size, which gives no tolerance around zero. With
    // 1 added on both sides the comparison has a usable scale.
    QCOMPARE(rounded(1) + 1.0, 1.0);
    QCOMPARE(rounded(2) + 1.0, 1.0);

    JorvVArray values;
    for (const QVariant &v : written)
        values.append(v);
    // The size is read from the tag, so the choice below between "shown" and "refused" follows the
    // real table: 5 + 1 values fit into six, 5 + 2 do not.
    const int table = Fixture::list(p + ".Setup.Conversion.Table1").size();
    Fixture::write(p + ".Setup.Conversion.Table1", index, values);
    // A write past the table's end is refused whole before the handler; the rest show.
    if (index + written.size() <= table)
        QTRY_COMPARE(Fixture::list(p + ".Setup.Conversion.Table1").mid(index, written.size()), written);
    else
        QTRY_VERIFY(log.contains(QStringLiteral("refused a write of %1 value(s)").arg(written.size())));
    QTRY_COMPARE(rounded(0), a);
    // Where the coefficient should stay as it was, the comparison before this passes at once. The
    // pause gives a late fit time to show up, then the value is compared again.
    QTest::qWait(100);
    QCOMPARE(rounded(0), a);
    QCOMPARE(rounded(1) + 1.0, b + 1.0);
    for (int i = 0; i < 3; ++i)
        QVERIFY(qIsFinite(Fixture::value(p + ".Setup.Conversion.Coeff1", i).toDouble()));
    // An empty text means that the row makes no statement about the log, not that the log must be
    // free of messages.
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
    Fixture::unload(loader);
}

// The correction works element by element: of the two slopes in one write, the zero becomes the
// default of 163.835 while the 200 beside it is kept.
void tst_SolidsSprayInstance::zeroSlopeReplaced()
{
    const QString p = QStringLiteral("ZS.SolidsSpray");
    auto loader = load(QStringLiteral("ZS"));
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QCOMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{163.835, 163.835}));
    Fixture::write(p + ".Set.SolidsFlowSlope", 0, JorvVArray{0.0, 200.0});
    QTRY_COMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{163.835, 200.0}));
    Fixture::unload(loader);
}

// Three lives of one instance on the same database file: the first stores values for two zones and
// then a count of 3, the second starts with that count and has to give up the values of the old
// shape, the third starts with an unchanged count and has to keep everything. The file is read in
// between, when no instance holds it.
void tst_SolidsSprayInstance::newZoneCountResetsZoneTags()
{
    const QString p = QStringLiteral("NZ.SolidsSpray");
    const QString file = m_fixture->databaseFile(QStringLiteral("NZ"), kPluginName);
    {
        auto loader = load(QStringLiteral("NZ"));
        QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
        // These values all differ from their presets, so after the restart it is visible which
        // tags were reset. The feeding offset is the counterpart: it has one value per feed group,
        // its shape does not depend on this count, and 0.25 has to survive.
        Fixture::write(p + ".Set.SolidsFlowSlope", 0, JorvVArray{150.0, 200.0});
        Fixture::write(p + ".Mode.ZoneDisabled", 0, JorvVArray{true, false});
        Fixture::write(p + ".Set.FeedingOffset", 0, JorvVArray{0.25});
        Fixture::write(p + ".Setup.AddressTable", 0, JorvVArray{7, 7});
        QTRY_COMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{150.0, 200.0}));
        QTRY_COMPARE(Fixture::value(p + ".Set.FeedingOffset"), QVariant(0.25));
        // A count written at run time is stored and applies from the next start.
        Fixture::write(p + ".Setup.NbrZones", 0, JorvVArray{3});
        QTRY_COMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(3));
        QTest::qWait(100);
        // The tag already says 3 zones while the arrays still have two elements. The shapes are
        // fixed at the start and do not follow the count while the instance runs.
        QCOMPARE(Fixture::list(p + ".Set.SolidsFlowSlope").size(), 2);
    }
    {
        const Stored slopes = StoredTag(file, ".Set.SolidsFlowSlope");
        QCOMPARE(slopes.columns, 2);
        QCOMPARE(slopes.values, (QVariantList{150.0, 200.0}));
        QCOMPARE(StoredTag(file, ".Mode.ZoneDisabled").values, (QVariantList{true, false}));
    }
    {
        // The new count gives the zone-shaped tags a new shape: they start from their
        // presets, and the database holds the presets in the new shape.
        auto loader = load(QStringLiteral("NZ"));
        QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
        QCOMPARE(Fixture::value(p + ".Setup.NbrZones"), QVariant(3));
        QCOMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{163.835, 163.835, 163.835}));
        // Only the third slope is written, so the file must end up with the presets for the first
        // two zones and 120 for the third: the presets themselves were stored in the new shape,
        // not just the written element.
        Fixture::write(p + ".Set.SolidsFlowSlope", 2, JorvVArray{120.0});
        QTRY_COMPARE(Fixture::value(p + ".Set.SolidsFlowSlope", 2), QVariant(120.0));
        QTest::qWait(100);
    }
    // Shape and values as they must stand in the file. A row of the address table is one zone with
    // seven pairs of bus position and channel: three outputs, then four inputs. For the third zone
    // that is 6/0, 6/1, 7/0 for the outputs and 8/0 to 8/3 for the inputs, 14 numbers in all.
    const struct {
        const char *suffix;
        int columns;
        int rows;
        QVariantList values;
    } expected[] = {
        {".Set.SolidsFlowSlope", 3, 1, Doubles({163.835, 163.835, 120.0})},
        {".Mode.ZoneDisabled", 3, 1, {false, false, false}},
        {".Set.Percentage", 3, 1, Doubles({0.0, 0.0, 0.0})},
        {".Set.PressureOffset", 3, 3, Doubles({0, 0, 0, 0, 0, 0, 0, 0, 0})},
        // Three zones on two zone groups: the third zone's outputs on the second group's two
        // PWM modules (bus positions 6 and 7), its inputs on that group's AI module (8).
        {".Setup.AddressTable", 14, 3,
         {2, 0, 2, 1, 3, 0, 5, 0, 5, 1, 5, 2, 5, 3, 3, 1, 4, 0, 4, 1, 5, 4, 5, 5, 5, 6, 5, 7,
          6, 0, 6, 1, 7, 0, 8, 0, 8, 1, 8, 2, 8, 3}},
        // Still one feed group: the stored offset stays.
        {".Set.FeedingOffset", 1, 1, Doubles({0.25})},
    };
    for (const auto &e : expected) {
        const Stored stored = StoredTag(file, QString::fromLatin1(e.suffix));
        // The shape is checked before the values, and with the figures found in the message: the
        // same number of values in another shape would otherwise go unnoticed, and a wrong count
        // would only show as a difference between lists.
        QVERIFY2(stored.columns == e.columns && stored.rows == e.rows,
                 qPrintable(QStringLiteral("%1: %2 x %3").arg(e.suffix).arg(stored.columns).arg(stored.rows)));
        QCOMPARE(stored.values, e.values);
    }
    // The same count again keeps what was stored.
    auto loader = load(QStringLiteral("NZ"));
    QTRY_VERIFY(Fixture::published(p + ".Link.HeartBeat"));
    QCOMPARE(Fixture::list(p + ".Set.SolidsFlowSlope"), (QVariantList{163.835, 163.835, 120.0}));
    QCOMPARE(Fixture::value(p + ".Set.FeedingOffset"), QVariant(0.25));
    Fixture::unload(loader);
}

void tst_SolidsSprayInstance::presets_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("values");

    // A new database with the default counts: two zones in one zone group, no beam-wide
    // modules.
    QTest::newRow("address table") << ".Setup.AddressTable"
                                   << QVariantList{2, 0, 2, 1, 3, 0, 5, 0, 5, 1, 5, 2, 5, 3,
                                                   3, 1, 4, 0, 4, 1, 5, 4, 5, 5, 5, 6, 5, 7};
    // Four numbers per module, room for ten modules; unused places are zero. The first number is
    // the type, and the name at the same place in the list of module names belongs to it: 9000 to
    // EtherCAT-EK9000, 2502 to EtherCAT-EL2502.
    QTest::newRow("module list")
        << ".EtherCat.ModuleList"
        << QVariantList{9000, 1, 0, 0, 1008, 2, 1, 0, 2008, 3, 0, 1, 2502, 5, 0, 2, 3058, 7, 16, 0,
                        3174, 7, 8, 0, 4022, 8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("module names")
        << ".EtherCat.ModuleNames"
        << QVariantList{"EtherCAT-EK9000", "EtherCAT-EL1008", "EtherCAT-EL2008", "EtherCAT-EL2502",
                        "EtherCAT-EL3058", "EtherCAT-EL3174", "EtherCAT-EL4022", "", "", ""};
    // One pair per bus position, whose first number counts the modules of the module list from 1.
    // So 1, 4, 4, 4, 5 means the coupler, three EL2502 and one EL3058. Two zones with three
    // outputs and four inputs each need six PWM channels (three modules of two) and eight inputs
    // (one module). That agrees with positions 2 to 5 in the address table; zeros are unused
    // positions.
    QTest::newRow("bus reference") << ".EtherCat.BusConfig.Ref"
                                   << QVariantList{1, 1, 4, 1, 4, 1, 4, 1, 5, 1, 0, 0, 0, 0};
    QTest::newRow("commands") << ".Set.Command" << QVariantList{10, 10};
    QTest::newRow("percentages") << ".Set.Percentage" << Doubles({0.0, 0.0});
    QTest::newRow("pressure set-points") << ".Set.Pressure" << Doubles({0, 0, 0, 0, 0, 0});
    QTest::newRow("feeding offsets") << ".Set.FeedingOffset" << Doubles({0.0});
    QTest::newRow("position slope") << ".Setup.PositionSlope" << Doubles({98.301});
    QTest::newRow("position offset") << ".Setup.PositionOffset" << Doubles({13107.0});
    QTest::newRow("enable mask") << ".Setup.InterlockEnableMask" << QVariantList{64u};
    QTest::newRow("simulation mode") << ".Setup.SimulationMode" << QVariantList{false};
    QTest::newRow("flow control gain") << ".Setup.FlowControlGain" << Doubles({0.03});
    QTest::newRow("customer") << ".CustomerName" << QVariantList{"Jorv SolidsSpray"};
}

// Only as many leading values are compared as the row names. The bus reference has 512 values, of
// which a row lists the first 14; values beyond those are not looked at.
void tst_SolidsSprayInstance::presets()
{
    QFETCH(QString, suffix);
    QFETCH(QVariantList, values);
    const QString name = QStringLiteral("PR%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    auto instance = directInstance(name);
    QCOMPARE(Fixture::list(name + ".SolidsSpray" + suffix).mid(0, values.size()), values);
}
// Two results are kept apart: "shown" is what the tag says after the write, "held" is what the
// instance works with. They differ where a value is ignored without being corrected in the tag.
void tst_SolidsSprayInstance::scalarWrites_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<bool>("corrected");  // the instance published the value shown
    QTest::addColumn<QVariant>("held");

    const QVariant text(QStringLiteral("abc"));
    // A slope of (almost) zero would divide by zero: the default replaces it.
    QTest::newRow("position slope 0") << ".Setup.PositionSlope" << QVariant(0.0) << QVariant(98.301) << true
                                      << QVariant(98.301);
    QTest::newRow("position slope 0.0005") << ".Setup.PositionSlope" << QVariant(0.0005) << QVariant(98.301)
                                           << true << QVariant(98.301);
    // No non-finite number reaches the instance: the write is undone.
    QTest::newRow("position slope inf") << ".Setup.PositionSlope" << QVariant(qInf()) << QVariant(98.301) << false
                                        << QVariant(98.301);
    // The limit applies to the magnitude, so a negative slope is valid.
    QTest::newRow("position slope -0.5") << ".Setup.PositionSlope" << QVariant(-0.5) << QVariant(-0.5) << false
                                         << QVariant(-0.5);
    QTest::newRow("pressure slope 0") << ".Setup.PressureSlope" << QVariant(0.0) << QVariant(3276.7) << true
                                      << QVariant(3276.7);
    QTest::newRow("solids weight slope 1e-7") << ".Setup.SolidsWeightSlope" << QVariant(1e-7) << QVariant(0.001)
                                              << true << QVariant(0.001);
    // The limit differs from slope to slope: 1e-5 passes here, while the position slope already
    // loses 0.0005 to its default.
    QTest::newRow("solids weight slope 1e-5") << ".Setup.SolidsWeightSlope" << QVariant(1e-5) << QVariant(1e-5)
                                              << false << QVariant(1e-5);
    // Gains out of range are ignored: the tag shows them, the instance keeps its own.
    QTest::newRow("gain 1.0") << ".Setup.FlowControlGain" << QVariant(1.0) << QVariant(1.0) << false
                              << QVariant(1.0);
    // Both ends belong to the range: 0.0 and 1.0 are taken, 1.5 and -0.1 leave the gain at 0.03.
    QTest::newRow("gain 0.0") << ".Setup.FlowControlGain" << QVariant(0.0) << QVariant(0.0) << false
                              << QVariant(0.0);
    QTest::newRow("gain 1.5") << ".Setup.FlowControlGain" << QVariant(1.5) << QVariant(1.5) << false
                              << QVariant(0.03);
    QTest::newRow("gain -0.1") << ".Setup.FlowControlGain" << QVariant(-0.1) << QVariant(-0.1) << false
                               << QVariant(0.03);
    QTest::newRow("pulse width 100") << ".Setup.HighVoltagePulseWidth" << QVariant(100.0) << QVariant(100.0)
                                     << false << QVariant(100.0);
    // The tag shows 101, but the instance keeps the 50 it started with, since the range ends at
    // 100.
    QTest::newRow("pulse width 101") << ".Setup.HighVoltagePulseWidth" << QVariant(101.0) << QVariant(101.0)
                                     << false << QVariant(50.0);
    QTest::newRow("position minimum") << ".Setup.PositionMinimum" << QVariant(5.0) << QVariant(5.0) << false
                                      << QVariant(5.0);
    // The conversion fails before a range is looked at. The text stays in the tag and the working
    // copy keeps its number.
    QTest::newRow("position minimum text") << ".Setup.PositionMinimum" << text << text << false << QVariant(0.0);
    // A mask that is no number becomes the default again, in the tag too.
    QTest::newRow("enable mask text") << ".Setup.InterlockEnableMask" << text << QVariant(64u) << false
                                      << QVariant(64u);
    QTest::newRow("enable mask 0x41") << ".Setup.InterlockEnableMask" << QVariant(0x41) << QVariant(0x41)
                                      << false << QVariant(0x41u);
    // The feeding pressure lies within 0 to 10 bar.
    QTest::newRow("feeding pressure 10") << ".Act.FeedingPressure" << QVariant(10.0) << QVariant(10.0) << false
                                         << QVariant(10.0);
    QTest::newRow("feeding pressure 10.5") << ".Act.FeedingPressure" << QVariant(10.5) << QVariant(10.5) << false
                                           << QVariant(6.0);
    QTest::newRow("feeding pressure -0.1") << ".Act.FeedingPressure" << QVariant(-0.1) << QVariant(-0.1) << false
                                           << QVariant(6.0);
    QTest::newRow("feeding pressure text") << ".Act.FeedingPressure" << text << text << false << QVariant(6.0);
    QTest::newRow("machine speed") << ".Act.MachineSpeed" << QVariant(550.0) << QVariant(550.0) << false
                                   << QVariant(550.0);
    QTest::newRow("system enable") << ".Act.SystemEnable" << QVariant(1) << QVariant(1) << false << QVariant(1);
    QTest::newRow("solids weight control") << ".Setup.SolidsWeightControl" << QVariant(true) << QVariant(true)
                                           << false << QVariant(true);
}

void tst_SolidsSprayInstance::scalarWrites()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(QVariant, shown);
    QFETCH(bool, corrected);
    const QString name = QStringLiteral("SW%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".SolidsSpray");
    auto instance = directInstance(name);
    TagRecorder recorder(p + suffix);
    Fixture::write(p + suffix, 0, written);
    // The value alone would not do: in the corrected rows the tag shows the default before the
    // write too. The recorder has to have seen an update whose value is the expected one, and the
    // short pause after it lets a late correction come in before the final checks.
    QTRY_VERIFY(!recorder.updates().isEmpty() && recorder.updates().last().values.value(0) == shown);
    QTest::qWait(20);
    QCOMPARE(Fixture::value(p + suffix), shown);
    if (corrected)
        QCOMPARE(recorder.updates().last().updater.toString(), QStringLiteral("publisher"));
    QTEST(WorkingCopy(*instance, suffix), "held");
    // The single pressure also feeds the list with one value per feed group, and the default
    // counts give one group. A refused pressure must leave both at 6.0, an accepted one must reach
    // both.
    if (suffix == QLatin1String(".Act.FeedingPressure")) {
        const QVariant held = WorkingCopy(*instance, suffix);
        QCOMPARE(Fixture::list(p + ".Act.FeedingPressures"), QVariantList{held});
    }
}

void tst_SolidsSprayInstance::interlockMasks_data()
{
    jvl::test::AddMaskRows({{QStringLiteral(".Setup.InterlockEnableMask"), 0x40},
                            {QStringLiteral(".Setup.InterlockPolarityMask"), 0}},
                           32, true);
}

// Both masks, hosted alone, take a peer's write as a 32-bit pattern, their defaults (64 and 0)
// only for one that is none.
void tst_SolidsSprayInstance::interlockMasks()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(uint, inForce);
    QFETCH(bool, defaultTaken);
    QFETCH(uint, defaultMask);
    const QString p = QStringLiteral("IM.SolidsSpray");
    auto loader = load(QStringLiteral("IM"));
    QTRY_VERIFY(Fixture::published(p + suffix));
    jvl::test::CheckMaskWrite(p + suffix, written, inForce, defaultTaken,
                              QStringLiteral("is no 32-bit mask, the default 0x%1 taken").arg(defaultMask, 0, 16));
    // A failed check inside the helper ends only the helper, not this function, so the test has to
    // ask for it and stop by itself.
    if (QTest::currentTestFailed())
        return;
    Fixture::unload(loader);
}

// The "held" column is the whole working copy after the write, so it also shows that the elements
// outside the window were left alone. Two kinds of refusal meet here: a write that does not fit
// into its tag changes nothing at all, while within a fitting write most tags skip just the
// elements that do not convert.
void tst_SolidsSprayInstance::windowWrites_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariantList>("held");

    const QVariant text(QStringLiteral("abc"));
    QTest::newRow("zone disabled at 1") << ".Mode.ZoneDisabled" << 1 << QVariantList{true} << QVariantList{false, true};
    // A write past the zones is refused whole before the handler.
    QTest::newRow("zones past the end") << ".Mode.ZoneDisabled" << 1 << QVariantList{true, false}
                                        << QVariantList{false, false};
    QTest::newRow("command") << ".Set.Command" << 0 << QVariantList{1} << QVariantList{1, 10};
    QTest::newRow("command text") << ".Set.Command" << 1 << QVariantList{text} << QVariantList{10, 10};
    QTest::newRow("percentage") << ".Set.Percentage" << 0 << QVariantList{30.0} << Doubles({30.0, 0.0});
    // The text at the first zone is skipped and that zone keeps its 0, while the 20 beside it is
    // taken.
    QTest::newRow("percentage text") << ".Set.Percentage" << 0 << QVariantList{text, 20.0}
                                     << Doubles({0.0, 20.0});
    QTest::newRow("air flows past the end") << ".Set.CombinedAirFlows" << 0 << Doubles({40.0, 50.0, 60.0})
                                            << Doubles({0.0, 0.0});
    QTest::newRow("solids flow offset") << ".Set.SolidsFlowOffset" << 1 << Doubles({3.0}) << Doubles({0.0, 3.0});
    // Offsets are taken whole or not at all.
    QTest::newRow("feeding offset") << ".Set.FeedingOffset" << 0 << Doubles({0.5}) << Doubles({0.5});
    QTest::newRow("feeding offsets past the end") << ".Set.FeedingOffset" << 0 << Doubles({0.5, 0.7})
                                                  << Doubles({0.0});
    // Six values for two zones: two values from index 4 just fit (4 + 2 = 6). The next row starts
    // one later and would need a seventh place.
    QTest::newRow("pressure offsets") << ".Set.PressureOffset" << 4 << Doubles({0.1, 0.2})
                                      << Doubles({0, 0, 0, 0, 0.1, 0.2});
    QTest::newRow("pressure offsets past the end") << ".Set.PressureOffset" << 5 << Doubles({0.1, 0.2})
                                                   << Doubles({0, 0, 0, 0, 0, 0});
    // Statuses within the actuator codes only.
    QTest::newRow("statuses") << ".Act.Status" << 0 << QVariantList{5, 30} << QVariantList{5, 9};
    // With one value too many even the valid 5 is not taken and both zones stay at 9. Without the
    // third value the 5 is taken and only the 30, which is no actuator code, is skipped.
    QTest::newRow("statuses past the zones") << ".Act.Status" << 0 << QVariantList{5, 30, -1} << QVariantList{9, 9};
    QTest::newRow("measured masses") << ".Act.MeasuredMass" << 1 << Doubles({100.0}) << Doubles({0.0, 100.0});
    // Raw PWM words: what fits in the image and in a pulse width; a write with a word
    // beyond 0..32767 is refused whole.
    QTest::newRow("PWM words at 3") << ".EtherCat.PWMOutputs" << 3 << QVariantList{1u, 2u, 3u}
                                    << QVariantList{0, 0, 0, 1, 2, 3};
    QTest::newRow("PWM words past the image") << ".EtherCat.PWMOutputs" << 3 << QVariantList{1u, 2u, 3u, 4u, 5u}
                                              << QVariantList{0, 0, 0, 0, 0, 0};
    // The 7 would fit, but it is dropped together with the 70000. An output image is never changed
    // by half a write, unlike the zone tags above.
    QTest::newRow("PWM word too large") << ".EtherCat.PWMOutputs" << 0 << QVariantList{70000u, 7u}
                                        << QVariantList{0, 0, 0, 0, 0, 0};
    // The module list takes decimal texts; a write past its 40 elements is refused whole.
    QVariantList modules{9000, 1, 0, 0, 1008, 2, 1, 0, 2008, 3, 0, 1, 2502, 5, 0, 2, 3058, 7, 16, 0,
                         3174, 7, 8, 0, 4022, 8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QVariantList tail = modules;
    tail[38] = 5;
    tail[39] = 6;
    QTest::newRow("module list at 38") << ".EtherCat.ModuleList" << 38 << QVariantList{5, 6} << tail;
    QTest::newRow("module list past the end") << ".EtherCat.ModuleList" << 38 << QVariantList{5, 6, 7, 8, 9} << modules;
    QVariantList decimal = modules;
    decimal[1] = 12;
    // "x9000" is no decimal text, so the first element stays 9000; "12" is one and replaces the 1
    // behind it.
    QTest::newRow("module list texts") << ".EtherCat.ModuleList" << 0
                                       << QVariantList{QStringLiteral("x9000"), QStringLiteral("12")} << decimal;
}

void tst_SolidsSprayInstance::windowWrites()
{
    QFETCH(QString, suffix);
    QFETCH(int, index);
    QFETCH(QVariantList, written);
    const QString name = QStringLiteral("WW%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".SolidsSpray");
    auto instance = directInstance(name);
    QFETCH(QVariantList, held);
    Fixture::write(p + suffix, index, jvl::test::ToArray(written));
    // The poll cycle republishes some of these tags from the instance: the working copy
    // tells what was taken.
    QTRY_COMPARE(WorkingCopy(*instance, suffix).toList(), held);
    // For a refused write the expected list is the one from before, so the first comparison passes
    // immediately. After the pause a handler that did take something would be found out.
    QTest::qWait(50);
    QCOMPARE(WorkingCopy(*instance, suffix).toList(), held);
}

// For the default table the maximum flow is the square root of coefficient times pressure
// difference: 14705.88 * 0.5 gives 85.7, and 14705.88 * 1.0 gives 121.3. The third channel has its
// own table and thus smaller flows, until it is given the same points as the default of the first
// and reaches 121.3 as well.
void tst_SolidsSprayInstance::maximumFlows()
{
    const QString p = QStringLiteral("MF.SolidsSpray");
    auto instance = directInstance(QStringLiteral("MF"));
    auto flows = [&] { return ListOf(instance->Coupler().maximumFlows); };
    // The default tables at the default 0.5 bar.
    QCOMPARE(flows(), Doubles({85.7, 85.7, 25.7}));
    Fixture::write(p + ".Setup.PressureDiffMaximum", 0, QVariant(1.0));
    QTRY_COMPARE(flows(), Doubles({121.3, 121.3, 36.4}));
    // A new table #3 changes channel 3 only.
    Fixture::write(p + ".Setup.Conversion.Table3", 0, JorvVArray{0.0, 0.0, 0.17, 50.0, 0.68, 100.0});
    QTRY_COMPARE(flows(), Doubles({121.3, 121.3, 121.3}));
}

// The mode must be stored before the instance starts, since the presets are chosen at the start.
// Twenty zones instead of two give enough values to judge how they scatter.
void tst_SolidsSprayInstance::simulationPreset()
{
    const QString name = QStringLiteral("SIM");
    const QString p = name + QStringLiteral(".SolidsSpray");
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.SimulationMode", JorvVArray{true}));
    QVERIFY(m_fixture->seedTag(name, kPluginName, ".Setup.NbrZones", JorvVArray{20}));
    auto instance = directInstance(name);
    QCOMPARE(Fixture::value(p + ".Setup.SimulationMode"), QVariant(true));
    QCOMPARE(Fixture::value(p + ".Link.Connected"), QVariant(1));

    // Scattered around the middle of the position range, on the position scaling's steps;
    // each zone's input reads its set-point back as a raw value.
    const QVariantList percentages = Fixture::list(p + ".Set.Percentage");
    QCOMPARE(percentages.size(), 20);
    QCOMPARE(ListOf(instance->ZoneData().percentage), percentages);
    double sum = 0.0;
    for (int z = 0; z < percentages.size(); ++z) {
        const double v = percentages.at(z).toDouble();
        sum += v;
        QVERIFY(v > 0.0 && v < 100.0);
        // Each percentage must match a whole raw step, so that the way to the raw value and back
        // loses nothing. Step 4915, for example, is 49.9995 percent, and with the offset of 13107
        // the raw input is 18022.
        QVERIFY(std::fabs(v * 98.301 - std::round(v * 98.301)) < 1e-6);
        QCOMPARE(int(instance->Coupler().analogInputs[z]), int(std::floor(98.301 * v + 13107.0 + 0.5)));
    }
    // The first value must not be repeated in all zones, so a constant preset fails. The mean is
    // allowed 15 percent to either side of 50 because the values are scattered.
    QVERIFY(percentages.count(percentages.first()) < percentages.size());
    QVERIFY(std::fabs(sum / percentages.size() - 50.0) < 15.0);
    // The link counts as up: the heartbeat runs.
    QTRY_VERIFY(Fixture::value(p + ".Link.HeartBeat").toInt() > 0);
}

void tst_SolidsSprayInstance::busReferenceBounded()
{
    // 200 zones with the default channel counts need 401 bus positions; the reference holds
    // 256 and stops there, with a log line.
    LogCapture log;
    QVERIFY(m_fixture->seedTag(QStringLiteral("BR"), kPluginName, ".Setup.NbrZones", JorvVArray{200}));
    auto instance = directInstance(QStringLiteral("BR"));
    const QVariantList ref = Fixture::list(QStringLiteral("BR.SolidsSpray.EtherCat.BusConfig.Ref"));
    // 256 positions with two numbers each. The 401 needed are the coupler and, for each of the 100
    // pairs of zones, three PWM modules and one input module.
    QCOMPARE(ref.size(), 512);
    QCOMPARE(ref.mid(0, 2), (QVariantList{1, 1}));
    // Position 256 is the 255th behind the coupler, and 255 = 63 * 4 + 3: the third PWM module of
    // the 64th pair of zones, hence module 4 of the list. The reference thus stops in the middle
    // of a group.
    QCOMPARE(ref.mid(510, 2), (QVariantList{4, 1}));
    QVERIFY2(log.contains(QStringLiteral("reference bus configuration ends at position 256")),
             qPrintable(log.lines().join('\n')));
}

void tst_SolidsSprayInstance::switchedSignals()
{
    const QString p = QStringLiteral("SG.SolidsSpray");
    auto instance = directInstance(QStringLiteral("SG"));
    // Feeding valve and high voltage on at start: bits 0x01 and 0x02 of output word 0.
    QCOMPARE(Fixture::value(p + ".EtherCat.DigitalOutputs"), QVariant(3u));
    // Attached before the switch, so that it sees who publishes the new output word. The test
    // writes only the signal; the word must follow from the instance, under the plug-in's own
    // name.
    TagRecorder outputs(p + ".EtherCat.DigitalOutputs");
    Fixture::write(p + ".Act.HighVoltage", 0, QVariant(false));
    // Switching off the high voltage clears bit 0x02 only: 3 becomes 1 and the bit of the feeding
    // valve stays set.
    QTRY_COMPARE(Fixture::value(p + ".EtherCat.DigitalOutputs").toUInt(), 1u);
    QTRY_COMPARE(outputs.updates().last().updater.toString(), QStringLiteral("solids-spray"));
    QVERIFY(!instance->Beam().highVoltage);
    // Only one value at index 0 switches.
    Fixture::write(p + ".Act.FeedingValve", 0, JorvVArray{false, true});
    Fixture::write(p + ".Act.FeedingValve", 1, JorvVArray{false});
    // Both are refused before the handler (the tag holds one value): the tag keeps it.
    QTRY_COMPARE(Fixture::list(p + ".Act.FeedingValve"), (QVariantList{true}));
    QTest::qWait(20);
    QVERIFY(instance->Beam().feedingValve);
    QCOMPARE(Fixture::value(p + ".EtherCat.DigitalOutputs").toUInt(), 1u);
}

// One row per kind of setting whose writes must leave a trace with their writer: both interlock
// masks, the link settings and a raw output image.
void tst_SolidsSprayInstance::deviceSettingsLoggedWithWriter_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");

    QTest::newRow("enable mask") << ".Setup.InterlockEnableMask" << QVariant(0u);
    QTest::newRow("polarity mask") << ".Setup.InterlockPolarityMask" << QVariant(0x40u);
    QTest::newRow("link settings") << ".Link.Settings" << QVariant(QStringLiteral("127.0.0.1:9"));
    QTest::newRow("raw outputs") << ".EtherCat.DigitalOutputs" << QVariant(0xFFu);
}

void tst_SolidsSprayInstance::deviceSettingsLoggedWithWriter()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    const QString name = QStringLiteral("DL%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".SolidsSpray");
    auto instance = directInstance(name);
    const QString linkSettings = instance->LinkSettings();
    // Started after the instance is up, so only lines caused by the write below are searched and
    // nothing from the start can satisfy the check.
    LogCapture log;
    Fixture::write(p + suffix, 0, written);
    // The text ends before the writer's name: the test requires that a writer is named, not which
    // one. The line must also carry the full name of the tag, for instance
    // DLenablemask.SolidsSpray.Setup.InterlockEnableMask.
    QTRY_VERIFY2(log.contains(QStringLiteral("'%1%2' written at 0 by '").arg(p, suffix)),
                 qPrintable(log.lines().join('\n')));
    // The running link keeps the settings it started with.
    QCOMPARE(instance->LinkSettings(), linkSettings);
}

void tst_SolidsSprayInstance::solidsFlowCalibrationFigures()
{
    using namespace jvl::solidsspray;
    // 12 g/min for 10 minutes in poll cycles of 200 ms.
    double mass = 0.0;
    // One cycle of 200 ms at 12 g/min adds 0.04 g, and 3000 cycles are ten minutes, so the sum
    // must be 120 g. Adding in small steps also shows that rounding errors do not build up beyond
    // the tolerance.
    for (int cycle = 0; cycle < 3000; ++cycle)
        mass = AccumulateMass(mass, 12.0, 200);
    QVERIFY(qAbs(mass - 120.0) < 1e-9);
    // 100 g weighed: the sensor read 1.2 times too much, its slope grows by that.
    double slope = 163.835;
    // The new slope is the old one times measured mass over weighed mass: 163.835 * 120 / 100 =
    // 196.602.
    QVERIFY(CorrectedSlope(163.835, mass, 100.0, &slope));
    QVERIFY(qAbs(slope - 1.2 * 163.835) < 1e-9);
    // Too little mass on either side corrects nothing.
    slope = 150.0;
    // The result variable was set to 150, a number neither call could produce, so the comparison
    // at the end proves that a refused correction leaves it untouched. The first call has too
    // little measured mass, the second too little weighed mass.
    QVERIFY(!CorrectedSlope(163.835, 10.0, 100.0, &slope));
    QVERIFY(!CorrectedSlope(163.835, 120.0, 10.0, &slope));
    QCOMPARE(slope, 150.0);
}

// With an empty name the tags would begin with a dot and the database file would belong to no
// instance. Neither may come into being.
void tst_SolidsSprayInstance::emptyNameRefused()
{
    auto loader = m_fixture->load(QString(), kPlugin, {});
    // There is no event to wait for when nothing should happen, so the test gives the loader a
    // fixed time in which a wrongly started instance would publish its tags.
    QTest::qWait(200);
    QVERIFY(!Fixture::published(QStringLiteral(".SolidsSpray.Setup.NbrZones")));
    QVERIFY(!QFileInfo::exists(m_fixture->databaseFile(QString(), kPluginName)));
}

// Starts a QCoreApplication without a GUI, so the tests run without a display; the retrying checks
// need its event loop. The include behind it brings in the meta-object code, which a class with
// Q_OBJECT needs when it is defined in a source file.
QTEST_GUILESS_MAIN(tst_SolidsSprayInstance)
#include "tst_solidssprayinstance.moc"
