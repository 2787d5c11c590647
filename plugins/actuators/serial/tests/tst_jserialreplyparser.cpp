// The block protocol's reply parser on its own: reply frames against the values and zone
// states they leave.
#include "jserialcommon.h"
#include "jserialframe.h"
#include "jserialreplyparser.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtTest/QtTest>

#include <functional>
#include <map>

namespace {

// Common data and host of a parser, recording what the parser asks of its owner.
class Bench : public jvl::JSerialCommon, public jvl::JSerialParserHost
{
public:
    // The object passes itself as both the common data and the host. Bases are built before
    // members, so both references name finished base parts when the parser is constructed. System
    // and zone count are set afterwards, before a reply is fed in.
    Bench(int system, int zones) : parser(*this, *this)
    {
        SetSystem(system);
        SetZoneCount(zones);
    }

    // The reply of the address with the character and data, as an actuator sends it.
    bool reply(int address, unsigned char character, const QByteArray &data)
    {
        QByteArray frame(1, jvl::JSerialStx);
        // The address goes out as upper-case hex, padded to three digits for a rack system and two
        // otherwise: 2 becomes "02" on system 3, 0xF01 stays "F01" on system 10. Padding does not
        // shorten a longer address.
        frame += QByteArray::number(address, 16).toUpper().rightJustified(IsRackSystem() ? 3 : 2, '0');
        // One raw byte, so reply characters above 0x7F such as 0xFC survive unchanged.
        frame += char(character);
        frame += data;
        frame += ':';
        // The check is computed before anything is appended, so it covers the frame from STX up to
        // and including the colon. It must stay the last step, because a later change to the frame
        // would no longer match it. A value of 0xA is written as "0A".
        frame += QByteArray::number(jvl::JSerialBlockCheck(frame, jvl::JSerialCheck::Crc8), 16)
                     .toUpper()
                     .rightJustified(2, '0');
        // The result is the parser's own verdict: tests expect false where the data field is
        // refused, and true for a reply that is understood but ignored.
        return parser.ParseReply(frame);
    }

    // Requests are recorded, not carried out, as the decimal code and the hex target: code 34 to
    // address 255 is kept as "34>ff". Expected lists in the tables must use the same mixed
    // notation.
    void IssueCommand(int code, int target) override { issued << QStringLiteral("%1>%2").arg(code).arg(target, 0, 16); }
    void CheckAlarms(int zone) override { alarmChecks << zone; }
    void PublishZoneStates() override { ++published; }
    void EventLog(int at, const QString &text) const override
    {
        // Lines above level 2 are dropped, so a log text that a test looks for has to be written
        // at level 2 or lower.
        if (at <= 2)
            lines.append(text);
    }

