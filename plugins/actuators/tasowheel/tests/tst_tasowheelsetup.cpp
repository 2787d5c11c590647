// The setup-data tags of a Tasowheel instance and their handlers, on an instance built in
// the test's thread: descriptions and storage, the handler forms, corrections, setpoint dead
// band, address normalisation, calibration and the simulation.
#include "tasowheelinstance.h"
#include "tasowheelregisters.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/cloudtags.h>

#include <jorvcore/plugins/plugininterface.h>

#include <QtTest/QtTest>

#include <functional>
#include <map>
#include <memory>

using jvl::TasoWheelInstance;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using jvl::test::ToArray;
using Fixture = ActuatorTestFixture;

namespace {

// Brings the instance's typed arrays into the form in which tags deliver their values, so that
// both can be compared with the same expected list.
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

} // namespace

// The database fixture is shared by the whole run and outlives the instances, so what one test
// stores is still there for the next. Tests therefore use instance names of their own, and a name
// is used again on purpose where a restart is examined. Tag writes reach the instance through the
// event loop and need a QTRY wait, whereas a handler called directly has finished when it returns.
class tst_TasoWheelSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void descriptionsAndShapes();
    void storageClasses();
    void arrayHandlers_data();
    void arrayHandlers();
    void corrections_data();
    void corrections();
    void setpointDeadBand();
    void addressTable_data();
    void addressTable();
    void calibrationOffsetShiftsSetpoint();
    void zeroCalibration();
    void selectAll_data();
    void selectAll();
    void restoredOffsetsDoNotShift();
    void simulation();

private:
    // The argument list is taken by value, so the link can be appended without touching the
    // caller's list. The caller owns the instance and must drop it before it builds another with
    // the same name.
    std::unique_ptr<TasoWheelInstance> instance(const QString &name, QStringList arguments)
    {
        // A closed loopback port: the links never open.
        arguments << QStringLiteral("LINK1=127.0.0.1:1");
        // The instance receives a plain pointer to the plugin member. That holds because the tests
        // keep their instances in local variables, which are gone before the test object is
        // destroyed.
        return std::make_unique<TasoWheelInstance>(&m_plugin, name, arguments);
    }

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    jvl::PluginInterface m_plugin{false};  // stands in for the root object, no thread
    // Numbers the instances of the data-driven tests that write to the database. Two tests share
    // the counter, and their different prefixes, C and A, keep the names apart.
    int m_rows = 0;
};

void tst_TasoWheelSetup::initTestCase()
{
    // The fixture must exist before the first instance is built. If a check in this function
    // fails, Qt Test skips the remaining tests, so they need not look at the fixture again.
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
    // Adjacent string literals are joined at compile time, so the directory macro has to expand to
    // a quoted literal.
    m_plugin.SetLocalPluginFileName(QStringLiteral(JORV_TEST_PLUGIN_DIR "/jorv3tasowheel.so"));
}

