// The Tasowheel driver's parts without I/O: creation parameters, the working copy's arrays,
// the register map as the poll stores it, and the setpoint scaling.
#include "tasowheeladdressing.h"
#include "tasowheelcommon.h"
#include "tasowheelparameters.h"
#include "tasowheelregisters.h"

#include <jorvlib/vmath.h>

#include <QtTest/QtTest>

#include <cmath>
#include <vector>

using jvl::TasoWheelCommon;
using jvl::TasoWheelParameters;
namespace tw = jvl::tasowheel;

// Tests come in pairs: a slot ending in _data fills a table, and the slot of the same name runs
// once per row and fetches its columns by name. The working copy is built inside the test
// function, so no row sees what another has stored, and the order of the tests does not matter.
class tst_TasoWheelParts : public QObject
{
    Q_OBJECT

private slots:
    void parameters_data();
    void parameters();
    void arraysFollowTheCounts();
    void blockA_data();
    void blockA();
    void blockASensorUnit();
    void blocksBCD();
    void setpointCount_data();
    void setpointCount();
    void pressureAlarms_data();
    void pressureAlarms();
    void probeOrder_data();
    void probeOrder();
};

// A row lists the arguments and the five fields they must produce. Where an argument is left out
// the row expects its default: prefix TasoWheel, one COM4 link, system 50, one zone and no
// sensors.
void tst_TasoWheelParts::parameters_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("sensors");

    const QString com4 = QStringLiteral("COM4,19200,N,8,1");
    QTest::newRow("defaults") << QStringList() << "TasoWheel" << QStringList{com4} << 50 << 1 << 0;
    QTest::newRow("all given")
        << QStringList{"PREFIX=TW", "LINK1=/dev/ttyUSB0,38400,E,8,1", "LINK2=127.0.0.1:5020", "SYSTEM=51",
                       "ZONES=40", "SENSORS=2"}
        << "TW" << QStringList{"/dev/ttyUSB0,38400,E,8,1", "127.0.0.1:5020"} << 51 << 40 << 2;
    // An explicit count wins over the entries found. LINKS=3 with just LINK2 given yields three
    // links, and positions 1 and 3 are filled with the default link text.
    QTest::newRow("link count beyond the entries") << QStringList{"LINKS=3", "LINK2=host"} << "TasoWheel"
                                                   << QStringList{com4, "host", com4} << 50 << 1 << 0;
    QTest::newRow("link count below the entries") << QStringList{"LINKS=1", "LINK1=a", "LINK2=b"} << "TasoWheel"
                                                  << QStringList{"a"} << 50 << 1 << 0;
    // Without LINKS the entries are counted from LINK1 upward until one is missing. LINK2 is
    // absent here, so LINK3 is not reached and one link remains.
    QTest::newRow("entries stop at the first gap") << QStringList{"LINK1=a", "LINK3=c"} << "TasoWheel"
                                                   << QStringList{"a"} << 50 << 1 << 0;
    // A count above eight is not cut down to eight. LINKS=12 is dropped as a whole and the result
    // is the single default link.
    QTest::newRow("at most eight links") << QStringList{"LINKS=12"} << "TasoWheel"
                                         << QStringList{com4} << 50 << 1 << 0;
    QStringList nine;
    // The marker %1 occurs twice and arg() replaces both, giving LINK1=h1 up to LINK9=h9.
    for (int i = 1; i <= 9; ++i)
        nine << QStringLiteral("LINK%1=h%1").arg(i);
    QTest::newRow("ninth entry ignored") << nine << "TasoWheel"
                                         << QStringList{"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"} << 50 << 1 << 0;
    // Zones and sensors are one past their largest accepted values, 240 and 10. A value out of
    // range gives the default, not the nearest limit, so ZONES=241 ends as 1 zone and not as 240.
    QTest::newRow("out of range falls back")
        << QStringList{"PREFIX=", "SYSTEM=52", "ZONES=241", "SENSORS=11"} << "TasoWheel" << QStringList{com4}
        << 50 << 1 << 0;
    // Numbers are read as plain decimals: 0x10 is not taken as 16 zones, and a negative sensor
    // count is refused like text.
    QTest::newRow("not numbers fall back") << QStringList{"SYSTEM=x", "ZONES=0x10", "SENSORS=-1"} << "TasoWheel"
                                           << QStringList{com4} << 50 << 1 << 0;
    QTest::newRow("upper ends") << QStringList{"SYSTEM=1", "ZONES=240", "SENSORS=10"} << "TasoWheel"
                                << QStringList{com4} << 1 << 240 << 10;
}

