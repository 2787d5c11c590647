// The setup, set-point, calibration and actual-data tags of a serial actuator instance and
// their handlers, on instances built in the test's thread: the tag sets per system type and
// their defaults, the actual-data push and the zone modes, the write handlers with the value
// each keeps and shows, and, through the real loader, a stored value across a restart.
#include "jserialinstance.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/cloudtags.h>

#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/jorvdbthread3.h>

#include <QtTest/QtTest>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

using jvl::JSerialInstance;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::test::ToArray;
using Fixture = ActuatorTestFixture;

namespace {

template <typename Array>
QVariantList listOf(const Array &array)
{
    QVariantList out;
    for (const auto &element : array)
        out << QVariant(element);
    return out;
}

QVariantList repeated(int n, const QVariant &value)
{
    QVariantList out;
    for (int i = 0; i < n; ++i)
        out << value;
    return out;
}

// The setup tags in creation order, numbered as the installation documents them
// (28 is ".Setup.NbrPowerCycles" for the ModuleTherm IR racks, 128 ".Set.Speed").
const std::map<int, const char *> kSetupRows{
    {1, ".Setup.AddressTable"},        {2, ".Setup.ActuatorAutoEnable"}, {3, ".Setup.SimulationMode"},
    {4, ".Setup.PositionSlope"},       {5, ".Setup.PositionOffset"},     {6, ".Setup.PositionDeadBand"},
    {7, ".Setup.PositionDeltaMax"},    {8, ".Setup.PositionNbrRetries"}, {9, ".Setup.PositionMinimum"},
    {10, ".Setup.PositionMaximum"},    {11, ".Setup.FirmwareFileName"},  {12, ".Setup.ProductionCodeList"},
    {13, ".Setup.LrcBlockCheck"},      {14, ".Setup.DisableResetControls"}, {15, ".Setup.DisableWritePosition"},
    {16, ".Setup.DistanceCheckActive"}, {17, ".Setup.BendingCheckActive"}, {18, ".Setup.AbsoluteMeasurement"},
    {19, ".Setup.CommonLvdtSlope"},    {20, ".Setup.PositionStepMax"},   {21, ".Setup.EStopEnable"},
    {22, ".Setup.HighTempHysteresis"}, {23, ".Mode.ActuatorDisable"},    {24, ".Set.Position"},
    {25, ".Set.WritePosition"},        {26, ".Set.WriteParameter"},      {27, ".Set.Command"},
    {28, ".Setup.NbrPowerCycles"},     {128, ".Set.Speed"},              {29, ".Setup.OperationMode"},
    {30, ".Setup.CurrentSenseCycles"}, {31, ".Setup.SupplyFrequency"},   {32, ".Setup.HeatingUpTime"},
    {33, ".Setup.TimeConstant"},       {34, ".Set.TriggerDelay"},        {35, ".Set.InitSpeed"},
    {36, ".Set.LaggingMax"},           {37, ".Set.UseEncoder"},          {38, ".Set.MotorCurrent"},
    {39, ".Set.TemperatureLimit"},     {40, ".Set.SerialNumber"},        {41, ".Set.LvdtModeEnable"},
    {42, ".Set.DifferenceMax"},        {43, ".Set.RotationRange"},       {44, ".Calibration.SelectZones"},
    {45, ".Calibration.SelectAll"},    {46, ".Calibration.Start"},       {47, ".Calibration.Stop"},
    {48, ".Calibration.Copy"},         {49, ".Calibration.Preset"},      {50, ".Act.ResetStatus"},
};

// The actual-data tags after ".Act.Status" (created with the link state), in creation order
// (9 is ".Act.NbrPowerCycles", 109 ".Act.Speed").
const std::map<int, const char *> kActualRows{
    {1, ".Act.NbrZones"},          {2, ".Act.Position"},          {4, ".Act.NbrRetries"},
    {5, ".Act.Temperature"},       {6, ".Act.RawPosition"},       {7, ".Act.InitStatus"},
    {8, ".Act.StatusBits"},        {9, ".Act.NbrPowerCycles"},    {109, ".Act.Speed"},
    {10, ".Act.LaggingMax"},       {11, ".Act.EncoderUsed"},      {12, ".Act.CurrentPhase1"},
    {13, ".Act.CurrentPhase2"},    {14, ".Act.Voltage"},          {15, ".Act.TemperatureLimit"},
    {16, ".Act.VersionROM"},       {17, ".Act.VersionRAM"},       {18, ".Act.SerialNumber"},
    {19, ".Act.OperationMode"},    {20, ".Act.CurrentSenseCycles"}, {21, ".Act.HeatingUpTime"},
    {22, ".Act.TriggerDelay"},     {23, ".Act.WaveRatio"},        {24, ".Act.SupplyFrequency"},
    {25, ".Act.BreakerTripped"},   {26, ".Act.SystemRetracted"},  {27, ".Act.MasterStatus"},
    {28, ".Act.MasterVersion"},    {29, ".Act.MasterSerialNbr"},  {30, ".Act.MasterRackType"},
    {31, ".Act.ActuatorNumber"},   {32, ".Act.ProductionCode"},   {33, ".Act.PositionOffsLow"},
    {34, ".Act.PositionOffsHigh"}, {35, ".Act.PositionOffsBlock"}, {36, ".Act.ADConverterSlope"},
    {37, ".Act.ADConverterOffset"}, {38, ".Act.LvdtPosition"},    {39, ".Act.LvdtRawPosition"},
    {40, ".Act.LvdtSlope"},        {41, ".Act.LvdtOffset"},       {42, ".Act.LvdtSetup"},
    {43, ".Act.RotationRange"},
    // The legacy line's own.
    {44, ".Act.NbrSlaves"},        {45, ".Act.MasterSwitches"},   {46, ".Act.SlaveSwitches"},
    {47, ".Act.BusTimeouts"},
};

// "1-18,20" as the suffixes of those rows, in the order given.
QStringList rowsOf(const std::map<int, const char *> &table, const QString &ranges)
{
    QStringList out;
    for (const QString &part : ranges.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        const int first = ends.first().toInt();
        const int last = ends.last().toInt();
        for (int row = first; row <= last; ++row)
            out << QString::fromLatin1(table.at(row));
    }
    return out;
}

// The suffixes of the instance's tags from the one after `from` up to the one before `to`
// (the end without one).
QStringList suffixesBetween(const JSerialInstance &t, const QString &from, const QString &to)
{
    QStringList out;
    bool inside = false;
    for (jvl::BridgePublication *tag : t.Tags()) {
        const QString suffix = tag->getName().mid(t.InstanceName().size());
        if (inside && suffix == to)
            break;
        if (inside)
            out << suffix;
        inside = inside || suffix == from;
    }
    return out;
}

// Records the updates of one tag.
struct UpdateRecorder
{
    struct Update
    {
        int index;
        QVariantList values;
    };
    QList<Update> updates;
    QMetaObject::Connection connection;