    jvl::JSerialReplyParser parser;
    QStringList issued;
    QList<int> alarmChecks;
    int published = 0;
    // Mutable because the host interface declares EventLog const, yet the override has to append.
    mutable QStringList lines;
};

using Probe = std::function<QVariant(const Bench &, int)>;

// The values a row can name, "<name>[<index>]" or "<name>".
const std::map<QString, Probe> &probes()
{
    // Built on the first call and shared by later rows. The lambdas do not check the index, so a
    // row must name an entry the bench really holds. Heating-up time, operation mode and current
    // sense cycles are single values and ignore it.
    static const std::map<QString, Probe> kProbes = {
        {"status", [](const Bench &b, int i) { return QVariant(b.statuses[i]); }},
        {"rawPosition", [](const Bench &b, int i) { return QVariant(b.rawPositions[i]); }},
        {"temperature", [](const Bench &b, int i) { return QVariant(b.temperatures[i]); }},
        {"laggingMax", [](const Bench &b, int i) { return QVariant(b.actLaggingMax[i]); }},
        {"encoderUsed", [](const Bench &b, int i) { return QVariant(b.actEncoderUsed[i]); }},
        {"speed", [](const Bench &b, int i) { return QVariant(b.actSpeed[i]); }},
        {"voltage", [](const Bench &b, int i) { return QVariant(b.actVoltage[i]); }},
        {"current1", [](const Bench &b, int i) { return QVariant(b.actCurrentPhase1[i]); }},
        {"current2", [](const Bench &b, int i) { return QVariant(b.actCurrentPhase2[i]); }},
        {"versionROM", [](const Bench &b, int i) { return QVariant(b.actVersionROM[i]); }},
        {"versionRAM", [](const Bench &b, int i) { return QVariant(b.actVersionRAM[i]); }},
        {"serialNumber", [](const Bench &b, int i) { return QVariant(b.actSerialNumber[i]); }},
        {"positionOffsHigh", [](const Bench &b, int i) { return QVariant(b.actPositionOffsHigh[i]); }},
        {"adConverterOffset", [](const Bench &b, int i) { return QVariant(b.actADConverterOffset[i]); }},
        {"temperatureLimit", [](const Bench &b, int i) { return QVariant(b.actTemperatureLimit[i]); }},
        {"actuatorNumber", [](const Bench &b, int i) { return QVariant(b.actActuatorNumber[i]); }},
        {"lvdtSlope", [](const Bench &b, int i) { return QVariant(b.actLvdtSlope[i]); }},
        {"lvdtSetup", [](const Bench &b, int i) { return QVariant(b.actLvdtSetup[i]); }},
        {"lvdtPosition", [](const Bench &b, int i) { return QVariant(b.actLvdtPosition[i]); }},
        {"lvdtRawPosition", [](const Bench &b, int i) { return QVariant(b.actLvdtRawPosition[i]); }},
        {"masterSerialNbr", [](const Bench &b, int i) { return QVariant(b.actMasterSerialNbr[i]); }},
        {"downloadVerified", [](const Bench &b, int i) { return QVariant(b.downloadVerified[i]); }},
        {"productionCode", [](const Bench &b, int i) { return QVariant(b.actProductionCode[i]); }},
        {"rotationRange", [](const Bench &b, int i) { return QVariant(b.actRotationRange[i]); }},
        {"waveRatio", [](const Bench &b, int i) { return QVariant(b.actWaveRatio[i]); }},
        {"heatingUpTime", [](const Bench &b, int) { return QVariant(b.actHeatingUpTime); }},
        {"triggerDelay", [](const Bench &b, int i) { return QVariant(b.actTriggerDelay[i]); }},
        {"supplyFrequency", [](const Bench &b, int i) { return QVariant(b.actSupplyFrequency[i]); }},
        {"operationMode", [](const Bench &b, int) { return QVariant(b.actOperationMode); }},
        {"currentSenseCycles", [](const Bench &b, int) { return QVariant(b.actCurrentSenseCycles); }},
        {"rackType", [](const Bench &b, int i) { return QVariant(b.actMasterRackType[i]); }},
        {"masterVersion", [](const Bench &b, int i) { return QVariant(b.actMasterVersion[i]); }},
    };
    return kProbes;
}

// Splits a name such as "supplyFrequency[32]": the bracket is at 15 and the size is 19, so the
// index text is the 19 - 15 - 2 = 2 characters "32". Without a bracket the whole name is the key
// and the index is 0.
QVariant probe(const Bench &b, const QString &name)
{
    const int open = name.indexOf(QLatin1Char('['));
    const QString key = open < 0 ? name : name.left(open);
    const int index = open < 0 ? 0 : name.mid(open + 1, name.size() - open - 2).toInt();
    const auto it = probes().find(key);
    // An unknown name gives an invalid QVariant instead of a default, so that the caller can tell
    // a misspelt row from a value that is empty.
    return it == probes().end() ? QVariant() : it->second(b, index);
}

// The type of the expected value chooses the comparison, so the table decides it: write 1.0 for a
// tolerance of 1e-6, since 1 would compare as text. Text comparison lets an int field match 100u,
// but signed and unsigned forms of a value above the int range differ.
bool same(const QVariant &actual, const QVariant &expected)
{
    if (expected.userType() == QMetaType::Double)
        return qAbs(actual.toDouble() - expected.toDouble()) < 1e-6;
    return actual.toString() == expected.toString();
}

} // namespace

// Qt Test runs a slot once per row of the table filled by the slot of the same name ending in
// _data. The test bodies build their own Bench, so zone states and counters do not carry over
// between rows.
class tst_JSerialReplyParser : public QObject
{
    Q_OBJECT

private slots:
    void statusReplies_data();
    void statusReplies();
    void statusSideEffects();
    void positionReplies_data();
    void positionReplies();
    void presenceReplies_data();
    void presenceReplies();
    void masterStatusReplies_data();
    void masterStatusReplies();
    void timeoutReplies_data();
    void timeoutReplies();
    void repliesWithoutCase_data();
    void repliesWithoutCase();
    void checksStartAfresh();
    void measurementReplies_data();
    void measurementReplies();
    void thresholdsHoldSmallChanges();
};