void tst_TasoWheelParts::parameters()
{
    QFETCH(QStringList, arguments);
    const TasoWheelParameters p = TasoWheelParameters::FromArguments(arguments);
    QTEST(p.prefixWord, "prefix");
    QTEST(p.linkSettings, "links");
    QTEST(p.actuatorSystem, "system");
    QTEST(p.nbrZones, "zones");
    QTEST(p.nbrSensors, "sensors");
}

void tst_TasoWheelParts::arraysFollowTheCounts()
{
    TasoWheelCommon c;
    QCOMPARE(c.AlarmData.size(), 600);
    QCOMPARE(c.SetPosition.size(), 0);
    // The sensor count must be set before SetNbrZones(), because that call sizes the arrays from
    // both counts. With 3 zones and 2 sensors the per-unit arrays get 5 rows, zones first and
    // sensors behind them, while per-zone arrays get 3 and the pressures 2.
    c.NbrSensors = 2;
    c.SetNbrZones(3);
    QCOMPARE(c.SetBusAddress.size(), 5);
    QCOMPARE(c.SetBusAddress[4], 247);
    QCOMPARE(c.SetFirmwareVersion[0], 4.05);
    QCOMPARE(c.SetBaudRate[3], 19);
    QCOMPARE(c.SetRegisterLock.size(), 5);
    QCOMPARE(c.ActVoltageExt.size(), 5);
    QCOMPARE(c.ActBoardIDString.size(), 5);
    QCOMPARE(c.ActPressure.size(), 2);
    // Tables with several values per zone are stored flat: 3 zones times 21 linearization points
    // make 63, and 3 times 11 calibration points make 33. The row of a zone starts at zone times
    // points.
    QCOMPARE(c.SetLinearizationData.size(), 63);
    QCOMPARE(c.ActCalibrationData.size(), 33);
    QCOMPARE(c.ActCalibrationData[32], 65535);
    QCOMPARE(c.SetCommand[2], 10);
    QCOMPARE(c.ModeZoneDisabled.size(), 3);

    c.SetPosition[1] = 42.0;
    c.SetNbrZones(3);  // the same count again resets
    QCOMPARE(c.SetPosition[1], 0.0);

    // The sensor count starts at zero, so sizing for four zones alone leaves the pressure array
    // empty.
    TasoWheelCommon none;
    none.SetNbrZones(4);
    QCOMPARE(none.ActPressure.size(), 0);
}

void tst_TasoWheelParts::blockA_data()
{
    QTest::addColumn<int>("reg1");
    QTest::addColumn<int>("reg14");
    QTest::addColumn<int>("reg20");
    QTest::addColumn<int>("reg10");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("calibration");
    QTest::addColumn<double>("onCurrent");
    QTest::addColumn<int>("temperatureOffset");
    QTest::addColumn<double>("offCurrent");
    QTest::addColumn<int>("statusFlags");
    QTest::addColumn<int>("locateMoves");
    QTest::addColumn<double>("position");

    // In register 1 the low byte 0x45 is the temperature offset 69. The status flags join two
    // registers: 0x03 from register 14 goes above the low byte 0x01 of register 20, giving 0x0301,
    // and the high byte 0x05 of register 20 is the 5 moves. The position is 32768 / 655.35 =
    // 50.0008, rounded to 50.0.
    QTest::newRow("currents, flags, mid position") << 0x7145 << 0x0003 << 0x0501 << 32768 << 655.35 << 0.0 << 1.0
                                                   << 69 << 0.61 << 0x0301 << 5 << 50.0;
    // The calibration offset is subtracted from the scaled feedback: 27852 / 655.35 is 42.4994,
    // less 2.5 gives 39.9994, which rounds to 40.0.
    QTest::newRow("calibration offset shifts feedback") << 0 << 0 << 0 << 26214 + 1638 << 655.35 << 2.5 << 0.0 << 0
                                                        << 0.0 << 0 << 0 << 40.0;
    // A slope of zero cannot be divided by, so the position stays at the 12.5 that the test puts
    // there before the block is stored.
    QTest::newRow("no slope keeps the feedback") << 0 << 0 << 0 << 100 << 0.0 << 0.0 << 0.0 << 0 << 0.0 << 0 << 0
                                                 << 12.5;
}

