// The actuator vocabularies: the label lists exactly as the forms receive them, the command
// attributes of the block protocol and the alarm tag layout.
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtTest/QtTest>

namespace {

// What a form shows for a value (entry v) or a bit word (entry 0 or the set bits' entries).
QString shown(const QString &labels, bool bits, quint32 value)
{
    const QStringList entries = labels.split(QLatin1Char(';'));
    // value() gives a null string for a number beyond the list, so an unknown value shows as
    // nothing and does not run out of range.
    if (!bits)
        return entries.value(int(value));
    // A word of 0 has no bits for the loop below to find, so without this case it would show as
    // empty text and not as "---" or "OK".
    if (value == 0)
        return entries.value(0);
    QStringList set;
    // Two limits apply: 32 keeps the shift within the width of quint32, and bit + 1 has to be an
    // existing entry. Set bits beyond the list are left out of the text. For 0x30, bits 4 and 5
    // are set, which picks entries 5 and 6, lowest bit first.
    for (int bit = 0; bit < 32 && bit + 1 < entries.size(); ++bit)
        if (value & (1u << bit))
            set << entries.at(bit + 1);
    return set.join(QStringLiteral(" | "));
}

} // namespace

// Four slots run over rows from their _data partners; alarmDescription() has a single case and
// needs none. The bits column tells lists() and shownText() which of the two numbering schemes a
// list follows.
class tst_ActuatorVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void lists_data();
    void lists();
    void shownText_data();
    void shownText();
    void commandAttributes_data();
    void commandAttributes();
    void alarmLayout_data();
    void alarmLayout();
    void alarmDescription();
};

// Holds the numbered lists only. The addressing states, two of which start with a blank, and the
// link states, which have no numbers, would fail the prefix check in lists().
void tst_ActuatorVocabulary::lists_data()
{
    QTest::addColumn<QString>("labels");
    QTest::addColumn<bool>("bits");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    QTest::newRow("system types") << jvl::ActuatorSystemTypeLabels() << false << 52
                                  << "0: Unknown actuator system"
                                  << "51: TasoWheel Modbus/RTU based slicelip actuators";
    QTest::newRow("commands") << jvl::ActuatorCommandLabels() << false << 111 << "0: InvalidCommand"
                              << "110: ReadMasterSerialNbrHighWord";
    QTest::newRow("status, serial form")
        << jvl::ActuatorStatusLabels(jvl::ActuatorStatusVariant::Serial) << false << 24
        << "0: REBOOTED" << "23: E-STOP";
    QTest::newRow("status, Tasowheel form")
        << jvl::ActuatorStatusLabels(jvl::ActuatorStatusVariant::Tasowheel) << false << 24
        << "0: WATCHDOG" << "23: E-STOP";
    // The count includes the leading entry for a word of 0: 32 bits make 33 entries. In the same
    // way 12 zone bits make 13, and 10 and 8 bits make 11 and 9 in the rows below.
    QTest::newRow("card status bits")
        << jvl::ActuatorCardStatusBitLabels(jvl::CardStatusVariant::General) << true << 33 << "---"
        << "31: NON-BLOCK";
    QTest::newRow("card status bits, LVM-6")
        << jvl::ActuatorCardStatusBitLabels(jvl::CardStatusVariant::Lvm6) << true << 33 << "---"
        << "31: RESERVED";
    QTest::newRow("zone status bits") << jvl::ZoneStatusBitLabels() << true << 13 << "OK"
                                      << "11: ZONE SHORT CIRCUIT";
    QTest::newRow("Tasowheel status bits") << jvl::TasowheelStatusBitLabels() << true << 11 << "---"
                                           << "9: DRIFTING ERROR";
    QTest::newRow("Tasowheel mode bits") << jvl::TasowheelModeBitLabels() << true << 9 << "---"
                                         << "7: UNUSED";
}