// Data is eight hex characters; "bits" is what the parser stores after translating them. On system
// 3 bit 0x8 is inverted: 0x08 is stored as 0, and 0x00 as 0x8. The rack rows use another bit
// layout, so the same data must not be expected to give the same bits there.
void tst_JSerialReplyParser::statusReplies_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("issued");
    const QStringList none;
    QTest::newRow("encoder bit inverted: OK") << 3 << false << QByteArray("00000008") << 0x0 << 2 << none;
    QTest::newRow("no encoder") << 3 << false << QByteArray("00000000") << 0x8 << 5 << none;
    QTest::newRow("rebooted") << 3 << false << QByteArray("0000000A") << 0x2 << 0 << none;
    // 0x8A with bit 0x8 inverted is 0x82, which holds both the reboot bit 0x2 and the error bit
    // 0x80. Status 0 shows that the reboot is judged first.
    QTest::newRow("rebooted over error") << 3 << false << QByteArray("0000008A") << 0x82 << 0 << none;
    QTest::newRow("error") << 3 << false << QByteArray("00000088") << 0x80 << 3 << none;
    QTest::newRow("parity") << 3 << false << QByteArray("00004008") << 0x4000 << 10 << none;
    // 0x218 becomes 0x210, manual and running together; the manual state 8 wins over running 1.
    QTest::newRow("manual over running") << 3 << false << QByteArray("00000218") << 0x210 << 8 << none;
    QTest::newRow("calibrating") << 3 << false << QByteArray("00000028") << 0x20 << 6 << none;
    QTest::newRow("running") << 3 << false << QByteArray("00000018") << 0x10 << 1 << none;
    // The zone stays OK with this bit set, but the parser asks its host for command 27 to zone 2.
    QTest::newRow("e-stop not enabled") << 3 << false << QByteArray("00800008") << 0x800000 << 2
                                        << QStringList{"27>2"};
    // Bit 0x4000000 does not come from the actuator: the data decodes to 0, and the bit is added
    // because the zone is disabled in the common data.
    QTest::newRow("disabled") << 3 << true << QByteArray("00000008") << 0x4000000 << 2 << none;
    QTest::newRow("blanks around") << 3 << false << QByteArray("  18    ") << 0x10 << 1 << none;
    // Rack bits are moved as well as copied: 0x34 leaves 0x10 in place and adds 0x10000000. The
    // 0x20 bit alone gives 0, as the next row shows.
    QTest::newRow("rack running, flex") << 13 << false << QByteArray("00000034") << 0x10000010 << 1 << none;
    QTest::newRow("rack OK") << 13 << false << QByteArray("00000020") << 0x0 << 2 << none;
    QTest::newRow("rack checksum") << 13 << false << QByteArray("00000420") << 0x20000 << 10 << none;
    // Two stored bits result, 0x1000000 and 0x40000, yet the status stays 2: unlike the checksum
    // bit above, neither of them changes the zone status here.
    QTest::newRow("rack timeout, bit 24") << 13 << false << QByteArray("00004820") << 0x1040000 << 2 << none;
}

void tst_JSerialReplyParser::statusReplies()
{
    QFETCH(int, system);
    QFETCH(bool, disabled);
    QFETCH(QByteArray, data);
    QFETCH(int, bits);
    QFETCH(int, status);
    QFETCH(QStringList, issued);
    Bench b(system, 4);
    b.actuatorDisable[1] = disabled;
    // Cleared first so that a restart of the configuration, which sets the step to 1, can be seen.
    b.configurationStep = 0;
    QVERIFY(b.reply(2, 's', data));
    QCOMPARE(b.replyActuator, 2);
    QCOMPARE(int(b.replyCommandChar), int('s'));
    QCOMPARE(b.actStatusBits[1], bits);
    QCOMPARE(b.statuses[1], status);
    QVERIFY(b.communicating[1]);
    QCOMPARE(b.issued, issued);
    // A reboot (status 0) has two consequences, an alarm check for the zone and a configuration
    // restart. A parity or checksum error (status 10) causes the restart without the alarm check.
    QCOMPARE(b.alarmChecks, status == 0 ? QList<int>{2} : QList<int>());
    QCOMPARE(b.configurationStep, status == 0 || status == 10 ? 1 : 0);
    // Only zone 2 changed.
    QCOMPARE(b.statuses[0], 2);
}

void tst_JSerialReplyParser::statusSideEffects()
{
    // A rack zone without motor current for 50 replies reports CURRENT SENSE.
    Bench rack(13, 2);
    // The replies have to go to one bench, because the count is kept between them. Data of zero
    // lacks the 0x20 bit, and each such reply adds one to the count.
    for (int i = 0; i < 50; ++i)
        QVERIFY(rack.reply(1, 's', "00000000"));
    QCOMPARE(rack.noCurrentCount[0], 50);
    QCOMPARE(rack.actStatusBits[0], 0x8000000);
    // One reply with the 0x20 bit set is enough to take the flag away again.
    QVERIFY(rack.reply(1, 's', "00000020"));
    QCOMPARE(rack.actStatusBits[0], 0);

    Bench b(3, 2);
    // An OK zone above its temperature limit less the hysteresis is HIGH TEMPERATURE.
    b.temperatures[0] = 55.0;
    // The data decodes to no status bits, which would mean OK, so the high temperature comes from
    // the stored 55.0 alone. It must be stored before the reply, as the status is decided while
    // the reply is parsed.
    QVERIFY(b.reply(1, 's', "00000008"));
    QCOMPARE(b.statuses[0], int(jvl::ActuatorStatus::HighTemperature));
    // The end of a calibration takes the position reached as the last set-point.
    b.rawPositions[1] = 42.5;
    // This calibrating reply is needed first: the take-over happens on the change from calibrating
    // to OK, so the last set-point is still 0.0 here.
    QVERIFY(b.reply(2, 's', "00000028"));
    QCOMPARE(b.lastPositionSetpoint[1], 0.0);
    // A positioning still requested when the calibration ends is dropped, since the position
    // reached has become the set-point: the state goes from 1 to 0.
    b.positioningState[1] = 1;
    QVERIFY(b.reply(2, 's', "00000008"));
    QCOMPARE(b.lastPositionSetpoint[1], 42.5);
    QCOMPARE(b.positioningState[1], 0);
    // A requested positioning runs once the zone reports running.
    b.positioningState[1] = 1;
    QVERIFY(b.reply(2, 's', "00000018"));
    QCOMPARE(b.positioningState[1], 2);
    QVERIFY(b.lines.contains(QStringLiteral("*** positioning running for actuator #2..")));
    // A status from an address that no zone holds is ignored.
    QVERIFY(b.reply(9, 's', "00000002"));
    QCOMPARE(b.replyActuator, 9);
    QVERIFY(b.alarmChecks.isEmpty());
}