    explicit UpdateRecorder(jvl::BridgePublication *tag)
    {
        connection = QObject::connect(tag, &jvl::Publication::NotifyUpdatePluginsSignal,
                                      [this](PLUGINID, JORVID, const JorvVArray &v, int index, int, const QVariant &) {
                                          updates.append(Update{index, jvl::test::ToList(v)});
                                      });
    }
    ~UpdateRecorder() { QObject::disconnect(connection); }
};

} // namespace

class tst_JSerialSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tagSets_data();
    void tagSets();
    void defaults_data();
    void defaults();
    void descriptions();
    void simulatedSetpointsStartAroundTheMiddle();
    void pushSendsOnlyTheChangedWindow();
    void positionsMerge_data();
    void positionsMerge();
    void reEnablingAZoneResetsItsStatus();
    void handlers_data();
    void handlers();
    void productionCodes_data();
    void productionCodes();
    void selectAll_data();
    void selectAll();
    void calibrationControls_data();
    void calibrationControls();
    void statusWrites();
    void storedSupplyFrequency_data();
    void storedSupplyFrequency();
    void firmwareFolder();
    void storedValueSurvivesRestart();

private:
    // A fresh instance of the system with the zones, its database seeded first; the link
    // goes to a closed loopback port and never opens.
    std::unique_ptr<JSerialInstance> instance(int system, int zones,
                                              const QList<QPair<QString, JorvVArray>> &seeds = {},
                                              QString name = QString(), QStringList arguments = {})
    {
        if (name.isEmpty())
            name = QStringLiteral("S%1").arg(++m_instances);
        const QString p = name + QStringLiteral(".J-Serial");
        m_fixture->seedTag(p, "jserial", ".Setup.ActuatorSystem", JorvVArray{system});
        m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{zones});
        for (const auto &seed : seeds)
            m_fixture->seedTag(p, "jserial", seed.first, seed.second);
        arguments << p + QStringLiteral(".Link.Settings=127.0.0.1:1");
        return std::make_unique<JSerialInstance>(&m_plugin, name, arguments);
    }

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    jvl::PluginInterface m_plugin{false};  // stands in for the root object, no thread
    int m_instances = 0;
};

void tst_JSerialSetup::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
    m_plugin.SetLocalPluginFileName(QStringLiteral(JORV_TEST_PLUGIN_DIR "/jorv3jserial.so"));
}

void tst_JSerialSetup::tagSets_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("setupRows");
    QTest::addColumn<QString>("actualRows");
    QTest::newRow("3") << 3 << false << "1-18,20-27,128-128,35-40,44-50" << "1-2,4-8,109-109,10-18,31-37";
    QTest::newRow("3 absolute") << 3 << true << "1-27,128-128,35-42,44-50" << "1-2,4-8,109-109,10-18,31-42";
    QTest::newRow("5 absolute") << 5 << true << "1-27,128-128,35-50" << "1-2,4-8,109-109,10-18,31-43";
    QTest::newRow("10") << 10 << false << "1-18,20-24,26-27,128-128,29-30" << "1-2,5-8,109-109,14-14,16-16,18-20,25-30";
    QTest::newRow("11") << 11 << false << "1-18,20-24,26-27,28-34" << "1-2,5-6,8-9,14-14,16-16,18-30";
    QTest::newRow("13") << 13 << false << "1-18,20-24,26-27,128-128" << "1-2,5-8,109-109,14-14,16-16,18-18,25-30";
    QTest::newRow("15") << 15 << false << "1-18,20-27" << "1-2,4-6,44-47";
    QTest::newRow("16 absolute") << 16 << true << "1-27" << "1-2,4-6,44-47";
}

void tst_JSerialSetup::tagSets()
{
    QFETCH(int, system);
    QFETCH(bool, absolute);
    QFETCH(QString, setupRows);
    QFETCH(QString, actualRows);
    auto t = instance(system, 12, {{".Setup.AbsoluteMeasurement", JorvVArray{absolute}}});
    QCOMPARE(suffixesBetween(*t, ".Setup.NbrZones", ".Setup.Items"), rowsOf(kSetupRows, setupRows));
    QCOMPARE(suffixesBetween(*t, ".Act.Status", QString()), rowsOf(kActualRows, actualRows));
    if (system == 3 && !absolute)
        QCOMPARE(suffixesBetween(*t, ".Setup.NbrZones", ".Setup.Items").size(), 40);
    // The master tags have one column per rack of 8 zones (32 for the racks with four cards).
    if (jvl::BridgePublication *master = t->Tag(QStringLiteral(".Act.MasterStatus")))
        QCOMPARE(master->getCount(), system <= 12 ? 1 : 2);
}