// Two zones and one sensor give three units, so the shape of a tag tells whether it has a row per
// zone or per unit. The instance is kept in a local variable for the whole test, since the
// published tags are read while it is alive.
void tst_TasoWheelSetup::descriptionsAndShapes()
{
    auto tw = instance(QStringLiteral("D"), {"ZONES=2", "SENSORS=1"});
    const QString p = QStringLiteral("D.TasoWheel");
    const struct {
        const char *suffix;
        const char *description;
    } kTags[] = {
        {".Setup.AddressTable", "TasoWheel actuator setup data: address assignment table"},
        {".Setup.PositionSlope", "TasoWheel actuator setup data: slope for position scaling [655.35]"},
        {".Setup.PositionOffset", "TasoWheel actuator setup data: offset for position scaling [0.0]"},
        {".Setup.PositionMinimum", "TasoWheel actuator setup data: minimum actuator position [4.0]"},
        {".Setup.PositionMaximum", "TasoWheel actuator setup data: maximum actuator position [96.0]"},
        {".Setup.PositionNbrMoves", "TasoWheel actuator setup data: maximal number of actuator positioning moves (default 3)"},
        {".Setup.AutoAddressingMode", "TasoWheel actuator setup data: automatic addressing mode, 0: off (default), 1: only actuators outside number of zones will be readdressed, 2: any out-of-sequence actuators will be readdressed (!!!)"},
        {".Setup.PressureSlope", "TasoWheel actuator setup data: slope for pressure scaling [26207]"},
        {".Setup.PressureOffset", "TasoWheel actuator setup data: offset for pressure scaling [0.6107]"},
        {".Setup.PressureMinimum", "TasoWheel actuator setup data: minimum purge air pressure [0.1]"},
        {".Setup.PressureMaximum", "TasoWheel actuator setup data: maximum purge air pressure [1.0]"},
        {".Mode.ZoneDisabled", "TasoWheel actuator mode data: zone disabled mode"},
        {".Set.Position", "TasoWheel actuator setup data: position setpoint [%]"},
        {".Set.Command", "TasoWheel actuator setup data: command"},
        {".Set.TemperatureOffset", "TasoWheel actuator setup data: preset temperature offset [A/D steps]"},
        {".Set.MotorOnCurrent", "TasoWheel actuator setup data: motor peak current while moving [A]"},
        {".Set.MotorOffCurrent", "TasoWheel actuator setup data: motor current while not moving [A]"},
        {".Set.MotorSpeed", "TasoWheel actuator setup data: motor speed [rps]"},
        {".Set.MotorStepMode", "TasoWheel actuator setup data: motor step mode"},
        {".Set.DigitalIOPins", "TasoWheel actuator setup data: controls 4 onboard digital IO pins and 'homerun' functionality."},
        {".Set.ResetSpeedHigh", "TasoWheel actuator setup data: a write of FFhex to this address will cause CPU reset. When used, acts as the MSB of 16-bit variable 'Motor speed'"},
        {".Set.BusAddress", "TasoWheel actuator setup data: according to serial number from 1 to n where n is number of actuators in project. Spare parts are programmed with address 247 for easy identification by controlling system when replaced. Addresses 1 to 240 can be used. Address 0 is broadcast address that is acted upon by all actuators but any actuator sends no reply."},
        {".Set.FirmwareVersion", "TasoWheel actuator setup data: firmware version of slave board controller [4.05]"},
        {".Set.BaudRate", "TasoWheel actuator setup data: RS-485 communication speed. Default 19,200 baud. Allowed values: 19: 19,200 baud; 38: 38,400 baud; 57: 57,600 baud; 115: 115,200 baud. Changes will take effect after next reset. If value is set to anything else than allowed above, communication speed defaults to 19,200."},
        {".Set.LocateMaxMoves", "TasoWheel actuator setup data: maximum number of moves allowed for reaching the target."},
        {".Set.ParameterBits", "TasoWheel actuator setup data: parameter bits: 0: linearization on, 1: location on, 2: direction, 3: simple mode, 4: auto-location on, 5: ignore error, 6: reverse AD, 7: unused"},
        {".Set.LinearizationData", "TasoWheel actuator setup data: linearization data table; 21 measurement points. If measurement is not linear (like HALL and LVTD sensors) this table is used to make it linear."},
        {".Set.ADConverterScale", "TasoWheel actuator setup data: A/D converter measurement scale. Default is 65535. Do not change."},
        {".Set.ADConverterOffset", "TasoWheel actuator setup data: backup value of A/D converter offset. Value is used to change measurement level. (using measurement scale)."},
        {".Set.GearRatio", "TasoWheel actuator setup data: gear ratio 0.1/mm [1875]"},
        {".Set.LocateStepSize", "TasoWheel actuator setup data: locate steps sizes (value is using measurement scale). Default is 30"},
        {".Set.PositionDeadBand", "TasoWheel actuator setup data: actuator positioning dead band"},
        {".Set.LocateSensorDelay", "TasoWheel actuator setup data: waiting time before read measurement value (motor should fully stop and measurement settle before next measurement value read). Default is 50ms."},
        {".Set.SmallStepArea", "TasoWheel actuator setup data: Setpoint reaching limit; after this limit 'Automatic location' use 'Locate Steps Size' and slow move motor speed to reach target."},
        {".Set.MotorSpeedSlow", "TasoWheel actuator setup data: motor speed slow, after reaching 'Small Step Area' point automatic location can use different steps/speed."},
        {".Set.GearBacklash", "TasoWheel actuator setup data: some actuators have more backlash than others. When actuator moving direction is change then this value (given as motor steps) is added to new motor move steps."},
        {".Set.ListZeroOffset", "TasoWheel actuator setup data: list zero offset. When list is adjusted straight distance to zero is saved every actuator memory card register as backup. Value is saved as microns."},
        {".Set.LowPulsRatio", "TasoWheel actuator setup data: highest accepted difference as percents +/-n%. If example n = 50%, real move can be 50-150% of wanted movement. Default value is 50%."},
        {".Set.LongMoveLimit", "TasoWheel actuator setup data: minimum move value where efficiency checking is active. Default value is 800"},
        {".Set.DriftingLimit", "TasoWheel actuator setup data: if measurement suddenly lost or start to give wrong value then drifting error (register 14 low bit 2) go on. Drifting value is calculated between last measurement value (old feedback, register 15) and feedback (latest feedback, register 10) and if difference is too high then movement will stop. Error is fatal; it stop all moves and card is freeze mode until it has been powerless or card has given reset command (register 4 high byte is given FF), default value is 2000 (3% of movement area)."},
        {".Calibration.SelectZones", "TasoWheel actuator calibration data: select/deselect individual zones"},
        {".Calibration.SelectAll", "TasoWheel actuator calibration data: select/deselect all zones"},
        {".Calibration.PositionOffset", "TasoWheel actuator calibration data: calibration offset in % of full measurement range, 0% = 0, 100% = 65535"},
        {".Calibration.ZeroPosition", "TasoWheel actuator calibration data: zero position of all selected zones"},
        {".Act.NbrUnits", "TasoWheel actuator actual data: link's number of actual units [0]"},
        {".Act.AvailableSlaves", "TasoWheel actuator actual data: available Modbus slave controller(s) []"},
        {".Act.Pressure", "TasoWheel actuator actual data: purge air pressure feedback [bar]"},
        {".Act.Position", "TasoWheel actuator actual data: position feedback [%]"},
        {".Act.Status", "TasoWheel actuator actual data: actuator status"},
        {".Act.StatusBits", "TasoWheel actuator actual data: status bits. Please see the appropriate documentation"},
        {".Act.NbrMoves", "TasoWheel actuator actual data: actual number of actuator positioning moves"},
        {".Act.VoltageInt", "TasoWheel actuator actual data: slave board internal voltage (5VDC)"},
        {".Act.VoltageExt", "TasoWheel actuator actual data: slave board external voltage (24VDC)"},
        {".Act.Temperature", "TasoWheel actuator actual data: slave board temperature (Deg. C)"},
        {".Act.FeedbackMeas", "TasoWheel actuator actual data: 16-bit feedback voltage measurement result. 0 = 0V, 65535 = 4.095V"},
        {".Act.ExternalMeas", "TasoWheel actuator actual data: 10-bit measurement of external analogue input. Full range 4.095V"},
        {".Act.StepDifference", "TasoWheel actuator actual data: step efficiency difference (%), result of low pulse efficiency ratio calculation"},
        {".Act.HomeRunLeft", "TasoWheel actuator actual data: contents of 'motor move' are copied here after every step"},
        {".Act.LastMeasurement", "TasoWheel actuator actual data: last measurement value is used with drifting calculation"},
        {".Act.OverrunErrors", "TasoWheel actuator actual data: overrun error counter, counts overrun of input data from bus"},
        {".Act.TimeoutErrors", "TasoWheel actuator actual data: inter-character timeout error counter, active while receiving messages"},
        {".Act.MessageCounter", "TasoWheel actuator actual data: counter of received valid messages"},
        {".Act.ModbusCRCErrors", "TasoWheel actuator actual data: Modbus CRC error counter, active while receiving messages"},
        {".Act.LocateMoves", "TasoWheel actuator actual data: number of moves which are needed to reach target."},
        {".Act.StatusFlags", "TasoWheel actuator actual data: 0: location ready, 1: location in area, 2: location error, 3:auto-location active, 4:linearization error, 5: ADC initial flag, 6: out of range, 7: in small step area, 8: measurement error, 9: drifting error"},
        {".Act.CalibrationData", "TasoWheel actuator actual data: 11 16-bit values of 'Feedback' in exact actuator positions 0%, 10%, 20%...90% and 100%. Can be used by master for linearization purposes etc. All read 0xFFFF if data not available."},
        {".Act.BoardIDString", "TasoWheel actuator actual data: board ID string of 40 ASCII characters for actuator and/or electronics identification. May also contain binary information."},
    };
    for (const auto &tag : kTags) {
        const QString name = p + QLatin1String(tag.suffix);
        // The message carries the full tag name, since the loop's source line alone would not tell
        // which entry failed.
        QVERIFY2(Fixture::published(name), qPrintable(name));
        QCOMPARE(Fixture::property(name).description, QString::fromUtf8(tag.description));
    }
    QVERIFY(Fixture::property(p + ".Set.RegisterLock").description.contains("Writing 23130 (5A5Ahex) removes the lock"));
    // The table is published with one row per zone and 21 columns, while the instance holds it as
    // one flat array.
    QCOMPARE(Fixture::property(p + ".Set.LinearizationData").columns, 21);
    QCOMPARE(Fixture::property(p + ".Set.LinearizationData").rows, 2);
    // Three columns, one for the sensor as well. The addresses begin at 247, the address of a
    // spare part, until a unit has been read or written.
    QCOMPARE(Fixture::property(p + ".Set.BusAddress").columns, 3);
    QCOMPARE(Fixture::list(p + ".Set.BusAddress"), (QVariantList{247, 247, 247}));
    QCOMPARE(Fixture::list(p + ".Set.FirmwareVersion"), (QVariantList{4.05, 4.05, 4.05}));
    QCOMPARE(Fixture::list(p + ".Set.Command"), (QVariantList{10, 10}));
    QCOMPARE(Fixture::list(p + ".Setup.AutoAddressingMode"), QVariantList{1});
    QCOMPARE(Fixture::list(p + ".Calibration.ZeroPosition"), QVariantList{false});
    // The items name every tag up to the calibration requests.
    const QVariantList items = Fixture::list(p + ".Setup.Items");
    // The last item is checked along with the total, so a tag added behind the calibration
    // requests, or one left out before them, shows up here.
    QCOMPARE(items.size(), 9 + 45);
    QCOMPARE(items.last().toString(), p + ".Calibration.ZeroPosition");
}