void tst_ActuatorVocabulary::lists()
{
    QFETCH(QString, labels);
    QFETCH(bool, bits);
    QFETCH(int, count);

    const QStringList entries = labels.split(QLatin1Char(';'));
    QCOMPARE(entries.size(), count);
    // QTEST compares with the named column of the current row, so these two need no QFETCH.
    QTEST(entries.first(), "first");
    QTEST(entries.last(), "last");
    // Every entry carries its own number: value k at entry k, bit k at entry k + 1.
    const int offset = bits ? 1 : 0;
    // Starts behind the unnumbered first entry of a bit list. The prefix includes the colon and
    // the blank, so that "1: " does not accept an entry numbered 11. For a bit list, entry 3 has
    // to start with "2: ".
    for (int i = offset; i < entries.size(); ++i)
        QVERIFY2(entries.at(i).startsWith(QStringLiteral("%1: ").arg(i - offset)), qPrintable(entries.at(i)));
}

// Runs the lists through shown(), so these rows fail when a text stands at the wrong position,
// even if the list has the right length.
void tst_ActuatorVocabulary::shownText_data()
{
    QTest::addColumn<QString>("labels");
    QTest::addColumn<bool>("bits");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("expected");

    const QString card = jvl::ActuatorCardStatusBitLabels(jvl::CardStatusVariant::General);
    const QString lvm6 = jvl::ActuatorCardStatusBitLabels(jvl::CardStatusVariant::Lvm6);
    QTest::newRow("card word 0") << card << true << 0u << "---";
    // 0x04000004 is 0x04000000, bit 26, plus 0x4, bit 2. The next row uses the same word with the
    // other variant: bit 2 has to read the same and bit 26 differently.
    QTest::newRow("card bits 2 and 26") << card << true << 0x04000004u << "2: OK | 26: DISABLED";
    QTest::newRow("LVM-6 bits 2 and 26") << lvm6 << true << 0x04000004u << "2: OK | 26: SYSTEM ACTIVE";
    // The two ends of the word. Bit 31 needs entry 32, the last of 33, so this row also covers the
    // upper limit of the loop in shown().
    QTest::newRow("card bits 0 and 31") << card << true << 0x80000001u << "0: SYSTEM FAILURE | 31: NON-BLOCK";
    QTest::newRow("LVM-6 bits 24 and 25") << lvm6 << true << 0x03000000u
                                          << "24: SHORT CIRCUIT # | 25: OPEN CIRCUIT";
    QTest::newRow("zone word 0") << jvl::ZoneStatusBitLabels() << true << 0u << "OK";
    QTest::newRow("zone word 0x30") << jvl::ZoneStatusBitLabels() << true << 0x30u
                                    << "4: UPPER ACTUATOR LIMIT | 5: LOWER ACTUATOR LIMIT";
    // 0x204 is 0x200, bit 9, plus 0x4, bit 2; bit 9 is the last one this list has.
    QTest::newRow("Tasowheel status 0x204") << jvl::TasowheelStatusBitLabels() << true << 0x204u
                                            << "2: LOCATION ERROR | 9: DRIFTING ERROR";
    QTest::newRow("Tasowheel mode 0x81") << jvl::TasowheelModeBitLabels() << true << 0x81u
                                         << "0: LINEARIZATION ON | 7: UNUSED";
    QTest::newRow("status 0, serial form")
        << jvl::ActuatorStatusLabels(jvl::ActuatorStatusVariant::Serial) << false << 0u << "0: REBOOTED";
    QTest::newRow("status 0, Tasowheel form")
        << jvl::ActuatorStatusLabels(jvl::ActuatorStatusVariant::Tasowheel) << false << 0u << "0: WATCHDOG";
    QTest::newRow("status 9") << jvl::ActuatorStatusLabels(jvl::ActuatorStatusVariant::Serial) << false
                              << 9u << "9: NO RESPONSE";
    const QString systems = jvl::ActuatorSystemTypeLabels();
    QTest::newRow("system 6") << systems << false << 6u
                              << "6: Voith ModuleJet LVM-6 dilution actuator with ACB-6 controller boxes";
    // Apart from the number this text equals entry 7, so the number is the only thing that tells
    // the two entries apart.
    QTest::newRow("system 9, the same text as 7") << systems << false << 9u
                                                  << "9: slice lip actuator (for coaters) with LVDT measurement";
    QTest::newRow("system 25, unused") << systems << false << 25u << "25: Unknown actuator system";
    QTest::newRow("system 29, unused") << systems << false << 29u << "29: Unknown actuator system";
    QTest::newRow("system 50") << systems << false << 50u << "50: TasoWheel Modbus/RTU based dilution actuators";
    QTest::newRow("command 79") << jvl::ActuatorCommandLabels() << false << 79u
                                << "79: SetBallValveModeMinus 0..-90";
    QTest::newRow("command 92") << jvl::ActuatorCommandLabels() << false << 92u << "92: WriteCaliSetbValues";
}