void tst_JSerialSetup::defaults_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("zones");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("11 power cycles") << 11 << 12 << ".Setup.NbrPowerCycles" << QVariantList{250};
    QTest::newRow("11 trigger delay") << 11 << 12 << ".Set.TriggerDelay"
                                      << QVariantList{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
    QTest::newRow("11 supply frequency") << 11 << 2 << ".Setup.SupplyFrequency" << QVariantList{50};
    QTest::newRow("11 offset") << 11 << 2 << ".Setup.PositionOffset" << QVariantList{0.0};
    QTest::newRow("11 delta max") << 11 << 2 << ".Setup.PositionDeltaMax" << QVariantList{100.0};
    QTest::newRow("15 slope") << 15 << 3 << ".Setup.PositionSlope" << QVariantList{-40.0};
    QTest::newRow("15 offset") << 15 << 3 << ".Setup.PositionOffset" << QVariantList{-100.0};
    QTest::newRow("15 commands") << 15 << 3 << ".Set.Command" << QVariantList{0, 0, 0};
    QTest::newRow("3 offset") << 3 << 3 << ".Setup.PositionOffset" << QVariantList{20.0};
    QTest::newRow("3 delta max") << 3 << 3 << ".Setup.PositionDeltaMax" << QVariantList{10.0};
    QTest::newRow("3 speed") << 3 << 3 << ".Set.Speed" << QVariantList{200, 200, 200};
    QTest::newRow("3 commands") << 3 << 3 << ".Set.Command" << QVariantList{10, 10, 10};
    QTest::newRow("3 addresses") << 3 << 3 << ".Setup.AddressTable" << QVariantList{1, 2, 3};
    QTest::newRow("3 firmware") << 3 << 1 << ".Setup.FirmwareFileName" << QVariantList{"firmware.bin"};
    QTest::newRow("3 motor current") << 3 << 2 << ".Set.MotorCurrent" << QVariantList{100.0, 100.0};
    QTest::newRow("3 production codes") << 3 << 2 << ".Act.ProductionCode" << QVariantList{"????????", "????????"};
    QTest::newRow("3 statuses simulated") << 3 << 2 << ".Act.Status" << QVariantList{2, 2};
    QTest::newRow("13 master versions") << 13 << 9 << ".Act.MasterVersion" << QVariantList{"?.??", "?.??"};
    QTest::newRow("10 master versions") << 10 << 33 << ".Act.MasterVersion" << QVariantList{"?.??", "?.??"};
    QTest::newRow("10 breaker") << 10 << 9 << ".Act.BreakerTripped" << QVariantList{1};
}

void tst_JSerialSetup::defaults()
{
    QFETCH(int, system);
    QFETCH(int, zones);
    QFETCH(QString, suffix);
    QFETCH(QVariantList, values);
    auto t = instance(system, zones);
    QCOMPARE(Fixture::list(t->InstanceName() + suffix), values);
}

void tst_JSerialSetup::descriptions()
{
    auto t = instance(11, 2);
    const QString p = t->InstanceName();
    const struct {
        const char *suffix;
        const char *description;
    } kTags[] = {
        {".Setup.AddressTable", "Jorv Serial actuator setup data: address assignment table"},
        {".Setup.PositionDeltaMax", "Jorv Serial actuator setup data: actuator position maximum delta [10.0]"},
        {".Setup.ProductionCodeList", "Jorv Serial actuator setup data: production code assignment list, csv format: "
                                      "code1_old=code1_new,code2_old=code2_new etc."},
        {".Mode.ActuatorDisable", "Jorv Serial actuator mode data: actuator disable mode"},
        {".Setup.NbrPowerCycles", "Jorv Serial Rack actuator setup data: number of power cycles []"},
        {".Set.TriggerDelay", "Jorv Serial Rack actuator setup data: trigger delay, 0 = 0 deg., 1 = 60 deg., 2 = 120 deg."},
        {".Act.NbrPowerCycles", "Jorv Serial Rack actuator actual data: number of power cycles []"},
        {".Act.StatusBits", "Jorv Serial actuator actual data: status bits. Please see the appropriate documentation"},
    };
    for (const auto &tag : kTags)
        QCOMPARE(Fixture::property(p + tag.suffix).description, QString::fromLatin1(tag.description));
    auto single = instance(3, 2);
    QCOMPARE(Fixture::property(single->InstanceName() + ".Calibration.Copy").description,
             QStringLiteral("Jorv Serial actuator calibration data: copy setpoints to preset positions"));
    QCOMPARE(Fixture::property(single->InstanceName() + ".Act.ResetStatus").description,
             QStringLiteral("Jorv Serial actuator actual data: reset actuator status"));
}