// Three instances with the same name run one after the other on the same stored record. The first
// writes, the second shows which values survive a restart, and the third shows what a different
// zone count does to them.
void tst_TasoWheelSetup::storageClasses()
{
    const QString p = QStringLiteral("S.TasoWheel");
    auto tw = instance(QStringLiteral("S"), {"ZONES=2"});
    Fixture::write(p + ".Set.GearRatio", 0, ToArray({2000, 1900}));
    Fixture::write(p + ".Set.Command", 0, ToArray({3, 3}));
    Fixture::write(p + ".Set.MotorOffCurrent", 1, QVariant(0.5));
    Fixture::write(p + ".Set.FirmwareVersion", 0, QVariant(4.2));
    Fixture::write(p + ".Setup.PositionOffset", 0, QVariant(1.5));
    // The offset is written last, and the writes are handled in order. Once it has arrived the
    // earlier ones have too, so the lines below can compare without waiting.
    QTRY_COMPARE(tw->PositionOffset, 1.5);
    QCOMPARE(listOf(tw->SetGearRatio), (QVariantList{2000, 1900}));
    QCOMPARE(listOf(tw->SetCommand), (QVariantList{3, 3}));
    QCOMPARE(tw->SetMotorOffCurrent[1], 0.5);
    // The old instance has to go first. A direct assignment would build the new one while the old
    // still exists, and two instances would hold the same tags and record.
    tw.reset();

    // Setup rows keep their values, state rows start over; restored-only rows take what the
    // record held, not what was written later.
    tw = instance(QStringLiteral("S"), {"ZONES=2"});
    QCOMPARE(listOf(tw->SetGearRatio), (QVariantList{2000, 1900}));
    QCOMPARE(listOf(tw->SetCommand), (QVariantList{10, 10}));
    QCOMPARE(tw->SetMotorOffCurrent[1], 0.0);
    QCOMPARE(tw->SetFirmwareVersion[0], 4.05);
    QCOMPARE(tw->PositionOffset, 1.5);
    tw.reset();

    // Another zone count: the per-zone rows start from their initial values.
    tw = instance(QStringLiteral("S"), {"ZONES=3"});
    QCOMPARE(listOf(tw->SetGearRatio), (QVariantList{1875, 1875, 1875}));
    // The position offset is a single value and does not depend on the number of zones, so it
    // survives where the gear ratios return to 1875.
    QCOMPARE(tw->PositionOffset, 1.5);
}

