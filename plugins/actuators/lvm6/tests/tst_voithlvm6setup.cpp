// The setup-data tags of an LVM-6 instance loaded through the real loader: which exist per
// system type, with their defaults; stored settings surviving a restart and reaching the
// instance before the first poll; per-zone tags starting afresh after a change of the zone
// count; the simulated start setpoints; and what the handlers make of stored and written
// values, as the tags show it.
#include <jorvtestsupport/actuatortestfixture.h>

#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const char kPlugin[] = "jorv3voithlvm6";
const int kBaseTagCount = 9;  // verbose level to system type, before the setup tags

// The setup tags of the default system type (6), in creation order.
const QStringList kDefaultSetup{
    ".Setup.AddressTable", ".Setup.ActuatorAutoEnable", ".Setup.SimulationMode", ".Setup.PositionSlope",
    ".Setup.PositionOffset", ".Setup.PositionDeadBand", ".Setup.PositionDeltaMax", ".Setup.PositionNbrRetries",
    ".Setup.PositionMinimum", ".Setup.PositionMaximum", ".Setup.FirmwareFileName", ".Setup.ProductionCodeList",
    ".Setup.SnmpPortDetection", ".Setup.DisableWritePosition", ".Setup.DistanceCheckActive",
    ".Setup.BendingCheckActive", ".Setup.AbsoluteMeasurement", ".Setup.PositionStepMax", ".Setup.EStopEnable",
    ".Setup.HighTempHysteresis", ".Mode.ActuatorDisable", ".Set.Position", ".Set.WritePosition",
    ".Set.WriteParameter", ".Set.Command", ".Set.Speed", ".Set.InitSpeed", ".Set.LaggingMax", ".Set.UseEncoder",
    ".Set.MotorCurrent", ".Set.TemperatureLimit", ".Set.SerialNumber", ".Calibration.SelectZones",
    ".Calibration.SelectAll", ".Calibration.Start", ".Calibration.Stop", ".Calibration.Copy", ".Calibration.Preset"};

QVariantList Repeated(int n, const QVariant &v)
{
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list << v;
    return list;
}

QVariantList Counting(int n)
{
    QVariantList list;
    for (int i = 1; i <= n; ++i)
        list << i;
    return list;
}

// The setup tags an instance lists, without its prefix.
QStringList SetupTags(const QString &prefix)
{
    QStringList names;
    const QVariantList items = Fixture::list(prefix + ".Setup.Items");
    for (int i = kBaseTagCount; i < items.size(); ++i)
        names << items.at(i).toString().mid(prefix.size());
    return names;
}

} // namespace

class tst_VoithLVM6Setup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tagsBySystemType_data();
    void tagsBySystemType();
    void defaultsAndDescriptions();
    void storedSettingsSurviveRestart();
    void zoneCountResetsPerZoneTags();
    void simulatedStartSetpoints();
    void handlerTable_data();
    void handlerTable();
    void requestWindows();
    void correctionsNamed_data();
    void correctionsNamed();

private:
    jvl::test::LoadedPlugin start(const QString &name, const QStringList &arguments = {});
    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

void tst_VoithLVM6Setup::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

jvl::test::LoadedPlugin tst_VoithLVM6Setup::start(const QString &name, const QStringList &arguments)
{
    auto loader = m_fixture->load(name, kPlugin, arguments);
    const QString p = name + QStringLiteral(".VoithLVM6");
    if (!QTest::qWaitFor([&] { return Fixture::published(p + ".AlarmData"); }))
        return {};
    return loader;
}

