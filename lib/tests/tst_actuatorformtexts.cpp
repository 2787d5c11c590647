// The vocabulary texts entry by entry, as the forms must show them: every list the actuator
// forms use, written out here in full so that a changed or lost character (a blank too) in
// the library's tables shows up; and their translation in a form's own context.
#include <jorvvocabulary/actuatorformtexts.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QTranslator>
#include <QtTest/QtTest>

namespace {

// The position in the array is the number at the start of the text, 0 to 51, and the comparison is
// exact. Numbers without a system still need their line, because leaving one out would shift the
// entries behind it. An entry must not contain a semicolon, since that is what separates the
// entries in the library's list.
const char *const SystemTypes[] = {
    "0: Unknown actuator system", "1: legacy Voith ModuleJet SHV46 actuator with 8 zones/rack",
    "2: legacy Voith SteamBox SHV46 actuator with 8 zones/rack",
    "3: Voith ModuleJet LVM47 actuator, all integrated",
    "4: Voith SteamBox LVM47 actuator, all integrated",
    "5: Voith SA-20 dilution ball valve actuator interfacing to other vendors",
    "6: Voith ModuleJet LVM-6 dilution actuator with ACB-6 controller boxes",
    "7: slice lip actuator (for coaters) with LVDT measurement",
    "8: slice lip actuator (old style, big black cube)",
    "9: slice lip actuator (for coaters) with LVDT measurement",
    "10: VAM ModulePro rack electronics air-water spray profiler",
    "11: VAM ModuleTherm rack electronics caliper profiler",
    "12: VAM ModuleIR rack electronics IR moisture profiler",
    "13: VAM ModuleStep rack electronics slice lip stepping motor",
    "14: VAM ModuleStep rack electronics slice lip motor / encoder",
    "15: LEW Legacy Escher Wyss dilution actuators (Wyland)",
    "16: LEW Legacy Escher Wyss slicelip actuators (Wyland)",
    "17: Voith SteamBox Interbus-S based multiplexer actuator with IP converters",
    "18: Voith SteamBox Interbus-S based runtime actuator with ARI synchron motors",
    "19: Honeywell SteamBox EPI / iLON based multiplexer actuator", "20: Unknown actuator system",
    "21: Unknown actuator system", "22: Unknown actuator system", "23: Unknown actuator system",
    "24: Unknown actuator system", "25: Unknown actuator system",
    "26: Festo CPX-FB36 based steambox multiplexed actuator with IP converters",
    "27: EtherCAT EK9000 based waterspray with PWM outputs and analog feedbacks",
    "28: EtherCAT EK9000 based solids-spray with PWM outputs and analog feedbacks",
    "29: Unknown actuator system", "30: Accuracy Automation (Brazil) dilution actuators",
    "31: Accuracy Automation (Brazil) slicelip actuators",
    "32: Accuracy Automation (Brazil) coating actuators", "33: Unknown actuator system",
    "34: Unknown actuator system", "35: Unknown actuator system",
    "36: DE (Digital Engineering Sweden) dilution actuators",
    "37: DE (Digital Engineering Sweden) slicelip actuators", "38: Unknown actuator system",
    "39: Unknown actuator system", "40: Valmet/Metso IQ SteamPro steambox actuators",
    "41: Valmet/Metso IQ DilutionPro headbox actuators",
    "42: Valmet/Metso IQ SliceLipPro headbox actuators",
    "43: Valmet/Metso IQ InductionPro caliper actuators",
    "44: Valmet/Metso IQ CoatingPro coating actuators", "45: Unknown actuator system",
    "46: Unknown actuator system", "47: Unknown actuator system", "48: Unknown actuator system",
    "49: Unknown actuator system", "50: TasoWheel Modbus/RTU based dilution actuators",
    "51: TasoWheel Modbus/RTU based slicelip actuators",
};

// 111 entries, codes 0 to 110. The spellings are compared as they stand, entry 92 for example, so
// a change here has to go together with the same change in the library's table.
const char *const Commands[] = {
    "0: InvalidCommand", "1: GoToPosition", "2: ReadCardStatus", "3: WriteLaggingMax",
    "4: ReadLaggingMax", "5: WriteEncoderMode", "6: ReadEncoderMode", "7: CalibrateActuator",
    "8: ReadConsistency", "9: ResetConsistency", "10: ReadActuatorPosition",
    "11: WriteActuatorSpeed", "12: ReadActuatorSpeed", "13: WriteActuatorPosition",
    "14: GoRelativePlus", "15: GoRelativeMinus", "16: StopPositioning", "17: SetCalibrationOffset",
    "18: CountAllActuators", "19: RequestActuatorErrors", "20: ActuatorConfiguration",
    "21: DownLoadFirmware", "22: RequestMotorsRunning", "23: SetNumberOfBytes",
    "24: QueryActuatorsPresent", "25: GoRelative", "26: ReadActuatorStatus",
    "27: ResetActuatorStatus", "28: ReadActuatorVoltage", "29: ReadActuatorTemperature",
    "30: MeasureMotorCurrents", "31: ReadMotorCurrents", "32: WriteMotorCurrent",
    "33: ReadVersionInfo", "34: SetActuatorTimeout", "35: ReadActuatorTimeout",
    "36: ResetActuatorTimeout", "37: EnableActuatorTimeout", "38: DisableActuatorTimeout",
    "39: DeactivateManualMode", "40: ActivateManualMode", "41: DeactivateBlockMode",
    "42: ActivateBlockMode", "43: ResetActuatorIdToZero", "44: ActivateEPROMProgram",
    "45: ActivateRAMProgram", "46: DisableWritingEEPROM", "47: EnableWritingEEPROM",
    "48: BlockCalibrationPlus", "49: BlockCalibrationMinus", "50: CheckSRAM", "51: CheckEEPROM",
    "52: ClearEEPROM", "53: VerifyDownLoad", "54: MemoryDump", "55: ReadSerialNumber",
    "56: ReadPositionOffsHigh", "57: ReadPositionOffsLow", "58: ReadAdConverterOffset",
    "59: ReadAdConverterSlope", "60: ReadTemperatureLimit", "61: ReadActuatorNumber",
    "62: ReadPositionOffsBlock", "63: ReadProductionCode", "64: WriteSerialNumber",
    "65: WritePositionOffsHigh", "66: WritePositionOffsLow", "67: WriteAdConverterOffset",
    "68: WriteAdConverterSlope", "69: WriteTemperatureLimit", "70: WriteActuatorNumber",
    "71: WritePositionOffsBlock", "72: ReadLvdtPosition", "73: ReadLvdtOffset", "74: ReadLvdtSlope",
    "75: ReadLvdtSetup", "76: WriteLvdtOffset", "77: WriteLvdtSlope", "78: WriteLvdtSetup",
    "79: SetBallValveModeMinus 0..-90", "80: SetBallValveModePlus 0..90", "81: SetBallValveFree",
    "82: ReadBallValveInfo", "83: ReadMasterConfiguration", "84: DisableRackBroadcast",
    "85: EnableRackBroadcast", "86: ReadMasterStatus", "87: ReadMasterVersion",
    "88: ResetMasterError", "89: ReadOperationMode", "90: WriteOperationMode",
    "91: ReadCalibrationSetValues", "92: WriteCaliSetbValues", "93: ReadCurrentSenseCycles",
    "94: WriteCurrentSenseCycles", "95: ResetRackSlaves", "96: ReadSerialNbrLowWord",
    "97: ReadSerialNbrHighWord", "98: ReadCalibrationActValues", "99: InitMaxPosition",
    "100: ReadMaxPosition", "101: ReadWaveRatio", "102: WriteHeatingUpTime",
    "103: ReadHeatingUpTime", "104: WriteTriggerDelay", "105: ReadTriggerDelay",
    "106: WriteSupplyFrequency", "107: ReadSupplyFrequency", "108: WriteDataToEEPROM",
    "109: ReadMasterSerialNbrLowWord", "110: ReadMasterSerialNbrHighWord",
};

// Statuses are plain values and not bits, so there is no leading entry for "nothing set": status 0
// is the first text.
const char *const StatusSerial[] = {
    "0: REBOOTED", "1: RUNNING", "2: OK", "3: ERROR", "4: CONSISTENCY", "5: NO ENCODER",
    "6: CALIBRATING", "7: CALIBRATED", "8: MANUAL", "9: NO RESPONSE", "10: BLOCK CHECK", "11: NAK",
    "12: LOCKED", "13: FAILED", "14: OPEN CIRCUIT", "15: SHORT CIRCUIT", "16: HIGH CURRENT",
    "17: HIGH TEMPERATURE", "18: OVERRIDE", "19: INVALID COMMAND", "20: INVALID CONFIG",
    "21: SHUTDOWN", "22: POSITION DIFF", "23: E-STOP",
};

// Differs from the serial table in entry 0 only; entries 1 to 23 are the same texts and have to be
// kept equal in both.
const char *const StatusTasowheel[] = {
    "0: WATCHDOG", "1: RUNNING", "2: OK", "3: ERROR", "4: CONSISTENCY", "5: NO ENCODER",
    "6: CALIBRATING", "7: CALIBRATED", "8: MANUAL", "9: NO RESPONSE", "10: BLOCK CHECK", "11: NAK",
    "12: LOCKED", "13: FAILED", "14: OPEN CIRCUIT", "15: SHORT CIRCUIT", "16: HIGH CURRENT",
    "17: HIGH TEMPERATURE", "18: OVERRIDE", "19: INVALID COMMAND", "20: INVALID CONFIG",
    "21: SHUTDOWN", "22: POSITION DIFF", "23: E-STOP",
};

// A bit list starts with the text for a word of 0, so bit k stands at entry k + 1: bit 2, "2: OK",
// is entry 3. With 32 bits that makes 33 entries.
const char *const CardBits[] = {
    "---", "0: SYSTEM FAILURE", "1: REBOOTED", "2: OK", "3: NO ENCODER", "4: RUNNING",
    "5: CALIBRATE", "6: POS UNKNOWN", "7: POS ERROR", "8: LIMIT", "9: MANUAL", "10: POWER SUPPLY",
    "11: TEMPERATURE", "12: MANUAL CHANGE", "13: MECHANICAL BLOCK", "14: PARITY ERROR",
    "15: INVALID COMMAND", "16: FORMAT ERROR", "17: CHECKSUM ERROR", "18: TIMEOUT",
    "19: DATA ERROR", "20: COMMAND OVERRUN", "21: LIMIT SWITCH #2", "22: LIMIT SWITCH #1",
    "23: E-STOP", "24: NO SERIAL #", "25: EPROM FAULT", "26: DISABLED", "27: CURRENT SENSE",
    "28: FLEX MODE", "29: MANUAL MODE", "30: CONTINUITY ERROR", "31: NON-BLOCK",
};

// Bits 0 to 23 read as in the general table; bits 24 to 31 have texts of their own. The same word
// can therefore read differently in the two variants, for example bit 26 as "DISABLED" there and
// "SYSTEM ACTIVE" here.
const char *const CardBitsLvm6[] = {
    "---", "0: SYSTEM FAILURE", "1: REBOOTED", "2: OK", "3: NO ENCODER", "4: RUNNING",
    "5: CALIBRATE", "6: POS UNKNOWN", "7: POS ERROR", "8: LIMIT", "9: MANUAL", "10: POWER SUPPLY",
    "11: TEMPERATURE", "12: MANUAL CHANGE", "13: MECHANICAL BLOCK", "14: PARITY ERROR",
    "15: INVALID COMMAND", "16: FORMAT ERROR", "17: CHECKSUM ERROR", "18: TIMEOUT",
    "19: DATA ERROR", "20: COMMAND OVERRUN", "21: LIMIT SWITCH #2", "22: LIMIT SWITCH #1",
    "23: E-STOP", "24: SHORT CIRCUIT #", "25: OPEN CIRCUIT", "26: SYSTEM ACTIVE", "27: CRC IMAGE1",
    "28: CRC IMAGE2", "29: CRC RELOAD", "30: CRC BASE", "31: RESERVED",
};

// The entry for a word of 0 is "OK" here, where the other bit lists have "---". Twelve bits follow
// it, so the list has 13 entries.
const char *const ZoneBits[] = {
    "OK", "0: ZONE IN LOCAL", "1: ZONE FAILED", "2: POSITIONING ERROR", "3: OTHER ERROR",
    "4: UPPER ACTUATOR LIMIT", "5: LOWER ACTUATOR LIMIT", "6: UPPER CONTROL LIMIT",
    "7: LOWER CONTROL LIMIT", "8: UPPER BENDING LIMIT", "9: LOWER BENDING LIMIT",
    "10: ZONE OPEN CIRCUIT", "11: ZONE SHORT CIRCUIT",
};

const char *const TasowheelStatusBits[] = {
    "---", "0: LOCATION READY", "1: LOCATION IN AREA", "2: LOCATION ERROR",
    "3: AUTO-LOCATION ACTIVE", "4: LINEARIZATION ERROR", "5: ADC INITIAL FLAG", "6: OUT OF RANGE",
    "7: SMALL STEP AREA", "8: MEASUREMENT ERROR", "9: DRIFTING ERROR",
};

// Bit 7 is listed although its text says unused, which makes the list cover all eight bits of a
// byte behind the leading entry.
const char *const TasowheelModeBits[] = {
    "---", "0: LINEARIZATION ON", "1: LOCATION ON", "2: DIRECTION", "3: SIMPLE MODE",
    "4: AUTO-LOCATION ON", "5: IGNORE LOCATION ERROR", "6: REVERSE ADC", "7: UNUSED",
};

// Takes the array by reference so that its length N is deduced from the table; as a plain pointer
// the length would be lost and the loop could not run. Adding a line to a table thus needs no
// count to be changed here.
template <int N>
QStringList entries(const char *const (&texts)[N])
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// A catalogue that answers one context only, as a form's catalogue does.
class OneContextTranslator : public QTranslator
{
public:
    // A QTranslator with no file loaded reports itself as empty. This one has no file but does
    // have answers, so it must say otherwise to count as a catalogue with content.
    bool isEmpty() const override { return false; }
    // A null string tells Qt that this catalogue has no translation, and the lookup then ends at
    // the source text. The angle brackets make a translated entry recognisable and show its exact
    // extent, so a leading blank stays visible: " 1: READING SERIAL #" becomes "< 1: READING
    // SERIAL #>".
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "JSerialWidget") != 0)
            return QString();
        return QStringLiteral("<") + QString::fromUtf8(source) + QStringLiteral(">");
    }
};

} // namespace