// The handlers take a list and a start index, and a row expects the whole array afterwards, so a
// write that strays into other elements is noticed too. The instance has ten zones and two
// sensors: per-zone arrays have 10 elements and per-unit arrays 12.
void tst_TasoWheelSetup::arrayHandlers_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QVariantList>("expected");

    const QVariantList five{1, 2, 3, 4, 5};
    // Starting at index 8, the values 1 and 2 fill elements 8 and 9. The other three lie past the
    // last zone and are dropped, while the part that fits is kept.
    QTest::newRow("zone array cut at the last zone")
        << "UpdateSetSmallStepArea" << 8 << five << QVariantList{0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
    // The same call on a per-unit array has room up to index 11, so four of the five values are
    // stored.
    QTest::newRow("unit array reaches the sensors")
        << "UpdateSetBusAddress" << 8 << five << QVariantList{247, 247, 247, 247, 247, 247, 247, 247, 1, 2, 3, 4};
    // A skipped value still uses up its position: 1900 goes to element 2 and does not move up to
    // element 1, which keeps 1875.
    QTest::newRow("a value that is no number is skipped")
        << "UpdateSetGearRatio" << 0 << QVariantList{2000, "x", 1900}
        << QVariantList{2000, 1875, 1900, 1875, 1875, 1875, 1875, 1875, 1875, 1875};
    // Converting 1e300 or a value that is not a number to an int is undefined in C++, so these
    // have to be sorted out before the conversion.
    QTest::newRow("a number beyond an int or not finite is skipped")
        << "UpdateSetGearRatio" << 0 << QVariantList{1e300, qQNaN(), 1900, -qInf()}
        << QVariantList{1875, 1875, 1900, 1875, 1875, 1875, 1875, 1875, 1875, 1875};
    QTest::newRow("a double that is not finite is skipped")
        << "UpdateSetMotorSpeed" << 0 << QVariantList{qQNaN(), 2.5, qInf()}
        << QVariantList{2.0, 2.5, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0};
    // A text that reads as a number is accepted, so the check is on whether the value converts and
    // not on its type.
    QTest::newRow("double array") << "UpdateSetMotorSpeed" << 9 << QVariantList{"2.5"}
                                  << QVariantList{2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.5};
    // A negative index refuses the whole call. The values that would land at index 0 and above are
    // not stored either.
    QTest::newRow("negative index") << "UpdateSetGearRatio" << -1 << five << repeated(10, 1875);
    // Unlike the number arrays, this one skips nothing: 0 and an invalid variant both store false,
    // and the text "true" stores true.
    QTest::newRow("bool array stores the conversion")
        << "UpdateModeZoneDisabled" << 0 << QVariantList{true, 0, "true", QVariant()}
        << QVariantList{true, false, true, false, false, false, false, false, false, false};
    QVariantList points;
    for (int i = 0; i < 21; ++i)
        points << 100 + i;
    // The index counts points in the flat table, not zones. 21 is the first point of zone 1, so 21
    // zeros come before the written points and 8 times 21 follow, 210 elements in total.
    QTest::newRow("linearization index counts points")
        << "UpdateSetLinearizationData" << 21 << points << repeated(21, 0) + points + repeated(8 * 21, 0);
}

void tst_TasoWheelSetup::arrayHandlers()
{
    QFETCH(QString, slot);
    QFETCH(int, index);
    QFETCH(QVariantList, values);
    // The handlers fill arrays of different element types. Each slot name is mapped to a function
    // that reads the matching array as a plain list, so one test body serves all the rows.
    const std::map<QString, std::function<QVariantList(TasoWheelInstance &)>> arrays{
        {"UpdateSetSmallStepArea", [](TasoWheelInstance &t) { return listOf(t.SetSmallStepArea); }},
        {"UpdateSetBusAddress", [](TasoWheelInstance &t) { return listOf(t.SetBusAddress); }},
        {"UpdateSetGearRatio", [](TasoWheelInstance &t) { return listOf(t.SetGearRatio); }},
        {"UpdateSetMotorSpeed", [](TasoWheelInstance &t) { return listOf(t.SetMotorSpeed); }},
        {"UpdateModeZoneDisabled", [](TasoWheelInstance &t) { return listOf(t.ModeZoneDisabled); }},
        {"UpdateSetLinearizationData", [](TasoWheelInstance &t) { return listOf(t.SetLinearizationData); }},
    };
    // The name is the same for each row, and the expected lists show initial values around the
    // written ones. This relies on a directly called handler leaving nothing in the stored record:
    // the row after the one that sets element 0 to 2000 expects 1875 there again.
    auto tw = instance(QStringLiteral("H"), {"ZONES=10", "SENSORS=2"});
    // The slot is found by its name at run time, and a false result means that no slot matches the
    // name and arguments. Instance and test live in the same thread, so the call runs at once and
    // the array can be read on the next line.
    QVERIFY(QMetaObject::invokeMethod(tw.get(), slot.toLatin1().constData(), Q_ARG(JorvVArray, ToArray(values)),
                                      Q_ARG(int, index)));
    QTEST(arrays.at(slot)(*tw), "expected");
}