void tst_JSerialSetup::simulatedSetpointsStartAroundTheMiddle()
{
    auto t = instance(3, 100);
    const QString name = t->InstanceName() + QStringLiteral(".Set.Position");
    const QVariantList first = Fixture::list(name);
    QCOMPARE(first.size(), 100);
    double sum = 0.0;
    for (const QVariant &v : first) {
        const double x = v.toDouble();
        QVERIFY2(std::fabs(x * 100.0 - std::round(x * 100.0)) < 1e-6, qPrintable(v.toString()));
        sum += x;
    }
    // Mean 50, standard deviation 10: the mean of 100 lies within 50 +- 6 (six of its own
    // standard deviations).
    QVERIFY2(std::fabs(sum / 100.0 - 50.0) < 6.0, qPrintable(QString::number(sum / 100.0)));
    QVERIFY(first.count(first.first()) < 100);
    // A simulated actuator starts where its set-point is.
    QCOMPARE(Fixture::list(t->InstanceName() + ".Act.Position"), first);
    QCOMPARE(listOf(t->sentSetpoint), first);

    // A second start restores the stored set-points.
    const QString instanceName = t->InstanceName().section(QLatin1Char('.'), 0, 0);
    t.reset();
    JSerialInstance again(&m_plugin, instanceName, {});
    QCOMPARE(Fixture::list(name), first);
    QCOMPARE(listOf(again.positionSetpoints), first);
}

void tst_JSerialSetup::pushSendsOnlyTheChangedWindow()
{
    auto t = instance(3, 4);
    jvl::BridgePublication *status = t->Tag(QStringLiteral(".Act.Status"));
    QVERIFY(status);
    JorvVArray stored = ToArray({2, 9, 3, 9});
    status->Update(stored, 0, QStringLiteral("test"));
    t->statuses[0] = 2;
    t->statuses[1] = 2;
    t->statuses[2] = 3;
    t->statuses[3] = 2;
    UpdateRecorder recorder(status);
    t->UpdateActualData();
    QCOMPARE(recorder.updates.size(), 1);
    QCOMPARE(recorder.updates.first().index, 1);
    QCOMPARE(recorder.updates.first().values, (QVariantList{2, 3, 2}));
    // Nothing changed since: nothing sent.
    t->UpdateActualData();
    QCOMPARE(recorder.updates.size(), 1);
}

void tst_JSerialSetup::positionsMerge_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<int>("timeConstant");
    QTest::addColumn<double>("shown");
    // Zone 0 reads raw 11.0 and LVDT 22.0, and had 5.0 from the protocol.
    QTest::newRow("raw") << 3 << false << 600 << 11.0;
    QTest::newRow("lvdt while absolute") << 3 << true << 600 << 22.0;
    QTest::newRow("thermal model stands") << 11 << false << 600 << 5.0;
    QTest::newRow("thermal constant below a minute") << 11 << false << 59 << 11.0;
}

void tst_JSerialSetup::positionsMerge()
{
    QFETCH(int, system);
    QFETCH(bool, absolute);
    QFETCH(int, timeConstant);
    QFETCH(double, shown);
    auto t = instance(system, 2, {{".Setup.AbsoluteMeasurement", JorvVArray{absolute}},
                                  {".Setup.SimulationMode", JorvVArray{false}}});
    t->setupTimeConstant = timeConstant;
    t->positions[0] = 5.0;
    t->rawPositions[0] = 11.0;
    t->actLvdtPosition[0] = 22.0;
    t->UpdateActualData();
    QCOMPARE(t->positions[0], shown);
    QCOMPARE(Fixture::value(t->InstanceName() + ".Act.Position").toDouble(), shown);
}

void tst_JSerialSetup::reEnablingAZoneResetsItsStatus()
{
    using Queued = jvl::JSerialQueuedCommand;
    auto t = instance(3, 4);
    t->UpdateActuatorModeDisable(ToArray({true}), 2);
    t->ApplyActuatorModes();
    QVERIFY(t->actuatorCommandQueue.isEmpty());  // disabling queues nothing
    QCOMPARE(Fixture::list(t->InstanceName() + ".Mode.ActuatorDisable"), (QVariantList{false, false, true, false}));

    t->UpdateActuatorModeDisable(ToArray({false}), 2);
    t->ApplyActuatorModes();
    QCOMPARE(t->actuatorCommandQueue, (QVector<Queued>{Queued{27, 3}, Queued{26, 3}}));
    t->ApplyActuatorModes();
    QCOMPARE(t->actuatorCommandQueue.size(), 2);  // once
}