void tst_JSerialReplyParser::positionReplies_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("statusBefore");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("position");  // slope 100, offset 20; 7.0 unchanged
    QTest::addColumn<int>("status");
    // Six digits form a signed 24-bit number, and the position is number / 100 - 20. FFFFFF is -1,
    // giving -0.01 - 20 = -20.01.
    QTest::newRow("FFFFFF is -1") << QByteArray("FFFFFF  ") << 2 << true << -20.01 << 2;
    // 0x2710 is 10000, so 100 - 20 = 80.0. A valid reply also brings a zone without response (9)
    // back to OK, as it does from 10 and 11 in the next two rows.
    QTest::newRow("10000") << QByteArray("00002710") << 9 << true << 80.0 << 2;
    // 0x800000 is -8388608, the lowest 24-bit value: -83886.08 - 20 = -83906.08.
    QTest::newRow("most negative") << QByteArray("00800000") << 10 << true << -83906.08 << 2;
    QTest::newRow("blank first") << QByteArray(" 0002710") << 11 << true << 7.0 << 2;
    // Accepted like the blank above, but no position is taken. A running zone (1) keeps its
    // status, so the recovery to OK does not apply to it.
    QTest::newRow("underscore") << QByteArray("0000_710") << 1 << true << 7.0 << 1;
    // A stray character is a data error and sets status 10, whereas the short field below is
    // refused without touching the status.
    QTest::newRow("stray character") << QByteArray("0000x710") << 2 << false << 7.0 << 10;
    QTest::newRow("short field") << QByteArray("0002710") << 2 << false << 7.0 << 2;
}

void tst_JSerialReplyParser::positionReplies()
{
    QFETCH(QByteArray, data);
    QFETCH(int, statusBefore);
    QFETCH(bool, valid);
    QFETCH(double, position);
    QFETCH(int, status);
    Bench b(3, 4);
    b.rawPositions[2] = 7.0;
    b.statuses[2] = statusBefore;
    QCOMPARE(b.reply(3, 'p', data), valid);
    QCOMPARE(b.rawPositions[2], position);
    QCOMPARE(b.statuses[2], status);
    // The log line must be there exactly when the reply is refused, hence the two negations.
    QCOMPARE(!b.lines.filter(QStringLiteral("########## received invalid data: ")).isEmpty(), !valid);
}

// The field has 63 characters with four flags in the low bits of each: '@' (0x40) is none, 0x43
// sets the first two entries, 'O' (0x4F) sets all four. That makes 63 x 4 = 252 entries.
void tst_JSerialReplyParser::presenceReplies_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("zones");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QList<int>>("present");  // entries set
    QTest::addColumn<int>("assigned");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("configurationStep");  // 0 unchanged
    const QByteArray empty(63, '@');
    QByteArray first2 = empty;
    first2[0] = 0x43;
    QTest::newRow("zones 1 and 2") << 3 << 10 << first2 << QList<int>{0, 1} << 2 << 2 << 0;
    QByteArray unassigned = empty;
    unassigned[1] = 0x42;  // address 6
    // Character 1, bit 1 is entry 1 x 4 + 1 = 5. With four zones it counts in the total but not as
    // assigned, and the mismatch restarts the configuration.
    QTest::newRow("address beyond the zones") << 3 << 4 << unassigned << QList<int>{5} << 0 << 1 << 1;
    QByteArray group = empty;
    group[0] = 0x42;  // addresses 5 to 8
    // On system 10 one bit stands for four addresses, so bit 1 sets entries 4 to 7. System 13
    // below uses one bit per address.
    QTest::newRow("grouped bit") << 10 << 8 << group << QList<int>{4, 5, 6, 7} << 4 << 4 << 0;
    // The field carries 252 bits: entries beyond it are never read and count as absent.
    QList<int> carried;
    for (int i = 0; i < 252; ++i)
        carried << i;
    QTest::newRow("rack field bound") << 13 << 300 << QByteArray(63, 'O') << carried << 252 << 252 << 0;
}