// A value outside its range is replaced, and the replacement must appear in two places: in the
// tag, where the operator sees it, and in the setting that the driver works with. The columns
// shown and kept stand for these two.
void tst_TasoWheelSetup::corrections_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<double>("kept");

    QTest::newRow("position slope too small") << ".Setup.PositionSlope" << QVariantList{0.0005} << QVariant(655.35) << 655.35;
    // The limit of 0.001 applies to the magnitude. A negative slope is allowed, so -0.001 is kept,
    // while -0.0005 is as much too small as 0.0005.
    QTest::newRow("negative position slope too small") << ".Setup.PositionSlope" << QVariantList{-0.0005}
                                                        << QVariant(655.35) << 655.35;
    QTest::newRow("position slope 0.001 kept") << ".Setup.PositionSlope" << QVariantList{0.001} << QVariant(0.001) << 0.001;
    QTest::newRow("position slope -0.001 kept") << ".Setup.PositionSlope" << QVariantList{-0.001} << QVariant(-0.001)
                                                << -0.001;
    QTest::newRow("pressure slope too small") << ".Setup.PressureSlope" << QVariantList{0.0} << QVariant(26207.0) << 26207.0;
    // Modes 0 to 2 exist. A mode above them becomes 1 and not the nearest valid mode 2, which
    // would readdress more units.
    QTest::newRow("mode 3") << ".Setup.AutoAddressingMode" << QVariantList{3} << QVariant(1) << 1.0;
    QTest::newRow("mode 2") << ".Setup.AutoAddressingMode" << QVariantList{2} << QVariant(2) << 2.0;
    // Refused before the handler: beyond the tag's one value, beyond an int.
    QTest::newRow("mode with two values") << ".Setup.AutoAddressingMode" << QVariantList{2, 2} << QVariant(1) << 1.0;
    QTest::newRow("poll cycle 1e300") << ".Link.PollCycle" << QVariantList{1e300} << QVariant(0) << 0.0;
    // The rows for 31 and 30 mark the upper end as inclusive. A refused retry count becomes 3, a
    // refused poll cycle 0 and a refused timeout 10000, so the replacement is the setting's own
    // default and not the limit that was passed.
    QTest::newRow("retries 31") << ".Link.NbrRetries" << QVariantList{31} << QVariant(3) << 3.0;
    QTest::newRow("retries 30") << ".Link.NbrRetries" << QVariantList{30} << QVariant(30) << 30.0;
    QTest::newRow("poll cycle beyond 1000") << ".Link.PollCycle" << QVariantList{1001} << QVariant(0) << 0.0;
    QTest::newRow("timeout beyond 60000") << ".Link.Timeout" << QVariantList{60001} << QVariant(10000) << 10000.0;
    QTest::newRow("verbose level 5 refused") << ".VerboseLevel" << QVariantList{5} << QVariant(1) << 1.0;
    QTest::newRow("verbose level 2") << ".VerboseLevel" << QVariantList{2} << QVariant(2) << 2.0;
}

void tst_TasoWheelSetup::corrections()
{
    QFETCH(QString, suffix);
    QFETCH(QVariantList, written);
    QFETCH(QVariant, shown);
    QFETCH(double, kept);
    // An instance of its own per row: the setup rows are kept in the database.
    const QString instanceName = QStringLiteral("C%1").arg(++m_rows);
    auto tw = instance(instanceName, {});
    const QString name = instanceName + QStringLiteral(".TasoWheel") + suffix;
    // Slopes, mode and verbose level can be read from the instance itself. For the link settings
    // the functions read the tag, so in those rows both comparisons look at the same value. The
    // functions capture local variables by reference and must not outlive this call.
    const std::map<QString, std::function<double()>> settings{
        {".Setup.PositionSlope", [&] { return tw->PositionSlope; }},
        {".Setup.PressureSlope", [&] { return tw->PressureSlope; }},
        {".Setup.AutoAddressingMode", [&] { return double(tw->AutoAddressingMode); }},
        {".Link.NbrRetries", [&] { return Fixture::value(name).toDouble(); }},
        {".Link.PollCycle", [&] { return Fixture::value(name).toDouble(); }},
        {".Link.Timeout", [&] { return Fixture::value(name).toDouble(); }},
        {".VerboseLevel", [&] { return double(tw->GetVerboseLevel()); }},
    };
    Fixture::write(name, 0, ToArray(written));
    // The written value arrives first and is corrected afterwards, so the tag may hold the refused
    // value for a moment. The wait lasts until the correction has been published.
    QTRY_COMPARE(Fixture::value(name), shown);
    QTRY_COMPARE(settings.at(suffix)(), kept);
}