void tst_ActuatorVocabulary::shownText()
{
    QFETCH(QString, labels);
    QFETCH(bool, bits);
    QFETCH(quint32, value);
    QTEST(shown(labels, bits, value), "expected");
}

// The character columns are int so that a failure prints a number and the codes above 127 fit
// without a sign.
void tst_ActuatorVocabulary::commandAttributes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("etx");

    QTest::newRow("0") << 0 << "InvalidCommand" << int('?') << int('?') << 0 << 0;
    QTest::newRow("1") << 1 << "GoToPosition" << int('A') << int('a') << 8 << 10;
    QTest::newRow("2, blank") << 2 << "ReadCardStatus" << int(' ') << int(' ') << 0 << 0;
    QTest::newRow("10") << 10 << "ReadActuatorPosition" << int('P') << int('p') << 8 << 0;
    // Command and reply are the same character here, while GoToPosition answers in lower case. The
    // reply is therefore a value of its own and cannot be derived from the command.
    QTest::newRow("18, same reply") << 18 << "CountAllActuators" << int('C') << int('C') << 8 << 10;
    QTest::newRow("19, wide") << 19 << "RequestActuatorErrors" << int('!') << int('!') << 63 << 0;
    QTest::newRow("21") << 21 << "DownLoadFirmware" << int('L') << int('L') << 36 << 0;
    QTest::newRow("26") << 26 << "ReadActuatorStatus" << int('S') << int('s') << 8 << 0;
    QTest::newRow("43") << 43 << "ResetActuatorIdToZero" << int('X') << int('X') << 8 << 50;
    QTest::newRow("64") << 64 << "WriteSerialNumber" << int('K') << int('k') << 8 << 60;
    QTest::newRow("86") << 86 << "ReadMasterStatus" << int('%') << int('%') << 63 << 40;
    // Command and reply are different letters, not two cases of one letter. The reply 'k' also
    // belongs to commands 64 and 110, so a reply character alone does not identify a command.
    QTest::newRow("98, M with k") << 98 << "ReadCalibrationActValues" << int('M') << int('k') << 8 << 20;
    // Written as numbers because these characters lie outside ASCII and a literal would depend on
    // the source encoding. The attributes must convert to int as unsigned values: 0xDC has to
    // arrive as 220, not as -36.
    QTest::newRow("102, U umlaut") << 102 << "WriteHeatingUpTime" << 0xDC << 0xFC << 8 << 20;
    QTest::newRow("105, A umlaut") << 105 << "ReadTriggerDelay" << 0xC4 << 0xE4 << 8 << 20;
    QTest::newRow("107, O umlaut") << 107 << "ReadSupplyFrequency" << 0xD6 << 0xF6 << 8 << 20;
    QTest::newRow("110") << 110 << "ReadMasterSerialNbrHighWord" << int('K') << int('k') << 8 << 20;
    // Codes on either side of the range get the same attributes as code 0, so a caller can read
    // the result without checking first. It also means the attributes alone do not tell an unknown
    // code from code 0.
    QTest::newRow("111 is no command") << 111 << "InvalidCommand" << int('?') << int('?') << 0 << 0;
    QTest::newRow("-1 is no command") << -1 << "InvalidCommand" << int('?') << int('?') << 0 << 0;
}