void tst_VoithLVM6Setup::tagsBySystemType_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("6") << 6 << false << 38 << QStringList{".Set.Speed", ".Calibration.Preset"}
                       << QStringList{".Setup.CommonLvdtSlope", ".Setup.NbrPowerCycles", ".Set.RotationRange"};
    QTest::newRow("6 absolute") << 6 << true << 41
                                << QStringList{".Setup.CommonLvdtSlope", ".Set.LvdtModeEnable", ".Set.DifferenceMax"}
                                << QStringList{};
    QTest::newRow("5") << 5 << false << 39 << QStringList{".Set.RotationRange"} << QStringList{};
    QTest::newRow("12") << 12 << false << 32
                        << QStringList{".Setup.NbrPowerCycles", ".Setup.SupplyFrequency", ".Set.TriggerDelay",
                                       ".Set.InitSpeed", ".Calibration.Start"}
                        << QStringList{".Set.Speed", ".Setup.PositionNbrRetries", ".Setup.FirmwareFileName",
                                       ".Setup.HighTempHysteresis", ".Set.WritePosition"};
    QTest::newRow("10") << 10 << false << 16 << QStringList{".Setup.CurrentSenseCycles", ".Set.Speed"}
                        << QStringList{".Setup.SupplyFrequency", ".Set.InitSpeed", ".Calibration.SelectAll"};
    QTest::newRow("13") << 13 << false << 14 << QStringList{".Set.Speed"}
                        << QStringList{".Setup.OperationMode", ".Calibration.SelectAll"};
}