void tst_JSerialReplyParser::presenceReplies()
{
    QFETCH(int, system);
    QFETCH(int, zones);
    QFETCH(QByteArray, field);
    QFETCH(QList<int>, present);
    QFETCH(int, assigned);
    QFETCH(int, total);
    QFETCH(int, configurationStep);
    Bench b(system, zones);
    b.configurationStep = 0;
    // In the 300-zone row this is entry 299, past the 252 that the field carries, so it shows that
    // entries outside the field are cleared too.
    b.present[zones - 1] = true;  // cleared by every presence reply
    QVERIFY(b.reply(1, '#', field));
    QList<int> set;
    // The scan runs over the whole array, not just the zones, because a present address may lie
    // beyond the last zone.
    for (int i = 0; i < b.present.size(); ++i)
        if (b.present[i])
            set << i;
    QCOMPARE(set, present);
    QCOMPARE(b.assignedPresentCount, assigned);
    QCOMPARE(b.totalPresentCount, total);
    QCOMPARE(b.configurationStep, configurationStep);
    QCOMPARE(b.present.size(), b.IsRackSystem() ? 500 : 252);

    QByteArray bad = field;
    // 'P' is 0x50, just outside the range '@' to 'O'. One such character refuses the whole field
    // and leaves the counts of the previous reply standing.
    bad[3] = 'P';
    QVERIFY(!b.reply(1, '#', bad));
    QCOMPARE(b.assignedPresentCount, assigned);
    QVERIFY(b.lines.last().startsWith(QStringLiteral("########## invalid polling data: %1:").arg(QString::fromLatin1(bad))));
}

// Each rack is one character whose low four bits are the master's status: 'M' (0x4D) is 13, 'H'
// (0x48) is 8 and '@' is 0. A master with 0 is not counted and does not affect the two summary
// flags.
void tst_JSerialReplyParser::masterStatusReplies_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("start");  // the first characters, then '@'
    QTest::addColumn<QList<int>>("masters");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("retracted");
    QTest::addColumn<int>("tripped");
    QTest::newRow("one answers") << 0xFFF << QByteArray("M@") << QList<int>{13, 0} << 1 << 0 << 0;
    QTest::newRow("retracted and tripped") << 0xF01 << QByteArray("MH") << QList<int>{13, 8} << 2 << 1 << 1;
    // Ignored: retracted and tripped keep their start values.
    QTest::newRow("from a zone") << 1 << QByteArray("MH") << QList<int>{0, 0} << 0 << 1 << 1;
}

void tst_JSerialReplyParser::masterStatusReplies()
{
    QFETCH(int, address);
    QFETCH(QByteArray, start);
    QFETCH(QList<int>, masters);
    QFETCH(int, count);
    QFETCH(int, retracted);
    QFETCH(int, tripped);
    Bench b(10, 64);  // two racks of 32
    QVERIFY(b.reply(address, '%', start + QByteArray(63 - start.size(), '@')));
    QCOMPARE(b.actMasterStatus.size(), 2);
    // The extra parentheses keep the braced list together: the preprocessor would otherwise split
    // the macro's arguments at its comma.
    QCOMPARE((QList<int>{b.actMasterStatus[0], b.actMasterStatus[1]}), masters);
    QCOMPARE(b.masterStatusCount, count);
    QCOMPARE(b.actSystemRetracted, retracted);
    QCOMPARE(b.actBreakerTripped, tripped);
}

void tst_JSerialReplyParser::timeoutReplies_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("flagged");  // zone whose TIMEOUT bit is set, 0 none
    QTest::addColumn<QStringList>("issued");
    QTest::addColumn<bool>("failed");
    QTest::newRow("zone 3") << QByteArray("03      ") << 3 << QStringList{"34>ff"} << true;
    QTest::newRow("beyond the zones") << QByteArray("0B      ") << 0 << QStringList{"34>ff"} << true;
    QTest::newRow("zone 0") << QByteArray("00      ") << 0 << QStringList{"34>ff"} << true;
    QTest::newRow("not set") << QByteArray("??      ") << 0 << QStringList{"36>ff"} << false;
    QTest::newRow("blank address") << QByteArray(" 3      ") << 0 << QStringList() << false;
}