void tst_ActuatorVocabulary::commandAttributes()
{
    QFETCH(int, code);
    const jvl::ActuatorCommandAttributes &info = jvl::ActuatorCommandInfo(code);
    QTEST(QString::fromLatin1(info.name), "name");
    QTEST(int(info.command), "command");
    QTEST(int(info.reply), "reply");
    QTEST(int(info.parameterWidth), "width");
    QTEST(int(info.etxCount), "etx");
    // Code 0 counts as a command although its name is InvalidCommand; the range is 0 to 110
    // inclusive, matching the 111 labels.
    QCOMPARE(jvl::IsActuatorCommand(code), code >= 0 && code <= 110);
}

// A zone's index is its own number, while controllers follow behind the last zone: 501 + 63 = 564,
// and in the LVM-6 layout 1201 + 199 = 1400. Numbers outside their range give -1.
void tst_ActuatorVocabulary::alarmLayout_data()
{
    QTest::addColumn<bool>("lvm6");
    QTest::addColumn<bool>("zone");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("index");

    QTest::newRow("zone 1") << false << true << 1 << 1;
    QTest::newRow("zone 500") << false << true << 500 << 500;
    // Zones count from 1. Index 0 is taken by the general alarms, so zone 0 must not be mapped to
    // it.
    QTest::newRow("zone 0") << false << true << 0 << -1;
    // Unchecked, zone 501 would land on 501, which is the index of controller 0.
    QTest::newRow("zone 501") << false << true << 501 << -1;
    QTest::newRow("controller 0") << false << false << 0 << 501;
    QTest::newRow("controller 63") << false << false << 63 << 564;
    QTest::newRow("controller 64") << false << false << 64 << -1;
    // The lower limit matters as well: 501 - 1 = 500 would be the index of the last zone.
    QTest::newRow("controller -1") << false << false << -1 << -1;
    QTest::newRow("LVM-6 zone 1200") << true << true << 1200 << 1200;
    QTest::newRow("LVM-6 zone 1201") << true << true << 1201 << -1;
    QTest::newRow("LVM-6 box 0") << true << false << 0 << 1201;
    QTest::newRow("LVM-6 box 199") << true << false << 199 << 1400;
    QTest::newRow("LVM-6 box 200") << true << false << 200 << -1;
}

void tst_ActuatorVocabulary::alarmLayout()
{
    QFETCH(bool, lvm6);
    QFETCH(bool, zone);
    QFETCH(int, number);
    const jvl::AlarmDataLayout &layout = lvm6 ? jvl::Lvm6AlarmLayout : jvl::ActuatorAlarmLayout;
    // The size counts index 0 too, so 600 means indexes 0 to 599. Both layouts have room behind
    // the last controller index, 564 and 1400.
    QCOMPARE(layout.size, lvm6 ? 1801 : 600);
    QTEST(zone ? layout.zoneIndex(number) : layout.controllerIndex(number), "index");
}

// The ranges in this text repeat the numbers of the smaller layout: 1 + 500 + 64 + 35 = 600
// entries. A change to that layout has to be made in the description as well. The driver name is
// passed in and only put in front.
void tst_ActuatorVocabulary::alarmDescription()
{
    QCOMPARE(jvl::ActuatorAlarmDataDescription(QStringLiteral("Jorv Serial")),
             QStringLiteral("Jorv Serial actual data: alarm data with fixed assignments for all actuator "
                            "alarms, 0 = general alarms, 1-500 = zone alarms, 501-564 = controller alarms, "
                            "565-599 = spare alarms"));
}

// No application object is created; the checks here work on strings and tables and install no
// translator.
QTEST_APPLESS_MAIN(tst_ActuatorVocabulary)
#include "tst_actuatorvocabulary.moc"