void tst_TasoWheelParts::blockA()
{
    QFETCH(int, reg1);
    QFETCH(int, reg14);
    QFETCH(int, reg20);
    QFETCH(int, reg10);
    QFETCH(double, slope);
    QFETCH(double, calibration);

    TasoWheelCommon c;
    c.NbrSensors = 1;
    c.SetNbrZones(2);
    c.PositionSlope = slope;
    // Slope and calibration offset are inputs to the store, which works out the position while it
    // copies the registers. They have to be in place before the call, and after SetNbrZones(),
    // which resets the arrays.
    c.CalibrationPositionOffset[1] = calibration;
    c.ActPosition[1] = 12.5;
    // The index is the register number within the block. Registers that are not assigned below
    // read as zero.
    uint16_t w[21] = {};
    w[1] = uint16_t(reg1);
    w[2] = 0xC803;
    w[3] = 0x000F;
    // One register carries two settings: the high byte 2 is the reset/speed byte and the low byte
    // 7 the bus address.
    w[4] = 0x0207;
    w[7] = 625;
    w[8] = 500;
    // The temperature has 0.4 degrees per count, so 88 becomes 35.2.
    w[9] = 88;
    w[10] = uint16_t(reg10);
    w[11] = 1023;
    // Registers are unsigned, so 0xFFFF must come out as 65535 and not as -1.
    w[12] = 0xFFFF;
    w[13] = 77;
    w[14] = uint16_t(reg14);
    w[15] = 65535;
    w[20] = uint16_t(reg20);
    tw::StoreBlockA(c, 1, w);

    QTEST(c.SetMotorOnCurrent[1], "onCurrent");
    QTEST(c.SetTemperatureOffset[1], "temperatureOffset");
    QTEST(c.SetMotorOffCurrent[1], "offCurrent");
    QCOMPARE(c.SetMotorSpeed[1], 2.0);
    QCOMPARE(c.SetMotorStepMode[1], 3);
    QCOMPARE(c.SetDigitalIOPins[1], 15);
    QCOMPARE(c.SetBusAddress[1], 7);
    QCOMPARE(c.SetResetSpeedHigh[1], 2);
    QCOMPARE(c.ActVoltageInt[1], 5.0);
    QCOMPARE(c.ActVoltageExt[1], 23.99);
    QCOMPARE(c.ActTemperature[1], 35.2);
    // The expected value uses the same constant and the same rounding to three decimals as the
    // stored one. The external input below has ten bits, so its full scale of 4.095 V is reached
    // at 1023, whereas the 16-bit measurement reaches it at 65535.
    QCOMPARE(c.ActFeedbackMeas[1], jvl::algo::vmath::Round(reg10 / tw::kFeedbackCountsPerVolt, 3));
    QCOMPARE(c.ActExternalMeas[1], 4.095);
    QCOMPARE(c.ActStepDifference[1], 65535);
    QCOMPARE(c.ActHomeRunLeft[1], 77);
    QCOMPARE(c.ActLastMeasurement[1], 4.095);
    QTEST(c.ActStatusFlags[1], "statusFlags");
    QTEST(c.ActLocateMoves[1], "locateMoves");
    QTEST(c.ActPosition[1], "position");
    // Zone 0 is untouched.
    QCOMPARE(c.SetBusAddress[0], 247);
    QCOMPARE(c.ActVoltageInt[0], 5.0);
}