void tst_JSerialReplyParser::timeoutReplies()
{
    QFETCH(QByteArray, data);
    QFETCH(int, flagged);
    QFETCH(QStringList, issued);
    QFETCH(bool, failed);
    Bench b(3, 10);
    b.linkConnected = true;
    b.communicationOk = true;
    QVERIFY(b.reply(1, 'T', data));
    QCOMPARE(b.issued, issued);
    for (int z = 1; z <= 10; ++z) {
        QCOMPARE(b.actStatusBits[z - 1], z == flagged ? 0x40000 : 0);
        // A time-out fails the whole line: all ten zones go to 9, while the TIMEOUT bit marks just
        // the zone named.
        QCOMPARE(b.statuses[z - 1], failed ? 9 : 2);
    }
    QCOMPARE(b.published, flagged ? 1 : 0);
    QCOMPARE(b.communicationOk, !failed);
    QCOMPARE(b.lines.contains(QStringLiteral("*** received timeout from actuator #%1..").arg(data.left(2).toInt(nullptr, 16))), failed);
}

void tst_JSerialReplyParser::repliesWithoutCase_data()
{
    QTest::addColumn<int>("character");
    QTest::addColumn<int>("status");
    QTest::newRow("refused") << int('A') << 9;
    QTest::newRow("acknowledged X") << int('X') << 2;
    QTest::newRow("acknowledged L") << int('L') << 2;
    QTest::newRow("lower case") << int('a') << 2;
    QTest::newRow("errors") << int('!') << 2;
}

void tst_JSerialReplyParser::repliesWithoutCase()
{
    QFETCH(int, character);
    QFETCH(int, status);
    Bench b(3, 4);
    // Set beforehand so that a refusal, which clears it, can be told from an acknowledgement,
    // which leaves it alone. The data is the same in all rows; the reply character makes the
    // difference.
    b.communicating[1] = true;
    QVERIFY(b.reply(2, uchar(character), "?       "));
    QCOMPARE(b.statuses[1], status);
    QCOMPARE(b.communicating[1], status == 2);
}

void tst_JSerialReplyParser::checksStartAfresh()
{
    Bench b(3, 4);
    // Two characters are too few for a position. Both replies must go to one bench, since the
    // point is that the flag left by this one is cleared by the next.
    QVERIFY(!b.reply(1, 'p', "xx"));
    QVERIFY(b.dataInvalid);
    // An acknowledgement runs no check: it does not inherit the refusal above.
    QVERIFY(b.reply(1, 'a', "?       "));
    QVERIFY(!b.dataInvalid);
}