// The first pair of slots checks the complete lists, one row for each list. The other two check
// the collection of source texts and the translation, which work on single entries of those same
// lists.
class tst_ActuatorFormTexts : public QObject
{
    Q_OBJECT

private slots:
    void everyEntry_data();
    void everyEntry();
    void sourceTexts();
    void translatedInTheFormsContext();
};

// Pairs a library list, still one joined string, with its table as separate entries. The row name
// is what a failure reports, so it tells which list is wrong.
void tst_ActuatorFormTexts::everyEntry_data()
{
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("system types") << jvl::ActuatorSystemTypeLabels() << entries(SystemTypes);
    QTest::newRow("commands") << jvl::ActuatorCommandLabels() << entries(Commands);
    QTest::newRow("statuses, serial form")
        << jvl::ActuatorStatusLabels(jvl::ActuatorStatusVariant::Serial) << entries(StatusSerial);
    QTest::newRow("statuses, Tasowheel form")
        << jvl::ActuatorStatusLabels(jvl::ActuatorStatusVariant::Tasowheel) << entries(StatusTasowheel);
    QTest::newRow("card status bits")
        << jvl::ActuatorCardStatusBitLabels(jvl::CardStatusVariant::General) << entries(CardBits);
    QTest::newRow("card status bits, LVM-6")
        << jvl::ActuatorCardStatusBitLabels(jvl::CardStatusVariant::Lvm6) << entries(CardBitsLvm6);
    QTest::newRow("zone status bits") << jvl::ZoneStatusBitLabels() << entries(ZoneBits);
    QTest::newRow("Tasowheel status flags") << jvl::TasowheelStatusBitLabels() << entries(TasowheelStatusBits);
    QTest::newRow("Tasowheel parameter bits") << jvl::TasowheelModeBitLabels() << entries(TasowheelModeBits);
    // The blanks before 1 and 3 belong to the texts. They are also part of the key a translation
    // is looked up by, so trimming them would lose the catalogue entry as well as fail this row.
    QTest::newRow("addressing states")
        << jvl::ActuatorInitStatusLabels()
        << QStringList{"0: READY", " 1: READING SERIAL #", "2: ADDRESSING", " 3: DOWNLOADING", "4: CONFIGURING"};
    // These two texts carry no number; only their order ties them to the values, 0 for
    // disconnected and 1 for connected.
    QTest::newRow("link states") << jvl::LinkConnectedLabels() << QStringList{"disconnected", "connected"};
}