void tst_VoithLVM6Setup::tagsBySystemType()
{
    QFETCH(int, system);
    QFETCH(bool, absolute);
    QFETCH(int, count);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString name = QStringLiteral("TS%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString p = name + QStringLiteral(".VoithLVM6");
    if (absolute)
        QVERIFY(m_fixture->seedTag(p, "voithlvm6", ".Setup.AbsoluteMeasurement", JorvVArray{true}));
    auto loader = start(name, {p + QStringLiteral(".Setup.ActuatorSystem=%1").arg(system)});
    QVERIFY(loader);
    const QStringList tags = SetupTags(p);
    QCOMPARE(tags.size(), count);
    if (system == 6 && !absolute)
        QCOMPARE(tags, kDefaultSetup);
    for (const QString &suffix : present)
        QVERIFY2(tags.contains(suffix) && Fixture::published(p + suffix), qPrintable(suffix));
    for (const QString &suffix : absent)
        QVERIFY2(!tags.contains(suffix) && !Fixture::published(p + suffix), qPrintable(suffix));
    // The rack systems with heaters give their speed in power cycles, and take wider steps.
    if (system == 12) {
        QCOMPARE(Fixture::list(p + ".Setup.NbrPowerCycles"), (QVariantList{250}));
        QCOMPARE(Fixture::value(p + ".Setup.PositionDeltaMax").toDouble(), 100.0);
        QCOMPARE(Fixture::value(p + ".Setup.SupplyFrequency").toInt(), 50);
    }
    Fixture::unload(loader);
}

void tst_VoithLVM6Setup::defaultsAndDescriptions()
{
    const QString p = QStringLiteral("DD.VoithLVM6");
    QVERIFY(m_fixture->seedTag(p, "voithlvm6", ".Setup.SimulationMode", JorvVArray{false}));
    auto loader = start(QStringLiteral("DD"));
    QVERIFY(loader);
    const struct {
        const char *suffix;
        QVariantList values;
    } kDefaults[] = {
        {".Setup.AddressTable", Counting(10)},
        {".Setup.ActuatorAutoEnable", {true}},
        {".Setup.SimulationMode", {false}},
        {".Setup.PositionSlope", {100.0}},
        {".Setup.PositionDeadBand", {0.1}},
        {".Setup.PositionDeltaMax", {10.0}},
        {".Setup.PositionNbrRetries", {5}},
        {".Setup.PositionMaximum", {100.0}},
        {".Setup.FirmwareFileName", {QStringLiteral("firmware.bin")}},
        {".Setup.ProductionCodeList", {QString()}},
        {".Setup.PositionStepMax", {3.0}},
        {".Setup.EStopEnable", {false}},
        {".Mode.ActuatorDisable", Repeated(10, false)},
        {".Set.Position", Repeated(10, 0.0)},
        {".Set.WriteParameter", Repeated(10, QString())},
        {".Set.Command", Repeated(10, 26)},
        {".Set.Speed", Repeated(10, 200)},
        {".Set.UseEncoder", Repeated(10, true)},
        {".Set.MotorCurrent", Repeated(10, 100.0)},
        {".Set.TemperatureLimit", Repeated(10, 55.0)},
        {".Calibration.SelectZones", Repeated(10, false)},
        {".Calibration.Start", {false}},
    };
    for (const auto &t : kDefaults)
        QVERIFY2(Fixture::list(p + t.suffix) == t.values, t.suffix);

    const struct {
        const char *suffix;
        const char *description;
        int columns;
    } kProperties[] = {
        {".Setup.PositionDeltaMax", "Voith LVM-6 actuator setup data: actuator position maximum delta [10.0]", 1},
        {".Mode.ActuatorDisable", "Voith LVM-6 actuator mode data: actuator disable mode", 10},
        {".Set.Speed", "Voith LVM-6 actuator setup data: speed setpoint [Hz]", 10},
        {".Calibration.Copy", "Voith LVM-6 actuator calibration data: copy setpoints to preset positions", 1},
    };
    for (const auto &t : kProperties) {
        const UserDataProperty property = Fixture::property(p + t.suffix);
        QCOMPARE(property.description, QString::fromLatin1(t.description));
        QCOMPARE(property.columns, t.columns);
        QCOMPARE(property.rows, 1);
    }
    Fixture::unload(loader);
}

void tst_VoithLVM6Setup::storedSettingsSurviveRestart()
{
    const QString p = QStringLiteral("SR.VoithLVM6");
    {
        auto loader = start(QStringLiteral("SR"));
        QVERIFY(loader);
        Fixture::write(p + ".Setup.PositionSlope", 0, 50.0);
        Fixture::write(p + ".Set.Command", 0, JorvVArray{7, 7});
        Fixture::write(p + ".Calibration.Start", 0, true);
        QTRY_COMPARE(Fixture::value(p + ".Setup.PositionSlope").toDouble(), 50.0);
        QTRY_COMPARE(Fixture::value(p + ".Set.Command").toInt(), 7);
        // The request is acted on at once and reads false again.
        QTRY_COMPARE(Fixture::value(p + ".Calibration.Start").toBool(), false);
        Fixture::unload(loader);
    }
    LogCapture log;
    auto loader = start(QStringLiteral("SR"));
    QVERIFY(loader);
    QCOMPARE(Fixture::value(p + ".Setup.PositionSlope").toDouble(), 50.0);
    // The stored slope passed the handler at start; the commands and requests start afresh.
    QVERIFY(log.contains(QStringLiteral("update request to '%1.Setup.PositionSlope' [0]: 50").arg(p)));
    QCOMPARE(Fixture::list(p + ".Set.Command"), Repeated(10, 26));
    QCOMPARE(Fixture::value(p + ".Calibration.Start").toBool(), false);
    Fixture::unload(loader);
}

void tst_VoithLVM6Setup::zoneCountResetsPerZoneTags()
{
    const QString p = QStringLiteral("ZC.VoithLVM6");
    {
        auto loader = start(QStringLiteral("ZC"));
        QVERIFY(loader);
        Fixture::write(p + ".Setup.AddressTable", 0, JorvVArray{3, 1, 2});
        Fixture::write(p + ".Mode.ActuatorDisable", 2, true);
        Fixture::write(p + ".Set.Speed", 0, 300);
        Fixture::write(p + ".Setup.PositionOffset", 0, 1.5);
        QTRY_COMPARE(Fixture::value(p + ".Setup.PositionOffset").toDouble(), 1.5);
        QTRY_COMPARE(Fixture::value(p + ".Mode.ActuatorDisable", 2).toBool(), true);
        QTRY_COMPARE(Fixture::value(p + ".Setup.AddressTable").toInt(), 3);
        QTRY_COMPARE(Fixture::value(p + ".Set.Speed").toInt(), 300);
        Fixture::unload(loader);
    }
    QVERIFY(m_fixture->seedTag(p, "voithlvm6", ".Setup.NbrZones", JorvVArray{12}));
    auto loader = start(QStringLiteral("ZC"));
    QVERIFY(loader);
    QCOMPARE(Fixture::list(p + ".Setup.AddressTable"), Counting(12));
    QCOMPARE(Fixture::list(p + ".Mode.ActuatorDisable"), Repeated(12, false));
    QCOMPARE(Fixture::list(p + ".Set.Speed"), Repeated(12, 200));
    QCOMPARE(Fixture::list(p + ".Set.Position").size(), 12);
    QCOMPARE(Fixture::value(p + ".Setup.PositionOffset").toDouble(), 1.5);
    Fixture::unload(loader);
}

void tst_VoithLVM6Setup::simulatedStartSetpoints()
{
    // A first start simulating: scattered around 50 on the slope's resolution, and the
    // feedback starts there too.
    const QString p = QStringLiteral("SS.VoithLVM6");
    QVERIFY(m_fixture->seedTag(p, "voithlvm6", ".Setup.NbrZones", JorvVArray{40}));
    auto loader = start(QStringLiteral("SS"));
    QVERIFY(loader);
    const QVariantList setpoints = Fixture::list(p + ".Set.Position");
    QCOMPARE(setpoints.size(), 40);
    double sum = 0.0;
    for (const QVariant &v : setpoints) {
        const double x = v.toDouble();
        QVERIFY2(std::fabs(x * 100.0 - std::round(x * 100.0)) < 1e-6, qPrintable(v.toString()));
        sum += x;
    }
    // The mean of 40 draws with deviation 10 lies within 50 +- 10 but for a 6-sigma draw.
    QVERIFY2(std::fabs(sum / 40 - 50.0) < 10.0, qPrintable(QString::number(sum / 40)));
    QSet<double> distinct;
    for (const QVariant &v : setpoints)
        distinct << v.toDouble();
    QVERIFY(distinct.size() > 1);
    // The actual data follows the start within the first cycle.
    QTRY_COMPARE(Fixture::list(p + ".Act.Position"), setpoints);
    Fixture::unload(loader);

    // A slope of 50 puts them on multiples of 0.02.
    const QString q = QStringLiteral("SL.VoithLVM6");
    QVERIFY(m_fixture->seedTag(q, "voithlvm6", ".Setup.PositionSlope", JorvVArray{50.0}));
    loader = start(QStringLiteral("SL"));
    QVERIFY(loader);
    for (const QVariant &v : Fixture::list(q + ".Set.Position")) {
        const double x = v.toDouble();
        QVERIFY2(std::fabs(x * 50.0 - std::round(x * 50.0)) < 1e-6, qPrintable(v.toString()));
    }
    Fixture::unload(loader);
}

void tst_VoithLVM6Setup::handlerTable_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("stored");   // before the start; empty: nothing stored
    QTest::addColumn<QVariantList>("written");  // at index 0 after the start; empty: nothing
    QTest::addColumn<QVariantList>("shown");
    QTest::addColumn<QString>("follower");      // a tag the handler also republishes
    QTest::addColumn<QVariantList>("followerShown");
    const QVariantList none;
    auto zones = [](QVariantList head, const QVariant &rest) {
        while (head.size() < 10)
            head << rest;
        return head;
    };

    // Stored values pass the handlers at start; what they correct shows.
    QTest::newRow("speeds rounded to 100 Hz")
        << 6 << ".Set.Speed" << zones({249, 250, 549, 550, 40, 100, 500, QStringLiteral("x")}, 200) << none
        << zones({200, 300, 500, 200, 200, 100, 500, 200}, 200) << "" << none;
    QTest::newRow("calibration speeds rounded")
        << 6 << ".Set.InitSpeed" << zones({249.9, 350, 99, 1e12}, 200) << none << zones({200, 400, 100, 200}, 200)
        << "" << none;
    QTest::newRow("motor currents within 0 to 100")
        << 6 << ".Set.MotorCurrent" << zones({-5.0, 100.0, 100.5, 50.0}, 100.0) << none
        << zones({100.0, 100.0, 100.0, 50.0}, 100.0) << "" << none;
    QTest::newRow("power cycles out of range") << 12 << ".Setup.NbrPowerCycles" << QVariantList{300} << none
                                               << QVariantList{250} << "" << none;
    QTest::newRow("power cycles in range") << 12 << ".Setup.NbrPowerCycles" << QVariantList{120} << none
                                           << QVariantList{120} << "" << none;
    QTest::newRow("stored operation mode 0") << 12 << ".Setup.OperationMode" << QVariantList{0} << none
                                             << QVariantList{1} << "" << none;
    QTest::newRow("stored frequency not a number")
        << 12 << ".Setup.SupplyFrequency" << QVariantList{QStringLiteral("fifty")} << none << QVariantList{50}
        << ".Setup.NbrPowerCycles" << QVariantList{250};
    QTest::newRow("stored frequency 60") << 12 << ".Setup.SupplyFrequency" << QVariantList{60} << none
                                         << QVariantList{60} << ".Setup.NbrPowerCycles" << QVariantList{250};
    QTest::newRow("stored slope 0") << 6 << ".Setup.PositionSlope" << QVariantList{0.0} << none
                                    << QVariantList{100.0} << "" << none;
    // A stored text leaves its zone at the default and the others are restored; a stored
    // number beyond the blocks' value field keeps the whole array at the defaults.
    QTest::newRow("stored temperature limits with a text")
        << 6 << ".Set.TemperatureLimit" << zones({63.0, QStringLiteral("x"), 70.0}, 60.0) << none
        << zones({63.0, 55.0, 70.0}, 60.0) << "" << none;
    QTest::newRow("stored temperature limits with 1e300")
        << 6 << ".Set.TemperatureLimit" << zones({63.0, 1e300, 70.0}, 60.0) << none << Repeated(10, 55.0) << ""
        << none;
    QTest::newRow("stored write positions with a text")
        << 6 << ".Set.WritePosition" << zones({20.0, QStringLiteral("x")}, 30.0) << none
        << zones({20.0, 0.0}, 30.0) << "" << none;

    // Writes: a value out of range is undone, the value in force shown.
    QTest::newRow("operation mode 3 over 2") << 12 << ".Setup.OperationMode" << QVariantList{2} << QVariantList{3}
                                             << QVariantList{2} << "" << none;
    QTest::newRow("operation mode 2") << 10 << ".Setup.OperationMode" << none << QVariantList{2}
                                      << QVariantList{2} << "" << none;
    QTest::newRow("sense cycles 150 over 20") << 10 << ".Setup.CurrentSenseCycles" << QVariantList{20}
                                              << QVariantList{150} << QVariantList{20} << "" << none;
    QTest::newRow("sense cycles -1 over 0") << 10 << ".Setup.CurrentSenseCycles" << QVariantList{0}
                                            << QVariantList{-1} << QVariantList{0} << "" << none;
    QTest::newRow("sense cycles three values") << 10 << ".Setup.CurrentSenseCycles" << none
                                               << QVariantList{100, 7, 7} << QVariantList{10} << "" << none;
    QTest::newRow("heating-up time not a number") << 12 << ".Setup.HeatingUpTime" << none
                                                  << QVariantList{QStringLiteral("hot")} << QVariantList{10} << ""
                                                  << none;
    QTest::newRow("time constant 3601") << 12 << ".Setup.TimeConstant" << none << QVariantList{3601}
                                        << QVariantList{600} << "" << none;
    QTest::newRow("time constant 3600") << 12 << ".Setup.TimeConstant" << none << QVariantList{3600}
                                        << QVariantList{3600} << "" << none;
    QTest::newRow("frequency 60 over 50") << 12 << ".Setup.SupplyFrequency" << none << QVariantList{60}
                                          << QVariantList{60} << ".Setup.NbrPowerCycles" << QVariantList{240};
    QTest::newRow("frequency 55 over 60") << 12 << ".Setup.SupplyFrequency" << QVariantList{60} << QVariantList{55}
                                          << QVariantList{50} << ".Setup.NbrPowerCycles" << QVariantList{250};
    QTest::newRow("frequency 55 over 50") << 12 << ".Setup.SupplyFrequency" << none << QVariantList{55}
                                          << QVariantList{50} << ".Setup.NbrPowerCycles" << QVariantList{250};
    QTest::newRow("speeds written") << 6 << ".Set.Speed" << none << QVariantList{249, 550, 300}
                                    << QVariantList{200, 200, 300} << "" << none;
    QTest::newRow("power cycles written 300")
        << 12 << ".Setup.NbrPowerCycles" << none << QVariantList{300} << QVariantList{250} << "" << none;
    QTest::newRow("motor current written") << 6 << ".Set.MotorCurrent" << none << QVariantList{-5.0, 50.0}
                                           << QVariantList{100.0, 50.0} << "" << none;
    QTest::newRow("address out of range") << 6 << ".Setup.AddressTable" << none << QVariantList{3, 0, 11}
                                          << QVariantList{3, 2, 3} << "" << none;
    QTest::newRow("lagging not a number") << 6 << ".Set.LaggingMax" << none
                                          << QVariantList{0.5, QStringLiteral("high"), 0.7}
                                          << QVariantList{0.5, 0.1, 0.7} << "" << none;
    QTest::newRow("offset not a number") << 6 << ".Setup.PositionOffset" << none
                                         << QVariantList{QStringLiteral("left")} << QVariantList{0.0} << "" << none;
    QTest::newRow("slope 0.0005") << 6 << ".Setup.PositionSlope" << none << QVariantList{0.0005}
                                  << QVariantList{100.0} << "" << none;
    // The codes read so far are renamed at once.
    const QString unread = QString(8, QLatin1Char('?'));  // the code of a zone not read yet
    QTest::newRow("production codes") << 6 << ".Setup.ProductionCodeList" << none
                                      << QVariantList{unread + QStringLiteral("=X1")}
                                      << QVariantList{unread + QStringLiteral("=X1")} << ".Act.ProductionCode"
                                      << Repeated(10, QStringLiteral("X1"));
    QTest::newRow("slope -0.5") << 6 << ".Setup.PositionSlope" << none << QVariantList{-0.5} << QVariantList{-0.5}
                                << "" << none;
}