// With one zone and two sensors, units 1 and 2 are sensors 0 and 1. For such a unit register 10 is
// scaled to a pressure instead of a position, while bus address, temperature and feedback voltage
// are stored as for a zone. The zone arrays have a single row here, so nothing may be written to
// them at the unit's index.
void tst_TasoWheelParts::blockASensorUnit()
{
    TasoWheelCommon c;
    c.NbrSensors = 2;
    c.SetNbrZones(1);
    uint16_t w[21] = {};
    w[1] = 0x7145;
    w[4] = 0x0309;
    w[9] = 100;
    w[10] = 65535;
    c.ActPosition[0] = 7.0;
    tw::StoreBlockA(c, 2, w);
    QCOMPARE(c.ActPressure[1], 1.89);    // 65535 / 26207 - 0.6107
    QCOMPARE(c.ActPressure[0], 0.0);
    QCOMPARE(c.SetBusAddress[2], 9);
    QCOMPARE(c.ActTemperature[2], 40.0);
    QCOMPARE(c.ActFeedbackMeas[2], 4.095);
    // No zone row is taken from a sensor unit.
    QCOMPARE(c.SetMotorOnCurrent[0], 0.0);
    QCOMPARE(c.SetResetSpeedHigh[0], 0);
    QCOMPARE(c.ActPosition[0], 7.0);

    // The count nearest to zero pressure: 16005 / 26207 - 0.6107 is about 0.000015, and rounding
    // turns it into exactly 0.0.
    w[10] = 16005;
    tw::StoreBlockA(c, 1, w);
    QCOMPARE(c.ActPressure[0], 0.0);
}