void tst_JSerialSetup::handlers_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("zones");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QVariantList>("kept");
    QTest::addColumn<QString>("shownSuffix");
    QTest::addColumn<QVariantList>("shown");

    // A refused or corrected value is shown as the value in force.
    QTest::newRow("supply frequency 55 refused") << 11 << 4 << ".Setup.SupplyFrequency" << 0 << QVariantList{55}
                                                 << "frequency" << QVariantList{50} << "" << QVariantList{50};
    QTest::newRow("supply frequency 60") << 11 << 4 << ".Setup.SupplyFrequency" << 0 << QVariantList{60}
                                         << "speed" << repeated(4, 240) << ".Setup.NbrPowerCycles" << QVariantList{240};
    QTest::newRow("power cycles 300") << 11 << 4 << ".Setup.NbrPowerCycles" << 0 << QVariantList{300} << "speed"
                                      << repeated(4, 250) << "" << QVariantList{250};
    QTest::newRow("power cycles 60") << 11 << 4 << ".Setup.NbrPowerCycles" << 0 << QVariantList{60} << "speed"
                                     << QVariantList{60, 250, 250, 250} << "" << QVariantList{60};
    QTest::newRow("current sense cycles 120") << 10 << 2 << ".Setup.CurrentSenseCycles" << 0 << QVariantList{120}
                                              << "senseCycles" << QVariantList{10} << "" << QVariantList{10};
    QTest::newRow("operation mode 2") << 10 << 2 << ".Setup.OperationMode" << 0 << QVariantList{2}
                                      << "operationMode" << QVariantList{2} << "" << QVariantList{2};
    QTest::newRow("operation mode text") << 10 << 2 << ".Setup.OperationMode" << 0 << QVariantList{"two"}
                                         << "operationMode" << QVariantList{1} << "" << QVariantList{1};
    QTest::newRow("heating-up time 101") << 11 << 2 << ".Setup.HeatingUpTime" << 0 << QVariantList{101}
                                         << "heatingUpTime" << QVariantList{10} << "" << QVariantList{10};
    QTest::newRow("time constant 3601") << 11 << 2 << ".Setup.TimeConstant" << 0 << QVariantList{3601}
                                        << "timeConstant" << QVariantList{600} << "" << QVariantList{600};
    QTest::newRow("time constant 59") << 11 << 2 << ".Setup.TimeConstant" << 0 << QVariantList{59}
                                      << "timeConstant" << QVariantList{59} << "" << QVariantList{59};
    QTest::newRow("slope 0") << 3 << 2 << ".Setup.PositionSlope" << 0 << QVariantList{0.0} << "slope"
                             << QVariantList{100.0} << "" << QVariantList{100.0};
    QTest::newRow("slope -0.0005") << 3 << 2 << ".Setup.PositionSlope" << 0 << QVariantList{-0.0005} << "slope"
                                   << QVariantList{100.0} << "" << QVariantList{100.0};
    QTest::newRow("slope -0.001") << 3 << 2 << ".Setup.PositionSlope" << 0 << QVariantList{-0.001} << "slope"
                                  << QVariantList{-0.001} << "" << QVariantList{-0.001};
    QTest::newRow("retries text") << 3 << 2 << ".Setup.PositionNbrRetries" << 0 << QVariantList{"many"}
                                  << "retries" << QVariantList{5} << "" << QVariantList{5};
    QTest::newRow("retries 7") << 3 << 2 << ".Setup.PositionNbrRetries" << 0 << QVariantList{7} << "retries"
                               << QVariantList{7} << "" << QVariantList{7};
    // Outside a scalar's window: refused before the handler, the tag keeps its one value.
    QTest::newRow("dead band at index 1 refused") << 3 << 2 << ".Setup.PositionDeadBand" << 1 << QVariantList{0.5}
                                                  << "deadBand" << QVariantList{0.1} << "" << QVariantList{0.1};
    QTest::newRow("simulation on") << 3 << 2 << ".Setup.SimulationMode" << 0 << QVariantList{true}
                                   << "simulation" << QVariantList{true} << "" << QVariantList{true};
    QTest::newRow("calibration speeds") << 3 << 4 << ".Set.InitSpeed" << 0 << QVariantList{150, 249, 251, 600}
                                        << "initSpeed" << QVariantList{200, 200, 300, 200} << ""
                                        << QVariantList{200, 200, 300, 200};
    QTest::newRow("speeds") << 3 << 4 << ".Set.Speed" << 2 << QVariantList{90, 449} << "speed"
                            << QVariantList{200, 200, 100, 400} << "" << QVariantList{200, 200, 100, 400};
    QTest::newRow("motor currents") << 3 << 4 << ".Set.MotorCurrent" << 0 << QVariantList{5.0, 50.0, 101.0}
                                    << "motorCurrent" << QVariantList{100.0, 50.0, 100.0, 100.0} << ""
                                    << QVariantList{100.0, 50.0, 100.0, 100.0};
    // The tag takes the whole write; the zones end at 4.
    QTest::newRow("past the zones: refused whole") << 3 << 4 << ".Set.LaggingMax" << 3 << QVariantList{0.7, 0.8}
                                                   << "laggingMax" << QVariantList{0.1, 0.1, 0.1, 0.1} << ""
                                                   << QVariantList{0.1, 0.1, 0.1, 0.1};
    // An address outside 1 .. N changes nothing; the zone that names 3 takes it.
    QTest::newRow("addresses") << 3 << 6 << ".Setup.AddressTable" << 0 << QVariantList{3, 0, 7} << "addresses"
                               << QVariantList{3, 2, 0, 4, 5, 6} << "" << QVariantList{3, 2, 0, 4, 5, 6};
    QTest::newRow("reverse addresses") << 3 << 6 << ".Setup.AddressTable" << 0 << QVariantList{3, 0, 7}
                                       << "reverseAddresses" << QVariantList{0, 2, 1, 4, 5, 6} << ""
                                       << QVariantList{3, 2, 0, 4, 5, 6};
    QTest::newRow("address fraction") << 3 << 6 << ".Setup.AddressTable" << 0 << QVariantList{2.5, 1} << "addresses"
                                      << QVariantList{0, 1, 3, 4, 5, 6} << ""
                                      << QVariantList{0, 1, 3, 4, 5, 6};
    QTest::newRow("address moved") << 3 << 6 << ".Setup.AddressTable" << 0 << QVariantList{3} << "reverseAddresses"
                                   << QVariantList{0, 2, 1, 4, 5, 6} << "" << QVariantList{3, 2, 0, 4, 5, 6};
    QTest::newRow("address swap") << 3 << 3 << ".Setup.AddressTable" << 0 << QVariantList{2, 1} << "addresses"
                                  << QVariantList{2, 1, 3} << "" << QVariantList{2, 1, 3};
    QTest::newRow("calibrate command") << 3 << 6 << ".Set.Command" << 4 << QVariantList{7} << "sequencerState"
                                       << QVariantList{6} << "" << QVariantList{10, 10, 10, 10, 7, 10};
    QTest::newRow("command out of range") << 3 << 2 << ".Set.Command" << 0 << QVariantList{111, 12} << "commands"
                                          << QVariantList{10, 12} << "" << QVariantList{10, 12};
    // The line's own sequencer takes the command.
    QTest::newRow("legacy command") << 15 << 2 << ".Set.Command" << 1 << QVariantList{7} << "sequencerState"
                                    << QVariantList{0} << "" << QVariantList{0, 0};
    QTest::newRow("download command") << 3 << 2 << ".Set.Command" << 0 << QVariantList{21} << "firmwareStep"
                                      << QVariantList{1} << "" << QVariantList{21, 10};
    QTest::newRow("firmware name") << 3 << 2 << ".Setup.FirmwareFileName" << 0 << QVariantList{"new.bin"}
                                   << "firmwareStep" << QVariantList{0} << "" << QVariantList{"new.bin"};
    QTest::newRow("firmware parent folder") << 3 << 2 << ".Setup.FirmwareFileName" << 0 << QVariantList{"../x.bin"}
                                            << "firmware" << QVariantList{"firmware.bin"} << ""
                                            << QVariantList{"firmware.bin"};
    QTest::newRow("firmware path") << 3 << 2 << ".Setup.FirmwareFileName" << 0 << QVariantList{"/opt/x.bin"}
                                   << "firmware" << QVariantList{"firmware.bin"} << "" << QVariantList{"firmware.bin"};
    QTest::newRow("firmware backslash") << 3 << 2 << ".Setup.FirmwareFileName" << 0 << QVariantList{"fw\\x.bin"}
                                        << "firmware" << QVariantList{"firmware.bin"} << ""
                                        << QVariantList{"firmware.bin"};
    QTest::newRow("set-points") << 3 << 3 << ".Set.Position" << 1 << QVariantList{12.5, 40.0} << "setpoints"
                                << QVariantList{0.0, 12.5, 40.0} << "" << QVariantList{0.0, 12.5, 40.0};
    // An element that is no number leaves its zone and the others are taken.
    QTest::newRow("set-point no number") << 3 << 3 << ".Set.Position" << 1 << QVariantList{12.5, "x"} << "setpoints"
                                         << QVariantList{0.0, 12.5, 0.0} << "" << QVariantList{0.0, 12.5, 0.0};
    QTest::newRow("zone mode") << 3 << 3 << ".Mode.ActuatorDisable" << 1 << QVariantList{true} << "disable"
                               << QVariantList{false, true, false} << "" << QVariantList{false, true, false};
    QTest::newRow("write parameters") << 3 << 2 << ".Set.WriteParameter" << 0 << QVariantList{"a", "b"}
                                      << "parameters" << QVariantList{"a", "b"} << "" << QVariantList{"a", "b"};
}