void tst_VoithLVM6Setup::handlerTable()
{
    QFETCH(int, system);
    QFETCH(QString, suffix);
    QFETCH(QVariantList, stored);
    QFETCH(QVariantList, written);
    QFETCH(QVariantList, shown);
    QFETCH(QString, follower);
    QFETCH(QVariantList, followerShown);
    static int row = 0;
    const QString name = QStringLiteral("HT%1").arg(++row);
    const QString p = name + QStringLiteral(".VoithLVM6");
    const QStringList arguments{p + QStringLiteral(".Setup.ActuatorSystem=%1").arg(system)};
    if (!stored.isEmpty()) {
        // Per-zone tags take their defaults with a new record: one start first.
        auto first = start(name, arguments);
        QVERIFY(first);
        Fixture::unload(first);
        JorvVArray values;
        for (const QVariant &v : stored)
            values.append(v);
        QVERIFY(m_fixture->seedTag(p, "voithlvm6", suffix, values));
    }
    auto loader = start(name, arguments);
    QVERIFY(loader);
    if (!written.isEmpty()) {
        JorvVArray values;
        for (const QVariant &v : written)
            values.append(v);
        // The handler has run, and corrected what it corrects, once it logged the request;
        // a write the tag refuses never reaches it.
        LogCapture log;
        Fixture::write(p + suffix, 0, values);
        QTRY_VERIFY(log.contains(QStringLiteral("update request to '%1'").arg(p + suffix))
                    || log.contains(QStringLiteral("refused a write of %1 value(s) to '%2'").arg(values.size()).arg(p + suffix)));
    }
    QTRY_COMPARE(Fixture::list(p + suffix).mid(0, shown.size()), shown);
    if (!follower.isEmpty())
        QTRY_COMPARE(Fixture::list(p + follower), followerShown);
    Fixture::unload(loader);
}