void tst_TasoWheelParts::blocksBCD()
{
    TasoWheelCommon c;
    c.NbrSensors = 1;
    c.SetNbrZones(2);

    // The four error and message counters are taken in register order. Unit 2 is the sensor behind
    // two zones, so this also shows that counters are kept for sensor units.
    const uint16_t b[4] = {1, 2, 3, 4};
    tw::StoreBlockB(c, 2, b);
    QCOMPARE(c.ActOverrunErrors[2], 1);
    QCOMPARE(c.ActTimeoutErrors[2], 2);
    QCOMPARE(c.ActMessageCounter[2], 3);
    QCOMPARE(c.ActModbusCRCErrors[2], 4);

    uint16_t w[64] = {};
    // The firmware version holds the major number in the high byte and hundredths in the low byte:
    // 0x0405 is 4.05, and 0x0A00 further down is 10.0. In 0x0126 the low byte 0x26 is the baud
    // rate code 38, and 0x0A22 splits into 10 moves and the parameter bits 0x22.
    w[0x07] = 0x0405;
    w[0x0A] = 0x0126;
    w[0x13] = 0x0A22;
    for (int i = 0; i < 11; ++i)
        w[0x20 + i] = uint16_t(1000 * i);
    const char id[] = "TW-0815";
    for (int r = 0; r < 20; ++r)
        w[0x2C + r] = 0;
    // Two characters share a register, the first in the low byte. Seven characters therefore fill
    // three registers and half of the fourth, and the 20 registers of the identification give 40
    // characters.
    w[0x2C] = uint16_t(id[0] | id[1] << 8);
    w[0x2D] = uint16_t(id[2] | id[3] << 8);
    w[0x2E] = uint16_t(id[4] | id[5] << 8);
    w[0x2F] = uint16_t(id[6]);
    tw::StoreBlockC(c, 1, w);
    QCOMPARE(c.SetFirmwareVersion[1], 4.05);
    // QCOMPARE allows a small rounding error between doubles, so it would also accept a version
    // that lands a hair above 4.05. This line demands that a greater-than test against 4.05 is
    // false for that version.
    QVERIFY(!(c.SetFirmwareVersion[1] > 4.05));
    QCOMPARE(c.SetBaudRate[1], 38);
    QCOMPARE(c.SetLocateMaxMoves[1], 10);
    QCOMPARE(c.SetParameterBits[1], 0x22);
    QCOMPARE(c.ActCalibrationData[11 + 10], 10000);
    QCOMPARE(c.ActCalibrationData[10], 65535);  // zone 0 untouched
    QCOMPARE(c.ActBoardIDString[1].size(), 40);
    // The zero bytes are kept in the string and do not end it, hence the full size of 40 and the
    // explicit length 8 here, which includes the zero after the seven characters.
    QCOMPARE(c.ActBoardIDString[1].left(8), QString::fromLatin1("TW-0815\0", 8));

    w[0x07] = 0x0A00;
    tw::StoreBlockC(c, 2, w);  // a sensor unit: its own rows only
    QCOMPARE(c.SetFirmwareVersion[2], 10.0);
    QCOMPARE(c.SetLocateMaxMoves[0], 0);

    uint16_t d[64] = {};
    for (int i = 0; i < 21; ++i)
        d[i] = uint16_t(100 + i);
    d[0x20] = 65535;
    d[0x21] = 12;
    d[0x22] = 1875;
    d[0x23] = 40;
    // The dead band arrives in measurement counts and is stored in percent: 328 / 655.35 is
    // 0.5005, rounded to 0.5.
    d[0x24] = 328;
    d[0x25] = 60;
    d[0x26] = 500;
    // The slow motor speed is the low byte, 3 out of 0x1203. The low pulse ratio below likewise
    // keeps 0x32 out of 0xFF32.
    d[0x27] = 0x1203;
    d[0x28] = 0x0004;
    d[0x29] = 1234;
    d[0x2A] = 0xFF32;
    d[0x2B] = 0x0108;
    d[0x2C] = 0x07D0;
    d[0x3F] = 0x5A5A;
    tw::StoreBlockD(c, 1, d);
    QCOMPARE(c.SetLinearizationData[21 + 20], 120);
    QCOMPARE(c.SetLinearizationData[20], 0);
    QCOMPARE(c.SetADConverterScale[1], 65535);
    QCOMPARE(c.SetADConverterOffset[1], 12);
    QCOMPARE(c.SetGearRatio[1], 1875);
    QCOMPARE(c.SetLocateStepSize[1], 40);
    // Reading the block also updates the written copies of step size, dead band and sensor delay,
    // so after a read both copies hold the same value.
    QCOMPARE(c.writtenLocateStepSize[1], 40);
    QCOMPARE(c.SetPositionDeadBand[1], 0.5);
    QCOMPARE(c.writtenPositionDeadBand[1], 0.5);
    QCOMPARE(c.SetLocateSensorDelay[1], 60);
    QCOMPARE(c.writtenLocateSensorDelay[1], 60);
    QCOMPARE(c.SetSmallStepArea[1], 500);
    QCOMPARE(c.SetMotorSpeedSlow[1], 3);
    QCOMPARE(c.SetGearBacklash[1], 4);
    QCOMPARE(c.SetListZeroOffset[1], 1234);
    QCOMPARE(c.SetLowPulsRatio[1], 0x32);
    QCOMPARE(c.SetLongMoveLimit[1], 8);
    QCOMPARE(c.SetDriftingLimit[1], 0xD0);
    QCOMPARE(c.SetRegisterLock[1], 0x5A5A);

    tw::StoreBlockD(c, 2, d);  // a sensor unit keeps only its register lock
    QCOMPARE(c.SetRegisterLock[2], 0x5A5A);
}