// Goes from the narrow check to the wide one, because a failed check ends the function: first the
// entries, so that the message names the first wrong one, then the count, then the whole string.
void tst_ActuatorFormTexts::everyEntry()
{
    QFETCH(QString, labels);
    QFETCH(QStringList, expected);

    // The split keeps empty parts, so a doubled or trailing separator shows up as an extra entry
    // and is not swallowed.
    const QStringList actual = labels.split(QLatin1Char(';'));
    // Runs over the shorter list to stay in range. If entry 5 were missing in the library, entry 5
    // would fail with the text of 6. If only the last were missing, the loop would pass and the
    // size comparison below would catch it. The two texts go into the message in one arg() call,
    // so a percent sign in the first is not taken for a placeholder.
    for (int i = 0; i < qMin(actual.size(), expected.size()); ++i)
        QVERIFY2(actual.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("entry %1: '%2', expected '%3'").arg(i).arg(actual.at(i), expected.at(i))));
    QCOMPARE(actual.size(), expected.size());
    // The list text is the entries joined by ";" with nothing around the separator.
    QCOMPARE(labels, expected.join(QLatin1Char(';')));
}

// Checks the collected source texts by sample: the texts looked for below include at least one
// from each of the eleven lists in everyEntry_data(), so a list left out of the collection is
// noticed.
void tst_ActuatorFormTexts::sourceTexts()
{
    QStringList texts = jvl::ActuatorVocabularySourceTexts();
    // removeDuplicates() returns how many entries it took out, so 0 means the texts were already
    // unique. That is not a given: both status lists share entries 1 to 23, both card lists share
    // bits 0 to 23, and "---" starts several lists. It changes the list, which is why texts is a
    // copy and not const.
    QCOMPARE(texts.removeDuplicates(), 0);
    for (const char *text : {"0: Unknown actuator system", "110: ReadMasterSerialNbrHighWord", "0: REBOOTED",
                              "0: WATCHDOG", "31: NON-BLOCK", "31: RESERVED", "OK", "---", "9: DRIFTING ERROR",
                              "7: UNUSED", " 1: READING SERIAL #", "disconnected", "connected"})
        QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
    // A null QString compares equal to an empty one, so this rules out empty texts of either kind.
    QVERIFY(!texts.contains(QString()));
}