void tst_JSerialSetup::handlers()
{
    QFETCH(int, system);
    QFETCH(int, zones);
    QFETCH(QString, suffix);
    QFETCH(int, index);
    QFETCH(QVariantList, written);
    QFETCH(QString, setting);
    QFETCH(QVariantList, kept);
    QFETCH(QString, shownSuffix);
    QFETCH(QVariantList, shown);
    // Set-points start at 0 outside simulation.
    auto t = instance(system, zones, {{".Setup.SimulationMode", JorvVArray{false}}});
    const std::map<QString, std::function<QVariantList(JSerialInstance &)>> settings{
        {"frequency", [](JSerialInstance &i) { return QVariantList{i.setupSupplyFrequency}; }},
        {"speed", [](JSerialInstance &i) { return listOf(i.setSpeed); }},
        {"senseCycles", [](JSerialInstance &i) { return QVariantList{i.setupCurrentSenseCycles}; }},
        {"operationMode", [](JSerialInstance &i) { return QVariantList{i.setupOperationMode}; }},
        {"heatingUpTime", [](JSerialInstance &i) { return QVariantList{i.setupHeatingUpTime}; }},
        {"timeConstant", [](JSerialInstance &i) { return QVariantList{i.setupTimeConstant}; }},
        {"slope", [](JSerialInstance &i) { return QVariantList{i.setupPositionSlope}; }},
        {"retries", [](JSerialInstance &i) { return QVariantList{i.setupPositionNbrRetries}; }},
        {"deadBand", [](JSerialInstance &i) { return QVariantList{i.setupPositionDeadBand}; }},
        {"simulation", [](JSerialInstance &i) { return QVariantList{i.simulation}; }},
        {"initSpeed", [](JSerialInstance &i) { return listOf(i.setInitSpeed); }},
        {"motorCurrent", [](JSerialInstance &i) { return listOf(i.setMotorCurrent); }},
        {"laggingMax", [](JSerialInstance &i) { return listOf(i.setLaggingMax); }},
        {"addresses", [](JSerialInstance &i) { return listOf(i.setupAddressTable); }},
        {"reverseAddresses", [](JSerialInstance &i) { return listOf(i.setupReverseAddressTable); }},
        {"sequencerState", [](JSerialInstance &i) { return QVariantList{i.sequencerState}; }},
        {"commands", [](JSerialInstance &i) { return listOf(i.commands); }},
        {"firmwareStep", [](JSerialInstance &i) { return QVariantList{i.firmwareDownloadStep}; }},
        {"firmware", [](JSerialInstance &i) { return QVariantList{i.setupFirmwareFileName}; }},
        {"setpoints", [](JSerialInstance &i) { return listOf(i.positionSetpoints); }},
        {"disable", [](JSerialInstance &i) { return listOf(i.actuatorDisable); }},
        {"parameters", [](JSerialInstance &i) { return listOf(i.writeParameters); }},
    };
    const QString p = t->InstanceName();
    Fixture::write(p + suffix, index, ToArray(written));
    QTRY_COMPARE(settings.at(setting)(*t), kept);
    QTRY_COMPARE(Fixture::list(p + (shownSuffix.isEmpty() ? suffix : shownSuffix)), shown);
}