// A new setpoint is taken when it differs from the present one by more than the zone's dead band.
// With 0.5 around 40.0 the value 40.5 is dropped, because a difference equal to the band is not
// enough, and 40.6 is taken. The zones are judged one by one, so zone 1 accepts its value in the
// very call in which zone 0 drops its own.
void tst_TasoWheelSetup::setpointDeadBand()
{
    auto tw = instance(QStringLiteral("B"), {"ZONES=2"});
    tw->SetPositionDeadBand[0] = 0.5;
    tw->SetPosition[0] = 40.0;
    LogCapture log;
    tw->UpdateSetPosition(JorvVArray{QVariant(40.5), QVariant(0.26)});
    QCOMPARE(tw->SetPosition[0], 40.0);  // within the dead band: dropped
    QCOMPARE(tw->SetPosition[1], 0.26);
    tw->UpdateSetPosition(JorvVArray{QVariant(40.5)});
    QCOMPARE(tw->SetPosition[0], 40.0);
    // The request is logged when at least one zone changes. The first call changed zone 1 and was
    // logged, while the second changed nothing, so two calls leave one line.
    QCOMPARE(log.count(QRegularExpression("update request to 'B.TasoWheel.Set.Position'")), 1);
    tw->UpdateSetPosition(JorvVArray{QVariant(40.6)});
    QCOMPARE(tw->SetPosition[0], 40.6);
    QCOMPARE(log.count(QRegularExpression("update request to 'B.TasoWheel.Set.Position'")), 2);
}

// An entry is written as address:link. Four zones and two sensors make six entries, and by default
// entry i, counted from 0, has address i + 1 and link i modulo the number of links, plus 1. With
// two links that gives 1:1, 2:2, 3:1 and so on.
void tst_TasoWheelSetup::addressTable_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariantList>("expected");

    QTest::newRow("defaults, two links") << 2 << -1 << QVariantList()
                                         << QVariantList{"1:1", "2:2", "3:1", "4:2", "5:1", "6:2"};
    // The missing link number follows from the position in the table and not from the address.
    // With three links the entries 0 to 3 get links 1, 2, 3 and 1, and the two entries not written
    // keep their defaults 5:2 and 6:3.
    QTest::newRow("a link number for entries without") << 3 << 0 << QVariantList{"5", "6", "7", "8"}
                                                        << QVariantList{"5:1", "6:2", "7:3", "8:1", "5:2", "6:3"};
    QTest::newRow("trimmed, kept, empty") << 2 << 4 << QVariantList{" 12 ", ""}
                                          << QVariantList{"1:1", "2:2", "3:1", "4:2", "12:1", ":2"};
    // An entry that names its link keeps it: 12:2 stays at position 1, and 9:1 at position 2 loses
    // just the blank before it.
    QTest::newRow("with a colon stays") << 2 << 1 << QVariantList{"12:2", " 9:1"}
                                        << QVariantList{"1:1", "12:2", "9:1", "4:2", "5:1", "6:2"};
    // Index 5 is the last entry, so the second value would fall outside. The 7 would fit but is
    // not stored either, unlike in the array handlers, which keep the part that fits.
    QTest::newRow("beyond the table: refused") << 2 << 5 << QVariantList{"7", "8"}
                                               << QVariantList{"1:1", "2:2", "3:1", "4:2", "5:1", "6:2"};
}

void tst_TasoWheelSetup::addressTable()
{
    QFETCH(int, links);
    QFETCH(int, index);
    QFETCH(QVariantList, written);
    QFETCH(QVariantList, expected);
    const QString name = QStringLiteral("A%1").arg(++m_rows);
    auto tw = instance(name, {"ZONES=4", "SENSORS=2", QStringLiteral("LINKS=%1").arg(links)});
    const QString tag = name + QStringLiteral(".TasoWheel.Setup.AddressTable");
    // Index -1 marks the row that writes nothing and checks the initial table.
    if (index >= 0)
        Fixture::write(tag, index, ToArray(written));
    // A write beyond the table is refused whole; the instance keeps its units.
    QTRY_COMPARE(Fixture::list(tag).mid(0, expected.size()), expected);
    QCOMPARE(listOf(tw->AddressTable), expected);
}

// A calibration offset moves the setpoint the other way by the same amount, so their sum, and with
// it the position sent to the actuator, does not change. Zone 0 goes from 40.0 to 37.5 with an
// offset of 2.5, and the sum stays at 40 %. Calibrating thus redefines the scale without moving
// the list.
void tst_TasoWheelSetup::calibrationOffsetShiftsSetpoint()
{
    auto tw = instance(QStringLiteral("K"), {"ZONES=6"});
    const QString p = QStringLiteral("K.TasoWheel");
    tw->SetPosition[0] = 40.0;
    tw->SetPosition[3] = 60.0;
    tw->ActPosition[0] = 40.0;
    Fixture::write(p + ".Calibration.PositionOffset", 0, QVariant(2.5));
    QTRY_COMPARE(tw->SetPosition[0], 37.5);
    QCOMPARE(tw->CalibrationPositionOffset[0], 2.5);
    QCOMPARE(tw->ActPosition[0], 40.0);  // only in simulation does the feedback follow
    QCOMPARE(Fixture::value(p + ".Set.Position", 0), QVariant(37.5));
    QCOMPARE(Fixture::value(p + ".Calibration.PositionOffset", 0), QVariant(2.5));
    // The count sent for the shifted setpoint is the count of the old one.
    qint64 count = 0;
    QVERIFY(jvl::tasowheel::SetpointCount(*tw, 0, 37.5, &count));
    QCOMPARE(count, qint64(26214));

    // A value that is no number leaves its zone alone.
    Fixture::write(p + ".Calibration.PositionOffset", 3, ToArray({1.0, "x"}));
    QTRY_COMPARE(tw->CalibrationPositionOffset[3], 1.0);
    QCOMPARE(tw->SetPosition[3], 59.0);
    QCOMPARE(tw->CalibrationPositionOffset[4], 0.0);
    QCOMPARE(tw->SetPosition[4], 0.0);
}