// The count is setpoint plus position offset plus calibration offset, times 655.35, rounded with
// halves going up. At 50 % this is 32767.5, hence 32768. The limits come out as 4 % = 2621.4, so
// 2621, and 96 % = 62913.6, so 62914.
void tst_TasoWheelParts::setpointCount_data()
{
    QTest::addColumn<double>("setpoint");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("calibration");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<qint64>("count");

    // Position limits 4 % and the maximum (96 % by default); a maximum of 4 % unsets them.
    QTest::newRow("mid range") << 50.0 << 0.0 << 0.0 << 96.0 << true << qint64(32768);
    QTest::newRow("position offset") << 45.0 << 5.0 << 0.0 << 96.0 << true << qint64(32768);
    // 37.5 + 2.5 is 40 %, or 26214 counts. A setpoint lowered by its calibration offset therefore
    // sends the count of the uncorrected 40 %.
    QTest::newRow("calibration keeps the count") << 37.5 << 0.0 << 2.5 << 96.0 << true << qint64(26214);
    QTest::newRow("below the range: the minimum") << -1.0 / 655.35 << 0.0 << 0.0 << 96.0 << true << qint64(2621);
    QTest::newRow("huge: the maximum") << 1e300 << 0.0 << 0.0 << 96.0 << true << qint64(62914);
    QTest::newRow("huge negative: the minimum") << -1e300 << 0.0 << 0.0 << 96.0 << true << qint64(2621);
    QTest::newRow("infinite: the maximum") << qInf() << 0.0 << 0.0 << 96.0 << true << qint64(62914);
    QTest::newRow("no limits, negative, halves upward") << -0.5 / 655.35 << 0.0 << 0.0 << 4.0 << true << qint64(0);
    QTest::newRow("no limits, below the range") << -1.0 / 655.35 << 0.0 << 0.0 << 4.0 << true << qint64(-1);
    // Beyond the signed 32-bit count: no count at all, never the register's limit.
    QTest::newRow("no limits, huge: no count") << 1e300 << 0.0 << 0.0 << 4.0 << false << qint64(0);
    QTest::newRow("no limits, huge negative: no count") << -1e300 << 0.0 << 0.0 << 4.0 << false << qint64(0);
    // An offset of 4e6 brings the count to about 2.6e9, above the signed 32-bit maximum of
    // 2147483647. The limits do not help here: they hold back a huge setpoint, but not a huge
    // offset.
    QTest::newRow("an offset beyond the count") << 50.0 << 4e6 << 0.0 << 96.0 << false << qint64(0);
    QTest::newRow("a calibration beyond the count") << 50.0 << 0.0 << 4e6 << 96.0 << false << qint64(0);
}

void tst_TasoWheelParts::setpointCount()
{
    QFETCH(double, setpoint);
    QFETCH(double, offset);
    QFETCH(double, calibration);
    QFETCH(double, maximum);
    QFETCH(bool, fits);
    TasoWheelCommon c;
    c.SetNbrZones(1);
    c.PositionOffset = offset;
    c.PositionMaximum = maximum;
    c.CalibrationPositionOffset[0] = calibration;
    // Rows without a count expect 0, the value set here, because a failed call leaves nothing else
    // in it.
    qint64 count = 0;
    QCOMPARE(tw::SetpointCount(c, 0, setpoint, &count), fits);
    QTEST(count, "count");
    // Halves go toward plus infinity, so -2.5 becomes -2, where std::round would give -3. A value
    // that is not a number passes through unchanged.
    QCOMPARE(tw::RoundHalfUp(2.5), 3.0);
    QCOMPARE(tw::RoundHalfUp(-2.5), -2.0);
    QCOMPARE(tw::RoundHalfUp(-2.6), -3.0);
    QVERIFY(std::isnan(tw::RoundHalfUp(qQNaN())));
}