void tst_JSerialSetup::productionCodes_data()
{
    QTest::addColumn<QString>("firstList");
    QTest::addColumn<QString>("secondList");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("renamed");
    // Zones read A1, A10, B1.
    QTest::newRow("whole codes only") << "A10=B10,A1=B1" << QString() << QStringList{"A1", "A10", "B1"}
                                      << QStringList{"B1", "B10", "B1"};
    QTest::newRow("a later list undoes the first") << "A1=B1" << "A1=C1" << QStringList{"A1", "A10", "B1"}
                                                   << QStringList{"C1", "A10", "C1"};
    QTest::newRow("entries without = ignored") << " A1 = D1 ,junk,,A10" << QString()
                                               << QStringList{"A1", "A10", "B1"} << QStringList{"D1", "A10", "B1"};
}

void tst_JSerialSetup::productionCodes()
{
    QFETCH(QString, firstList);
    QFETCH(QString, secondList);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, renamed);
    auto t = instance(3, 3);
    for (int zone = 0; zone < codes.size(); ++zone)
        t->actProductionCode[zone] = codes.at(zone);
    t->UpdateSetupProductionCodeList(JorvVArray{firstList});
    if (!secondList.isEmpty())
        t->UpdateSetupProductionCodeList(JorvVArray{secondList});
    QStringList now;
    for (const QString &code : t->actProductionCode)
        now << code;
    QCOMPARE(now, renamed);
    QCOMPARE(Fixture::list(t->InstanceName() + ".Act.ProductionCode"), listOf(t->actProductionCode));
}

void tst_JSerialSetup::selectAll_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("after");
    QTest::newRow("true with 2 of 10") << 2 << true << 10;
    QTest::newRow("true with 6 of 10") << 6 << true << 6;
    QTest::newRow("false with 6 of 10") << 6 << false << 0;
    QTest::newRow("false with 5 of 10") << 5 << false << 5;
}

void tst_JSerialSetup::selectAll()
{
    QFETCH(int, selected);
    QFETCH(bool, written);
    QFETCH(int, after);
    auto t = instance(3, 10);
    const QString p = t->InstanceName();
    Fixture::write(p + ".Calibration.SelectZones", 0, ToArray(repeated(selected, true)));
    QTRY_COMPARE(int(std::count(t->calibrationSelectZones.begin(), t->calibrationSelectZones.end(), true)), selected);
    Fixture::write(p + ".Calibration.SelectAll", 0, QVariant(written));
    QTRY_COMPARE(int(std::count(t->calibrationSelectZones.begin(), t->calibrationSelectZones.end(), true)), after);
    QTRY_COMPARE(Fixture::list(p + ".Calibration.SelectZones"), listOf(t->calibrationSelectZones));
    QCOMPARE(Fixture::value(p + ".Calibration.SelectAll").toBool(), written);
}

void tst_JSerialSetup::calibrationControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("keepControls");
    QTest::addColumn<QVariantList>("commands");
    QTest::addColumn<QVariantList>("writePositions");
    // Zones 1 and 2 (from 0) selected; zone 2 does not respond, zone 4 calibrates.
    QTest::newRow("start") << ".Calibration.Start" << false << QVariantList{10, 7, 7, 10, 10}
                           << repeated(5, 0.0);
    QTest::newRow("stop") << ".Calibration.Stop" << false << QVariantList{10, 16, 16, 10, 16} << repeated(5, 0.0);
    QTest::newRow("stop, controls kept") << ".Calibration.Stop" << true << QVariantList{10, 16, 16, 10, 16}
                                         << repeated(5, 0.0);
    QTest::newRow("preset") << ".Calibration.Preset" << false << QVariantList{10, 13, 13, 10, 10} << repeated(5, 0.0);
    QTest::newRow("reset status") << ".Act.ResetStatus" << false << QVariantList{10, 27, 27, 10, 10}
                                  << repeated(5, 0.0);
    QTest::newRow("copy") << ".Calibration.Copy" << false << repeated(5, 10)
                          << QVariantList{0.0, 11.0, 0.0, 0.0, 0.0};
}

void tst_JSerialSetup::calibrationControls()
{
    QFETCH(QString, control);
    QFETCH(bool, keepControls);
    QFETCH(QVariantList, commands);
    QFETCH(QVariantList, writePositions);
    auto t = instance(3, 5, {{".Setup.SimulationMode", JorvVArray{false}},
                             {".Setup.DisableResetControls", JorvVArray{keepControls}}});
    const QString p = t->InstanceName();
    for (int &status : t->statuses)
        status = int(jvl::ActuatorStatus::Ok);
    t->statuses[2] = int(jvl::ActuatorStatus::NoResponse);
    t->statuses[4] = int(jvl::ActuatorStatus::Calibrating);
    t->UpdateSetPosition(ToArray({10.0, 11.0, 12.0}));
    Fixture::write(p + ".Calibration.SelectZones", 1, ToArray({true, true}));
    QTRY_COMPARE(listOf(t->calibrationSelectZones), (QVariantList{false, true, true, false, false}));
    LogCapture log;
    Fixture::write(p + control, 0, QVariant(true));
    QTRY_COMPARE(listOf(t->commands), commands);
    QCOMPARE(listOf(t->writePositions), writePositions);
    QTRY_COMPARE(Fixture::list(p + ".Set.Command"), commands);
    QCOMPARE(Fixture::list(p + ".Set.WritePosition"), writePositions);
    // The selection and the control reset themselves unless kept.
    const QVariantList selection = keepControls ? QVariantList{false, true, true, false, false} : repeated(5, false);
    QCOMPARE(listOf(t->calibrationSelectZones), selection);
    QCOMPARE(Fixture::list(p + ".Calibration.SelectZones"), selection);
    QCOMPARE(Fixture::value(p + control).toBool(), keepControls);

    // false does nothing beyond the log line.
    const QVariantList before = listOf(t->commands);
    Fixture::write(p + control, 0, QVariant(false));
    QTRY_VERIFY(log.contains(QStringLiteral("update request to '%1' [0]: false").arg(p + control)));
    QCOMPARE(listOf(t->commands), before);
}