// Zeroing takes the present feedback of a selected zone as its new zero. Full scale is 4.095 V, so
// 1.2 V is 29.304 % of the range. This becomes the calibration offset, and the setpoint drops by
// it from 40 to 10.696. Zone 2 has the same feedback but is not selected, so it shows that the
// selection decides.
void tst_TasoWheelSetup::zeroCalibration()
{
    auto tw = instance(QStringLiteral("Z"), {"ZONES=3"});
    const QString p = QStringLiteral("Z.TasoWheel");
    tw->SetPosition[1] = 40.0;
    tw->SetPosition[2] = 40.0;
    tw->ActFeedbackMeas[1] = 1.2;
    tw->ActFeedbackMeas[2] = 1.2;
    Fixture::write(p + ".Calibration.SelectZones", 1, QVariant(true));
    // Deselecting all takes effect when more than half of the zones are selected. One of three is
    // not, so the selection of zone 1 survives and the zeroing below has a zone to work on.
    Fixture::write(p + ".Calibration.SelectAll", 0, QVariant(false));  // one of three: nothing changes
    QTRY_COMPARE(listOf(tw->CalibrationSelectZones), (QVariantList{false, true, false}));
    Fixture::write(p + ".Calibration.ZeroPosition", 0, QVariant(true));
    // The offset comes from a division and is no round number, so it is compared within a
    // tolerance.
    QTRY_VERIFY(qAbs(tw->CalibrationPositionOffset[1] - 29.304) < 0.001);
    QVERIFY(qAbs(tw->SetPosition[1] - (40.0 - 29.304)) < 0.001);
    QCOMPARE(tw->CalibrationPositionOffset[2], 0.0);
    QCOMPARE(tw->SetPosition[2], 40.0);
    // The zeroing ends by clearing the selection and both requests. A further request then starts
    // from an empty selection and cannot shift the same zone a second time.
    QCOMPARE(Fixture::list(p + ".Calibration.SelectZones"), (QVariantList{false, false, false}));
    QCOMPARE(Fixture::value(p + ".Calibration.SelectAll"), QVariant(false));
    QCOMPARE(Fixture::value(p + ".Calibration.ZeroPosition"), QVariant(false));

    // With nothing selected nothing moves, and the requests return to false all the same.
    Fixture::write(p + ".Calibration.SelectAll", 0, QVariant(true));
    // The wait is needed before the selection is cleared by hand. If the request were still under
    // way, its handler would select the zones again after the next line.
    QTRY_COMPARE(Fixture::value(p + ".Calibration.SelectAll"), QVariant(true));
    // The array is cleared directly, past the tags. The request tag stays true although no zone is
    // selected, which is the state this part needs.
    tw->CalibrationSelectZones[0] = tw->CalibrationSelectZones[1] = tw->CalibrationSelectZones[2] = false;
    const double before = tw->SetPosition[1];
    Fixture::write(p + ".Calibration.ZeroPosition", 0, QVariant(true));
    QTRY_COMPARE(Fixture::value(p + ".Calibration.ZeroPosition"), QVariant(false));
    QCOMPARE(Fixture::value(p + ".Calibration.SelectAll"), QVariant(false));
    QCOMPARE(tw->SetPosition[1], before);
}

// The rule is a majority: with more than half selected a request can just deselect, otherwise it
// can just select. Exactly half counts as not more than half, so with 5 of 10 a true request
// selects all and a false one does nothing.
void tst_TasoWheelSetup::selectAll_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("request");
    QTest::addColumn<int>("after");

    // Ten zones, half is five.
    QTest::newRow("true with 5 selected selects all") << 5 << true << 10;
    QTest::newRow("true with 6 selected changes nothing") << 6 << true << 6;
    QTest::newRow("false with 6 selected deselects all") << 6 << false << 0;
    QTest::newRow("false with 5 selected changes nothing") << 5 << false << 5;
}

void tst_TasoWheelSetup::selectAll()
{
    QFETCH(int, selected);
    QFETCH(bool, request);
    auto tw = instance(QStringLiteral("SA"), {"ZONES=10"});
    // The selection is set for all ten zones in each row, so it does not matter what an earlier
    // row with the same instance name left in the record.
    for (int z = 0; z < 10; ++z)
        tw->CalibrationSelectZones[z] = z < selected;
    tw->UpdateCalibrationSelectAll(JorvVArray{QVariant(request)});
    int count = 0;
    for (bool s : tw->CalibrationSelectZones)
        count += s ? 1 : 0;
    QTEST(count, "after");
    // The array was filled without the tag, so the published selection agrees only if the handler
    // publishes it. That must also happen in the rows where the request changes nothing.
    int published = 0;
    for (const QVariant &v : Fixture::list("SA.TasoWheel.Calibration.SelectZones"))
        published += v.toBool() ? 1 : 0;
    QTEST(published, "after");
}