// Rows on rack systems use addresses from 0xF00 for masters, 0xF01 being the second rack, and
// 0xFFF for all. Several zone characters have a master form 0x20 lower, such as 0xFC and 0xDC.
// Expected values include entries that a reply must leave alone.
void tst_JSerialReplyParser::measurementReplies_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("character");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("issued");
    const QStringList none;
    auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    row("lagging max") << 3 << 1 << int('d') << QByteArray("00000064") << "laggingMax[0]" << QVariant(1.0) << none;
    row("encoder used") << 3 << 1 << int('e') << QByteArray("00000001") << "encoderUsed[0]" << QVariant(true) << none;
    // This system reports hundreds, so 2 is 200; type 11 in the next row sends the speed itself,
    // 0xC8 = 200.
    row("speed single") << 3 << 2 << int('g') << QByteArray("00000002") << "speed[1]" << QVariant(200) << none;
    row("speed type 11") << 11 << 2 << int('g') << QByteArray("000000C8") << "speed[1]" << QVariant(200) << none;
    row("speed of a master") << 10 << 0xF00 << int('G') << QByteArray("00000002") << "speed[3]" << QVariant(200) << none;
    row("voltage single") << 3 << 1 << int('u') << QByteArray("3E80000 ") << "voltage[0]" << QVariant(32.1) << none;
    row("voltage unread") << 3 << 1 << int('u') << QByteArray("3E800   ") << "voltage[0]" << QVariant(0.0) << none;
    row("voltage rack") << 13 << 1 << int('u') << QByteArray("005DC0  ") << "voltage[0]" << QVariant(24.0) << none;
    row("temperature single") << 3 << 1 << int('z') << QByteArray("19000000") << "temperature[0]" << QVariant(48.1) << none;
    row("temperature rack") << 13 << 1 << int('z') << QByteArray("000190  ") << "temperature[0]" << QVariant(40.0) << none;
    // One reply carries both currents, three hex digits each: 0x134 is 308 for 1.0 and 0x268 is
    // 616 for 2.0. The halves are judged separately: in the rows below 0x7D0 is over the limit and
    // dropped while its neighbour is kept.
    row("current 1") << 3 << 1 << int('j') << QByteArray("134268  ") << "current1[0]" << QVariant(1.0) << none;
    row("current 2") << 3 << 1 << int('j') << QByteArray("134268  ") << "current2[0]" << QVariant(2.0) << none;
    row("current above 5 A") << 3 << 1 << int('j') << QByteArray("7D0134  ") << "current1[0]" << QVariant(0.0) << none;
    row("current beside it") << 3 << 1 << int('j') << QByteArray("7D0134  ") << "current2[0]" << QVariant(1.0) << none;
    row("current FFFFFF") << 3 << 1 << int('j') << QByteArray("FFFFFF  ") << "current1[0]" << QVariant(0.0) << none;
    row("version ROM") << 3 << 1 << int('v') << QByteArray("01230456") << "versionROM[0]" << QVariant("1.23") << none;
    row("version RAM") << 3 << 1 << int('v') << QByteArray("01230456") << "versionRAM[0]" << QVariant("4.56") << none;
    row("version rack") << 13 << 1 << int('v') << QByteArray("321     ") << "versionROM[0]" << QVariant("321.00") << none;
    row("R01 serial") << 3 << 1 << int('k') << QByteArray("R010064 ") << "serialNumber[0]" << QVariant(100u) << none;
    // The word goes into the upper half of the serial number. The cast matters because the
    // comparison is by text: the value reads as -1412628480, not as 2882338816.
    row("R11 serial high") << 3 << 1 << int('k') << QByteArray("R11ABCD ") << "serialNumber[0]" << QVariant(int(0xABCD0000u)) << none;
    // 0xFF9C is -100 as a signed 16-bit value, in hundredths: -1.0.
    row("R02 offset high") << 3 << 1 << int('k') << QByteArray("R02FF9C ") << "positionOffsHigh[0]" << QVariant(-1.0) << none;
    row("R04 signed byte") << 3 << 1 << int('k') << QByteArray("R0412FE ") << "adConverterOffset[0]" << QVariant(-2) << none;
    row("R06 temperature limit") << 3 << 1 << int('k') << QByteArray("R0600F3 ") << "temperatureLimit[0]" << QVariant(55.0) << none;
    row("R07 number") << 3 << 1 << int('k') << QByteArray("W07FFFF ") << "actuatorNumber[0]" << QVariant(-1) << none;
    row("R0A slope 0") << 3 << 1 << int('k') << QByteArray("R0A0000 ") << "lvdtSlope[0]" << QVariant(2850.0) << none;
    row("R0D setup") << 3 << 1 << int('k') << QByteArray("R0D0010 ") << "lvdtSetup[0]" << QVariant(16) << none;
    row("R13 master serial") << 10 << 0xF01 << int('k') << QByteArray("R13ABCD ") << "masterSerialNbr[1]" << QVariant(0xABCDu) << none;
    // With 64 zones there are two racks, so master 0xF02 has no entry and the second rack's number
    // stays 0.
    row("R13 beyond the racks") << 10 << 0xF02 << int('k') << QByteArray("R13ABCD ") << "masterSerialNbr[1]" << QVariant(0u) << none;
    row("download verified") << 3 << 1 << int('k') << QByteArray("L OK    ") << "downloadVerified[0]" << QVariant(true) << none;
    // The code after the 'T' is looked up in the list set by the test body. Blanks around names
    // and empty entries are tolerated, and the first of two equal codes wins, hence "NEW 1". A
    // code not listed is stored as received.
    row("production code") << 3 << 1 << int('k') << QByteArray("T240101A") << "productionCode[0]" << QVariant("NEW 1") << none;
    row("production code kept") << 3 << 2 << int('k') << QByteArray("T240102B") << "productionCode[1]" << QVariant("240102B") << none;
    row("LVDT position") << 3 << 1 << int('b') << QByteArray("1000    ") << "lvdtPosition[0]" << QVariant(43.5585274855151) << none;
    row("LVDT raw position") << 3 << 1 << int('b') << QByteArray("1000    ") << "lvdtRawPosition[0]" << QVariant(63.8976) << none;
    row("LVDT letter first") << 3 << 1 << int('b') << QByteArray("A000    ") << "lvdtRawPosition[0]" << QVariant(0.0) << none;
    row("rotation range") << 5 << 1 << int('q') << QByteArray("00B4    ") << "rotationRange[0]" << QVariant(180) << none;
    row("wave ratio") << 11 << 1 << int('o') << QByteArray("001E    ") << "waveRatio[0]" << QVariant(30.0) << none;
    // The wave ratio depends on the speed stored for the zone: zone 1 is given 200 and yields
    // 30.0, zone 2 is given none and yields -1.0.
    row("wave ratio slow") << 11 << 2 << int('o') << QByteArray("001E    ") << "waveRatio[1]" << QVariant(-1.0) << none;
    row("heating-up time") << 11 << 1 << 0xFC << QByteArray("00000014") << "heatingUpTime" << QVariant(20) << none;
    row("heating-up time master") << 11 << 0xF00 << 0xDC << QByteArray("0000000A") << "heatingUpTime" << QVariant(10) << none;
    row("trigger delay") << 11 << 1 << 0xE4 << QByteArray("00000002") << "triggerDelay[0]" << QVariant(2) << none;
    row("trigger delay other type") << 10 << 1 << 0xE4 << QByteArray("00000002") << "triggerDelay[0]" << QVariant(0) << none;
    row("trigger delay master") << 11 << 0xFFF << 0xC4 << QByteArray("00000001") << "triggerDelay[0]" << QVariant(1) << none;
    // A broadcast reply of 1 is compared with each zone's set value. Zone 1 is set to 0 and takes
    // the 1; zone 5 is already set to 1 and is left as it was.
    row("trigger delay master equal") << 11 << 0xFFF << 0xC4 << QByteArray("00000001") << "triggerDelay[4]" << QVariant(0) << none;
    row("supply period 4000") << 3 << 1 << 0xF6 << QByteArray("00000FA0") << "supplyFrequency[0]" << QVariant(50) << none;
    row("supply period 0") << 3 << 1 << 0xF6 << QByteArray("00320000") << "supplyFrequency[0]" << QVariant(50) << none;
    // Master 0xF01 covers zones 33 to 64, entries 32 to 63. The next row probes entry 31, the last
    // of the first rack, to pin the boundary.
    row("supply of rack 1") << 11 << 0xF01 << 0xD6 << QByteArray("00000FA0") << "supplyFrequency[32]" << QVariant(50) << none;
    row("supply not of rack 0") << 11 << 0xF01 << 0xD6 << QByteArray("00000FA0") << "supplyFrequency[31]" << QVariant(0) << none;
    row("operation mode") << 11 << 0xFFF << int('m') << QByteArray("N1      ") << "operationMode" << QVariant(1) << none;
    // A mode other than the one set is not stored; the parser asks for command 90 to all instead.
    // Current sense cycles work the same way with command 94.
    row("operation mode differs") << 11 << 0xFFF << int('m') << QByteArray("N2      ") << "operationMode" << QVariant(0)
                                  << QStringList{"90>fff"};
    row("current sense cycles") << 11 << 0xF00 << int('M') << QByteArray("Z00000A ") << "currentSenseCycles" << QVariant(10) << none;
    row("current sense differs") << 11 << 0xF00 << int('M') << QByteArray("Z00000B ") << "currentSenseCycles" << QVariant(0)
                                 << QStringList{"94>fff"};
    // Zone 33 belongs to the second rack, so its reply fills entry 1. Both characters after the
    // 'T' are kept, the blank included.
    row("rack type of a zone") << 10 << 33 << int('m') << QByteArray("TP      ") << "rackType[1]" << QVariant("P ") << none;
    row("rack type of another") << 10 << 33 << int('m') << QByteArray("TP      ") << "rackType[0]" << QVariant(QString()) << none;
    // The version digits are read as hex here, 0x432 = 1074, unlike the zone version "321" above,
    // which is taken as it stands.
    row("master version broadcast") << 10 << 0xFFF << int('m') << QByteArray("V432    ") << "masterVersion[0]" << QVariant("1074.00") << none;
}