// Follows one list through three states: a context the catalogue knows, a context it does not
// know, and no catalogue at all.
void tst_ActuatorFormTexts::translatedInTheFormsContext()
{
    OneContextTranslator translator;
    // Translators are registered with the application object, so one has to exist here; the main
    // macro at the end of the file provides it.
    QCoreApplication::installTranslator(&translator);

    // Fetched with the catalogue already installed on purpose. The label function has to return
    // source texts even then; had it translated them in this context itself, the comparison below
    // would show doubled brackets.
    const QString labels = jvl::ActuatorInitStatusLabels();
    // The brackets sit around the single entries with the separators outside, which shows that the
    // list is taken apart, looked up entry by entry and joined again. A lookup of the whole string
    // would give one pair around everything.
    QCOMPARE(jvl::TranslatedLabels("JSerialWidget", labels),
             QStringLiteral("<0: READY>;< 1: READING SERIAL #>;<2: ADDRESSING>;< 3: DOWNLOADING>;<4: CONFIGURING>"));
    // Another form's context gets its own catalogue's texts; without one, the source texts.
    QCOMPARE(jvl::TranslatedLabels("TasoWheelWidget", labels), labels);
    // Empty entries stay empty and keep their place.
    QCOMPARE(jvl::TranslatedLabelEntries("JSerialWidget", QStringLiteral("a;;b")),
             (QStringList{"<a>", QString(), "<b>"}));

    // Needed for the last comparison. If a check above fails, the function returns before this
    // line, and the QTranslator destructor then takes the object off the application's list.
    QCoreApplication::removeTranslator(&translator);
    // The same call that gave bracketed texts above must now give the source texts, so a
    // translated result may not be kept from one call to the next.
    QCOMPARE(jvl::TranslatedLabels("JSerialWidget", labels), labels);
}

// Creates a QCoreApplication without a user interface, which installTranslator() depends on. The
// APPLESS variant would not be enough here.
QTEST_GUILESS_MAIN(tst_ActuatorFormTexts)
#include "tst_actuatorformtexts.moc"