// The stored setpoint already contains the shift made when the offset was entered. On a restart
// the offset is restored as a plain value: had it gone through the handler, 45 would be shifted
// once more, to 40.
void tst_TasoWheelSetup::restoredOffsetsDoNotShift()
{
    const QString p = QStringLiteral("R.TasoWheel");
    auto tw = instance(QStringLiteral("R"), {"ZONES=2"});
    Fixture::write(p + ".Set.Position", 0, ToArray({40.0, 50.0}));
    // The setpoint has to arrive before the offset is written, as the shift is applied to the
    // setpoint present at that moment: 50 - 5 = 45.
    QTRY_COMPARE(tw->SetPosition[1], 50.0);
    Fixture::write(p + ".Calibration.PositionOffset", 1, QVariant(5.0));
    QTRY_COMPARE(tw->SetPosition[1], 45.0);
    tw.reset();
    tw = instance(QStringLiteral("R"), {"ZONES=2"});
    QCOMPARE(tw->CalibrationPositionOffset[1], 5.0);
    QCOMPARE(listOf(tw->SetPosition), (QVariantList{40.0, 45.0}));

    // A database holding an addressing mode out of range starts with mode 1, shown as such.
    tw.reset();
    // The value goes into the record before the instance exists, so it arrives by restoring and
    // not by a tag write. The range check must work on this path as well and put the corrected
    // mode back into the tag.
    QVERIFY(m_fixture->seedTag("R2", "tasowheel", ".Setup.AutoAddressingMode", JorvVArray{QVariant(5)}));
    tw = instance(QStringLiteral("R2"), {});
    QCOMPARE(tw->AutoAddressingMode, 1);
    QCOMPARE(Fixture::value("R2.TasoWheel.Setup.AutoAddressingMode"), QVariant(1));
}

// Simulation replaces the links with computed feedback, so this test depends on real time: the
// waits are longer than the default to leave room for the 3000 ms cycle. The first half checks the
// state right after construction, the second follows a movement.
void tst_TasoWheelSetup::simulation()
{
    // The mode is seeded before construction because the instance reads it while it is being
    // built. The log and the connected tag are checked right after that, without a wait.
    QVERIFY(m_fixture->seedTag("SIM", "tasowheel", ".SimulationMode", JorvVArray{QVariant(true)}));
    LogCapture log;
    auto tw = instance(QStringLiteral("SIM"), {"ZONES=20", "SENSORS=1"});
    const QString p = QStringLiteral("SIM.TasoWheel");
    QVERIFY(log.contains("tasowheel:SIM: starting link polling in simulation mode with 3000 ms cycle time..."));
    QCOMPARE(Fixture::list(p + ".Link.Connected"), QVariantList{true});

    // Setpoints scattered around mid-range on the count resolution; feedback starts there.
    double low = 100;
    double high = 0;
    for (int z = 0; z < 20; ++z) {
        const double s = tw->SetPosition[z];
        // A setpoint on the count resolution times 655.35 is a whole number, apart from the
        // rounding error of the product. Such a value comes back from a conversion to counts
        // without a change.
        QVERIFY(qAbs(s * 655.35 - qRound(s * 655.35)) < 1e-6);
        low = qMin(low, s);
        high = qMax(high, s);
    }
    QVERIFY(low < high);
    QVERIFY(low > 4.0 && high < 96.0);
    QCOMPARE(Fixture::list(p + ".Act.Position"), Fixture::list(p + ".Set.Position"));

    // Zone 0 moves 5 % per second toward a new setpoint and stops on it; zone 1, within twice
    // its dead band, stays.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.NbrUnits"), QVariant(21), 20000);
    QCOMPARE(Fixture::list(p + ".Set.BusAddress").mid(0, 3), (QVariantList{1, 2, 3}));
    const double start = tw->ActPosition[0];
    // The target lies ten percent away on the side toward the middle, so it cannot leave the range
    // from 4 to 96 %. At 5 % per second the way takes about two seconds, long enough to be
    // observed.
    const double target = start > 50 ? start - 10 : start + 10;
    const double nearby = tw->SetPosition[1] + 0.4;
    Fixture::write(p + ".Set.Position", 0, ToArray({target, nearby}));
    // This has to catch the zone on its way: more than 0.5 from the start and not yet at the
    // target. A simulation that jumped straight to the setpoint would fail here, although it would
    // pass the next line.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(tw->ActPosition[0] - start) > 0.5 && tw->ActPosition[0] != target, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.Position", 0), QVariant(target), 10000);
    // The nearby setpoint lay 0.4 above the old one, so taking 0.4 off gives the position that
    // zone 1 must still have.
    QCOMPARE(Fixture::value(p + ".Act.Position", 1), QVariant(nearby - 0.4));
    QVERIFY(Fixture::value(p + ".Act.FeedbackMeas", 0).toDouble() > 0);
    // The simulated pressure varies, so a range is checked instead of a value.
    const double pressure = Fixture::value(p + ".Act.Pressure").toDouble();
    QVERIFY(pressure > -0.5 && pressure < 1.1);
    QVERIFY(!log.contains("setting up"));  // no link is set up in simulation
}

// The waits in these tests process events, for which a core application is enough and no display
// is needed.
QTEST_GUILESS_MAIN(tst_TasoWheelSetup)
#include "tst_tasowheelsetup.moc"