void tst_JSerialReplyParser::measurementReplies()
{
    QFETCH(int, system);
    QFETCH(int, address);
    QFETCH(int, character);
    QFETCH(QByteArray, data);
    QFETCH(QString, probe);
    QFETCH(QVariant, value);
    QFETCH(QStringList, issued);
    Bench b(system, 64);
    b.setupProductionCodeList = QStringLiteral("240100X=OLD, 240101A = NEW 1 ,,240101A=NEW 2");
    b.actSpeed[0] = 200;
    b.setTriggerDelay[0] = 0;  // zone 5 holds 1 already
    QVERIFY(b.reply(address, uchar(character), data));
    // The column variable of the same name hides the helper function, so the leading :: is needed
    // to reach it.
    const QVariant actual = ::probe(b, probe);
    // Checked before the comparison: an invalid value converts to an empty string, so a misspelt
    // name in a row that expects an empty text would pass otherwise.
    QVERIFY2(actual.isValid(), qPrintable(probe));
    QVERIFY2(same(actual, value), qPrintable(QStringLiteral("%1 is %2").arg(probe, actual.toString())));
    QCOMPARE(b.issued, issued);
}

void tst_JSerialReplyParser::thresholdsHoldSmallChanges()
{
    Bench b(3, 2);
    QVERIFY(b.reply(1, 'u', "3E80000 "));  // 32.1 V
    QCOMPARE(b.actVoltage[0], 32.1);
    QVERIFY(b.reply(1, 'u', "3EA0000 "));  // 32.16 V: less than 0.3 V away
    QCOMPARE(b.actVoltage[0], 32.1);
    // The new value is compared with the stored one, not with the last reading: 32.42 is 0.32 V
    // from 32.1 but just 0.26 V from 32.16. Slow drift is thus taken over once it adds up. The
    // stored value is rounded to one decimal.
    QVERIFY(b.reply(1, 'u', "3F20000 "));  // 32.42 V
    QCOMPARE(b.actVoltage[0], 32.4);
}

QTEST_MAIN(tst_JSerialReplyParser)
#include "tst_jserialreplyparser.moc"