void tst_VoithLVM6Setup::requestWindows()
{
    // A scalar written anywhere but index 0 is refused with one line before its handler; a
    // per-zone write that starts beyond the zones likewise.
    const QString p = QStringLiteral("RW.VoithLVM6");
    auto loader = start(QStringLiteral("RW"));
    QVERIFY(loader);
    LogCapture log;
    Fixture::write(p + ".Setup.PositionOffset", 1, 2.5);
    Fixture::write(p + ".Setup.PositionDeadBand", 0, 0.25);
    QTRY_VERIFY(log.contains(QStringLiteral("update request to '%1.Setup.PositionDeadBand'").arg(p)));
    QVERIFY(!log.contains(QStringLiteral("update request to '%1.Setup.PositionOffset'").arg(p)));
    QVERIFY(log.contains(QStringLiteral("refused a write of 1 value(s) to '%1.Setup.PositionOffset' [1]").arg(p)));
    Fixture::write(p + ".Set.LaggingMax", 10, JorvVArray{0.5, 0.6});
    QTRY_VERIFY(log.contains(QStringLiteral("refused a write of 2 value(s) to '%1.Set.LaggingMax' [10]").arg(p)));
    Fixture::unload(loader);
}

// The values the boxes take are limited anyway, and a write's values that were replaced are
// named in one line; values kept as written give none.
void tst_VoithLVM6Setup::correctionsNamed_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QString>("line");  // empty: none
    QTest::newRow("motor currents") << 6 << ".Set.MotorCurrent" << QVariantList{-5.0, 50.0, 1e300}
                                    << "motor current(s) outside 0 to 100 %, 100 taken: [0] -5, [2] 1e+300";
    QTest::newRow("motor currents within") << 6 << ".Set.MotorCurrent" << QVariantList{0.0, 100.0} << QString();
    QTest::newRow("speeds") << 6 << ".Set.Speed" << QVariantList{249, 550, 1e300}
                            << "speed(s) outside 100 to 500 Hz, taken as 200: [1] 550, [2] 1e+300";
    QTest::newRow("power cycles") << 12 << ".Setup.NbrPowerCycles" << QVariantList{300}
                                  << "power cycles outside 50 to 255, taken as 250: [0] 300";
}