// The pressures of a row are a sequence, since the result depends on the alarm already set. With a
// range of 0.9 bar the hysteresis is 0.09: a low alarm set below 0.1 holds up to and including
// 0.19, and a high alarm set above 1.0 holds down to and including 0.91.
void tst_TasoWheelParts::pressureAlarms_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<QList<double>>("pressures");
    QTest::addColumn<QList<uint>>("bits");

    // Low alarms occupy bits 24 to 27 and high alarms bits 28 to 31, one per sensor for the first
    // four. A fifth low alarm would fall on bit 28, the high alarm of the first sensor, which is
    // why that sensor must leave the word alone.
    const uint low0 = 1u << 24;
    const uint high0 = 1u << 28;
    // Minimum 0.1 bar, maximum 1.0 bar: a tenth of the range as hysteresis.
    QTest::newRow("low sets below the minimum, clears above 0.19")
        << 0 << QList<double>{0.5, 0.09, 0.15, 0.19, 0.191} << QList<uint>{0, low0, low0, low0, 0};
    QTest::newRow("high sets above the maximum, clears below 0.91")
        << 0 << QList<double>{1.0, 1.01, 0.95, 0.91, 0.909} << QList<uint>{0, high0, high0, high0, 0};
    QTest::newRow("fourth sensor") << 3 << QList<double>{0.0, 2.0} << QList<uint>{1u << 27, 1u << 31};
    QTest::newRow("fifth sensor has no bits") << 4 << QList<double>{0.0, 2.0} << QList<uint>{0, 0};
}

void tst_TasoWheelParts::pressureAlarms()
{
    QFETCH(int, sensor);
    QFETCH(QList<double>, pressures);
    QFETCH(QList<uint>, bits);
    uint word = 0x00000101u;  // link bits stay as they are
    for (int i = 0; i < pressures.size(); ++i) {
        // The returned word goes into the next call, as it carries the alarm state that the
        // hysteresis needs.
        word = tw::PressureAlarms(word, sensor, pressures[i], 0.1, 1.0);
        QCOMPARE(word & 0xFF000000u, bits[i]);
        QCOMPARE(word & 0x00FFFFFFu, 0x00000101u);
    }
}

void tst_TasoWheelParts::probeOrder_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<bool>>("responding");
    QTest::addColumn<QList<int>>("probes");

    // Four units, one link; the first probe follows a change of the answering count.
    const QList<bool> threeOfFour{true, true, true, false};
    // With four units, mode 1 searches from 247 down to 5 and then starts again at 247. The two
    // extra probes at the end prove the wrap, and the other modes cut them off before adding their
    // own tail.
    QList<int> mode1{247};
    for (int id = 246; id >= 5; --id)
        mode1 << id;
    mode1 << 247 << 246;
    QTest::newRow("mode 1 stays above the units") << 1 << threeOfFour << mode1;
    QList<int> mode0 = mode1.mid(0, mode1.size() - 2);
    mode0 << 4 << 3 << 2 << 1 << 247;
    QTest::newRow("mode 0 runs down to 1") << 0 << threeOfFour << mode0;
    // Flag i belongs to id i + 1. Below 5, mode 2 probes just the ids whose unit is silent: here
    // that is 4, and in the next row 4 and 2.
    QList<int> mode2 = mode1.mid(0, mode1.size() - 2);
    mode2 << 4 << 247;
    QTest::newRow("mode 2 skips answering units in sequence") << 2 << threeOfFour << mode2;
    QList<int> gap = mode1.mid(0, mode1.size() - 2);
    gap << 4 << 2 << 247;
    QTest::newRow("mode 2 probes the silent unit's id") << 2 << QList<bool>{true, false, true, false} << gap;
}

void tst_TasoWheelParts::probeOrder()
{
    QFETCH(int, mode);
    QFETCH(QList<bool>, responding);
    QFETCH(QList<int>, probes);
    jvl::JorvBoolArray flags;
    for (bool r : responding)
        flags.append(r);
    int id = 0;
    for (int i = 0; i < probes.size(); ++i) {
        // The search keeps no state of its own: the previous id is passed back in. The flag for a
        // changed count is true on the first call alone and makes the search begin at 247,
        // whatever id is passed.
        id = tw::NextProbeSlave(id, mode, 4, i == 0, flags);
        QCOMPARE(id, probes[i]);
    }
}

// The driver's parts need no window system, so a core application is enough. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_TasoWheelParts)
#include "tst_tasowheelparts.moc"