void tst_JSerialSetup::statusWrites()
{
    auto t = instance(3, 6);
    const QString p = t->InstanceName();
    // Zone 5 is the last: a write past it is refused whole, one value there is taken.
    Fixture::write(p + ".Act.Status", 5, ToArray({13, 14, 15}));
    Fixture::write(p + ".Act.Status", 5, ToArray({13}));
    QTRY_COMPARE(t->statuses[5], 13);
    Fixture::write(p + ".Act.Status", 0, ToArray({"x", 6}));
    QTRY_COMPARE(t->statuses[1], 6);
    QCOMPARE(t->statuses[0], 2);  // kept
    QCOMPARE(listOf(t->statuses), (QVariantList{2, 6, 2, 2, 2, 13}));
}

void tst_JSerialSetup::storedSupplyFrequency_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("cycles");
    // A valid frequency keeps the stored power cycles; another one falls back to 50 Hz,
    // and the power cycles follow it.
    QTest::newRow("60") << 60 << 60 << 200;
    QTest::newRow("55") << 55 << 50 << 250;
}

void tst_JSerialSetup::storedSupplyFrequency()
{
    QFETCH(int, stored);
    QFETCH(int, frequency);
    QFETCH(int, cycles);
    const QString name = QStringLiteral("F%1").arg(stored);
    instance(11, 2, {}, name).reset();  // the power cycles' record, shaped by a first start
    auto t = instance(11, 2, {{".Setup.NbrPowerCycles", JorvVArray{200}}, {".Setup.SupplyFrequency", JorvVArray{stored}}},
                      name);
    QCOMPARE(t->setupSupplyFrequency, frequency);
    QCOMPARE(Fixture::value(t->InstanceName() + ".Setup.SupplyFrequency").toInt(), frequency);
    QCOMPARE(t->setSpeed[0], cycles);
    QCOMPARE(Fixture::value(t->InstanceName() + ".Setup.NbrPowerCycles").toInt(), cycles);
}

void tst_JSerialSetup::firmwareFolder()
{
    const QString folder = QDir(m_fixture->storagePath()).filePath(QStringLiteral("fw"));
    auto t = instance(3, 1, {}, QStringLiteral("FW"), {QStringLiteral("FW.J-Serial.Firmware.Folder=") + folder});
    QCOMPARE(t->FirmwareFilePath(), QDir(folder).filePath(QStringLiteral("firmware.bin")));
    auto plain = instance(3, 1);
    QCOMPARE(plain->FirmwareFilePath(),
             QDir(m_fixture->storagePath()).filePath(QStringLiteral("firmware/firmware.bin")));
}

void tst_JSerialSetup::storedValueSurvivesRestart()
{
    const QString p = QStringLiteral("ST.J-Serial");
    const QStringList arguments{p + QStringLiteral(".Link.Settings=127.0.0.1:%1").arg(Fixture::freePort())};
    auto loader = m_fixture->load(QStringLiteral("ST"), "jorv3jserial", arguments);
    QTRY_VERIFY(Fixture::published(p + ".Set.Speed"));
    Fixture::write(p + ".Setup.PositionDeadBand", 0, QVariant(0.25));
    Fixture::write(p + ".Set.Speed", 1, QVariant(400));
    QTRY_COMPARE(Fixture::value(p + ".Set.Speed", 1).toInt(), 400);
    QTRY_COMPARE(Fixture::value(p + ".Setup.PositionDeadBand").toDouble(), 0.25);
    Fixture::unload(loader);

    // What the file holds, read as the instance reads it at start.
    const auto stored = [&](const QString &suffix, const JorvVArray &initial) {
        jvl::vtype3::JorvDBThread3 db(m_fixture->databaseFile(p, "jserial"), QString(), QString(), QString(),
                                      QStringLiteral("QSQLITE"));
        JorvVArray values = initial;
        UserDataProperty record(QStringLiteral("check"), values.size(), 1, 0, false);
        jvl::BridgePublication tag(nullptr, &db, suffix, record, values, false, false, QStringLiteral("__check"),
                                   jvl::vtype3::DBS_Exchange::PropertyKeep, jvl::vtype3::DBS_Exchange::ValueKeep);
        return jvl::test::ToList(values);
    };
    QCOMPARE(stored(".Setup.PositionDeadBand", JorvVArray{0.0}), QVariantList{0.25});
    QCOMPARE(stored(".Set.Speed", ToArray(repeated(10, 0))).value(1).toInt(), 400);

    loader = m_fixture->load(QStringLiteral("ST"), "jorv3jserial", arguments);
    QTRY_VERIFY(Fixture::published(p + ".Set.Speed"));
    QCOMPARE(Fixture::value(p + ".Setup.PositionDeadBand").toDouble(), 0.25);
    QCOMPARE(Fixture::value(p + ".Set.Speed", 1).toInt(), 400);
    Fixture::unload(loader);
}

QTEST_MAIN(tst_JSerialSetup)
#include "tst_jserialsetup.moc"