void tst_VoithLVM6Setup::correctionsNamed()
{
    QFETCH(int, system);
    QFETCH(QString, suffix);
    QFETCH(QVariantList, written);
    QFETCH(QString, line);
    static int row = 0;
    const QString name = QStringLiteral("CN%1").arg(++row);
    const QString p = name + QStringLiteral(".VoithLVM6");
    auto loader = start(name, {p + QStringLiteral(".Setup.ActuatorSystem=%1").arg(system)});
    QVERIFY(loader);
    LogCapture log;
    Fixture::write(p + suffix, 0, JorvVArray(written.begin(), written.end()));
    const QString named = QStringLiteral("'%1': ").arg(p + suffix);
    if (line.isEmpty()) {
        // Taken as written, once the handler has run (the tag may hold these values before it
        // does: wait for the handler's line first).
        QTRY_VERIFY(log.contains(QStringLiteral("update request to '%1'").arg(p + suffix)));
        QTRY_COMPARE(Fixture::list(p + suffix).mid(0, written.size()), written);
        QVERIFY2(log.matching(named).isEmpty(), qPrintable(log.matching(named).join('\n')));
    } else {
        QTRY_COMPARE(log.matching(named).size(), 1);
        QVERIFY2(log.matching(named).first().endsWith(line), qPrintable(log.matching(named).first()));
    }
    Fixture::unload(loader);
}

QTEST_MAIN(tst_VoithLVM6Setup)
#include "tst_voithlvm6setup.moc"
