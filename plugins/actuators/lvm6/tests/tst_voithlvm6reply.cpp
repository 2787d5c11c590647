// The LVM-6 reply parser on its own: each answer character into its array, negative values,
// the status word into status, alarm bits and the answer count, the box's error reports, and
// every malformed or mismatched reply dropped with a log line and nothing stored.
#include "voithlvm6reply.h"

#include <QtTest/QtTest>

using namespace jvl::voithlvm6;
using R = Lvm6ReplyParser;

namespace {

// The form in which a sent command is handed to the parser, without a box number. The 14 inner
// characters become 16 with STX and ETX.
QString Bare(const char *inner)
{
    return QChar(0x02) + QLatin1String(inner) + QChar(0x03);
}

// The form of a received entry, with the box number in front. The number is not checked, so the
// tests can also name box 0 or 3.
QString Block(int box, const char *inner)
{
    return QStringLiteral("%1>").arg(box) + Bare(inner);
}

// 16 zones on two boxes, slope 100, offset 0; zone index 2 tolerates a lag of 1.
struct Fixture
{
    // Reset gives the zone arrays fresh values, so the lag limit has to be set after it. The slope
    // of 100 is the default of the common record.
    Fixture()
    {
        common.nbrBoxes = 2;
        common.SetNbrZones(16);
        zones.Reset(16, 2);
        zones.laggingMax[2] = 1.0;
    }
    // Lets a table row name the value it wants to see, for a zone index counted from 0. An unknown
    // name gives an invalid QVariant, so a misspelt row does not match a stored value.
    QVariant field(const QString &name, int z) const
    {
        if (name == "position") return common.feedback[z];
        if (name == "raw") return common.rawPositions[z];
        if (name == "offsLow") return zones.positionOffsLow[z];
        if (name == "offsHigh") return zones.positionOffsHigh[z];
        // The alarm of a zone sits one place further on than in the other arrays: zone index 2 is
        // read at 3.
        if (name == "alarm") return common.alarmData[z + 1];
        if (name == "status") return common.statuses[z];
        // The conversions here and for the flags give the variant the type that the table uses,
        // such as 8u, so that the comparison is one of values.
        if (name == "statusBits") return uint(zones.statusBits[z]);
        if (name == "encoder") return bool(zones.encoderUsed[z]);
        // One count for the whole system, so the zone index plays no part.
        if (name == "answers") return common.runningStatusReplies;
        if (name == "serial") return zones.serialNumber[z];
        if (name == "phases") return QStringLiteral("%1/%2").arg(zones.currentPhase1[z]).arg(zones.currentPhase2[z]);
        if (name == "rom") return zones.versionRom[z];
        if (name == "ram") return zones.versionRam[z];
        if (name == "speed") return zones.actSpeed[z];
        if (name == "voltage") return zones.voltage[z];
        if (name == "temperature") return common.temperatures[z];
        if (name == "tempLimit") return zones.actTemperatureLimit[z];
        if (name == "motorCurrent") return zones.motorCurrent[z];
        if (name == "rebooted") return bool(zones.rebootSeen[z]);
        return QVariant();
    }
    // The parser is declared last because it is built from the members above it. It has to store
    // into these objects, as field() reads them after the call.
    VoithLVM6Common common;
    Lvm6ZoneArrays zones;
    QStringList log;
    // Keeps the text alone and drops the number and the first string. The lambda holds this, so a
    // Fixture must not be copied.
    Lvm6ReplyParser parser{common, zones, [this](int, const QString &, const QString &text) { log << text; }};
};

} // namespace

// QtTest runs the two tests once per row of their tables. A row gets a fresh Fixture, so nothing
// stored by one reply can satisfy the next.
class tst_VoithLVM6Reply : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void malformedDropped_data();
    void malformedDropped();
};

// A row holds one request, one reply and a single field to look at, so the same pair is repeated
// where a reply changes several fields. A field name may end in "@" and a zone index; without it,
// index 2 is read.
void tst_VoithLVM6Reply::replies_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("logged");

    // Box 1, slot 3: zone index 2.
    QTest::newRow("position") << Bare("3P000000000000") << Block(1, "3p000027100000") << int(R::Applied)
                              << "position" << QVariant(100.0) << QString();
    // 2710 in hex is 10000. It is stored as it came, while the position is divided by the slope of
    // 100.
    QTest::newRow("raw position") << Bare("3P000000000000") << Block(1, "3p000027100000") << int(R::Applied)
                                  << "raw" << QVariant(10000.0) << QString();
    // The value is read as a signed 32-bit number: FFFFFC18 is -1000, or -10.0 after the slope.
    QTest::newRow("negative position") << Bare("3P000000000000") << Block(1, "3pFFFFFC180000") << int(R::Applied)
                                       << "position" << QVariant(-10.0) << QString();
    QTest::newRow("offset low") << Bare("3P000000000008") << Block(1, "3p000013880008") << int(R::Applied)
                                << "offsLow" << QVariant(50.0) << QString();
    // The request is the same as for the low offset, so the value decides where it goes: 1388 is
    // 5000 and lands as 50.0 in the low one, 2904 is 10500 and lands as 105.0 in the high one.
    QTest::newRow("offset high") << Bare("3P000000000008") << Block(1, "3p000029040008") << int(R::Applied)
                                 << "offsHigh" << QVariant(105.0) << QString();
    QTest::newRow("offset high lags") << Bare("3P000000000008") << Block(1, "3p000029040008") << int(R::Applied)
                                      << "alarm" << QVariant(1) << QString();
    // 2742 is 10050, or 100.5, which stays within the lag of 1 allowed for this zone; the 105.0 of
    // the row before does not and sets alarm bit 1.
    QTest::newRow("offset high in range") << Bare("3P000000000008") << Block(1, "3p000027420008")
                                          << int(R::Applied) << "alarm" << QVariant(0) << QString();
    QTest::newRow("status ok") << Bare("3S000000000000") << Block(1, "3s600000080000") << int(R::Applied)
                               << "status" << QVariant(2) << QString();
    // The stored bits are not the word as received: 60000000 gives 8. The same reply gives status
    // 5 and clears the encoder flag in the rows below.
    QTest::newRow("status word") << Bare("3S000000000000") << Block(1, "3s600000000000") << int(R::Applied)
                                 << "statusBits" << QVariant(8u) << QString();
    QTest::newRow("no encoder") << Bare("3S000000000000") << Block(1, "3s600000000000") << int(R::Applied)
                                << "status" << QVariant(5) << QString();
    QTest::newRow("encoder unused") << Bare("3S000000000000") << Block(1, "3s600000000000") << int(R::Applied)
                                    << "encoder" << QVariant(false) << QString();
    QTest::newRow("encoder used") << Bare("3S000000000000") << Block(1, "3s600000080000") << int(R::Applied)
                                  << "encoder" << QVariant(true) << QString();
    QTest::newRow("answer counted") << Bare("3S000000000000") << Block(1, "3s600000080000") << int(R::Applied)
                                    << "answers" << QVariant(1) << QString();
    QTest::newRow("failed") << Bare("3S000000000000") << Block(1, "3s600000090000") << int(R::Applied)
                            << "status" << QVariant(13) << QString();
    // A failed zone has answered, but its reply is left out of the count that a good status raises
    // to 1.
    QTest::newRow("failed not counted") << Bare("3S000000000000") << Block(1, "3s600000090000")
                                        << int(R::Applied) << "answers" << QVariant(0) << QString();
    // Differs from the good status word 60000008 by the bit 0x2; the failed one differs by 0x1.
    QTest::newRow("rebooted") << Bare("3S000000000000") << Block(1, "3s6000000A0000") << int(R::Applied)
                              << "rebooted" << QVariant(true) << QString();
    QTest::newRow("short circuit") << Bare("3S000000000000") << Block(1, "3s610000080000") << int(R::Applied)
                                   << "status" << QVariant(15) << QString();
    // The top byte of the word tells the circuits apart: 61 gives alarm 0x80, 62 gives 0x100.
    QTest::newRow("short circuit alarm") << Bare("3S000000000000") << Block(1, "3s610000080000")
                                         << int(R::Applied) << "alarm" << QVariant(0x80) << QString();
    QTest::newRow("open circuit alarm") << Bare("3S000000000000") << Block(1, "3s620000080000")
                                        << int(R::Applied) << "alarm" << QVariant(0x100) << QString();
    // The word differs from a good status by the bit 0x10, and the zone goes to status 1 instead
    // of 2.
    QTest::newRow("reset status answered") << Bare("3S001000020001") << Block(1, "3s600000180001")
                                           << int(R::Applied) << "status" << QVariant(1) << QString();
    // Uses value and parameter together as twelve hex digits, written in lower-case pairs, with
    // the slot after the colon.
    QTest::newRow("serial number") << Bare("3M000000000000") << Block(1, "3m0011AABBCCDD") << int(R::Applied)
                                   << "serial" << QVariant("00-11-aa-bb-cc-dd:3") << QString();
    // The value splits into two 16-bit halves, 03E8 for 1000 and 0032 for 50, which are stored as
    // 1 and 0.
    QTest::newRow("currents") << Bare("3J000000000000") << Block(1, "3j03E800320000") << int(R::Applied)
                              << "phases" << QVariant("1/0") << QString();
    // 7B is 123 and reads as 1.23. The parameter chooses the target: 1 for the ROM version, 2 for
    // the RAM version.
    QTest::newRow("rom version") << Bare("3V000000000001") << Block(1, "3v0000007B0001") << int(R::Applied)
                                 << "rom" << QVariant("1.23") << QString();
    QTest::newRow("ram version") << Bare("3V000000000002") << Block(1, "3v000001C80002") << int(R::Applied)
                                 << "ram" << QVariant("4.56") << QString();
    // The scaling depends on the answer letter: 5 becomes a speed of 500, and FA, which is 250,
    // becomes 25.0 for the voltage.
    QTest::newRow("speed") << Bare("3G000000000000") << Block(1, "3g000000050000") << int(R::Applied)
                           << "speed" << QVariant(500) << QString();
    QTest::newRow("voltage") << Bare("3U000000000000") << Block(1, "3u000000FA0000") << int(R::Applied)
                             << "voltage" << QVariant(25.0) << QString();
    QTest::newRow("temperature") << Bare("3Z000000000000") << Block(1, "3z000001900000") << int(R::Applied)
                                 << "temperature" << QVariant(40.0) << QString();
    // Sign and scaling together: FFFFFF9C is -100, or -10.0 in tenths. The temperature limit below
    // comes in whole units instead.
    QTest::newRow("negative temperature") << Bare("3Z000000000000") << Block(1, "3zFFFFFF9C0000")
                                          << int(R::Applied) << "temperature" << QVariant(-10.0) << QString();
    QTest::newRow("temperature limit") << Bare("3W000000000000") << Block(1, "3w0000003C0000") << int(R::Applied)
                                       << "tempLimit" << QVariant(60.0) << QString();
    QTest::newRow("motor current") << Bare("3Y000000000000") << Block(1, "3y000002BC0000") << int(R::Applied)
                                   << "motorCurrent" << QVariant(700.0) << QString();
    // Box 2, slot 1: zone index 8.
    QTest::newRow("second box") << Bare("1P000000000000") << Block(2, "1p000013880000") << int(R::Applied)
                                << "position@8" << QVariant(50.0) << QString();
    QTest::newRow("bad command") << Bare("1P000000000000") << Block(2, "1p00000000FFFE") << int(R::ErrorReport)
                                 << "position@8" << QVariant(0.0) << "ERROR from box #2: bad command!";
    // The reply has an upper-case letter and is still taken as an error report, so the parameter
    // is looked at before the letter is matched.
    QTest::newRow("bad address") << Bare("1P000000000000") << Block(2, "1P00000000FFFF") << int(R::ErrorReport)
                                 << "position@8" << QVariant(0.0) << "ERROR from box #2: bad address!";
    QTest::newRow("no reload system") << Bare("0X0000000000AA") << Block(1, "0x00000000FFF9")
                                      << int(R::ErrorReport) << "position" << QVariant(0.0)
                                      << "ERROR from box #1: no reload system!";
    // FFFB is reported through the result alone, without a log line. The value field holds 10000,
    // yet the position stays 0.0.
    QTest::newRow("silent refusal") << Bare("3P000000000000") << Block(1, "3p00002710FFFB") << int(R::ErrorReport)
                                    << "position" << QVariant(0.0) << QString();
    // The answer to a box reset has a result of its own, AbortBox, so that the caller can tell it
    // from an ordinary reply.
    QTest::newRow("box reset") << Bare("0X0000000000AB") << Block(1, "0x0000000100AB") << int(R::AbortBox)
                               << "position" << QVariant(0.0) << "received box special reset system reply";
    // An empty entry stands for a reply that never came. It is skipped without a log line, unlike
    // a damaged one, which is dropped with one.
    QTest::newRow("time-out") << Bare("3P000000000000") << QString() << int(R::Skipped) << "position"
                              << QVariant(0.0) << QString();
    // A reply equal to the command is an echo and must not be taken for data, although it is well
    // formed.
    QTest::newRow("echo") << Bare("3A000027100000") << Block(1, "3A000027100000") << int(R::Skipped)
                          << "position" << QVariant(0.0) << QString();
}

void tst_VoithLVM6Reply::replies()
{
    QFETCH(QString, sent);
    QFETCH(QString, entry);
    QFETCH(int, result);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    QFETCH(QString, logged);

    Fixture t;
    // The received entry goes first and the sent command second; both are plain strings, so the
    // compiler would not notice a swap.
    QCOMPARE(int(t.parser.Parse(entry, sent)), result);
    const int at = field.indexOf(QLatin1Char('@'));
    const int zone = at < 0 ? 2 : field.mid(at + 1).toInt();
    // Without an "@" the index is -1, and QString::left returns the whole string for a negative
    // count, so the name needs no case of its own.
    QCOMPARE(t.field(field.left(at), zone), expected);
    // A row without a text demands silence. Otherwise there must be exactly one line, compared by
    // its beginning so that details may follow.
    if (logged.isEmpty())
        QVERIFY2(t.log.isEmpty(), qPrintable(t.log.join(QLatin1Char('|'))));
    else
        QVERIFY2(t.log.size() == 1 && t.log.first().startsWith(logged), qPrintable(t.log.join(QLatin1Char('|'))));
}

// Most rows spoil one part of the reply 1>3p000027100000, which the other test sees applied, so
// that part has to be the cause of the drop.
void tst_VoithLVM6Reply::malformedDropped_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("entry");

    const QString sent = Bare("3P000000000000");
    const QString stx(QChar(0x02));
    const QString etx(QChar(0x03));
    QTest::newRow("no box number") << sent << Bare("3p000027100000");
    QTest::newRow("box number not decimal") << sent << QStringLiteral("x>") + Bare("3p000027100000");
    QTest::newRow("box beyond the count") << sent << Block(3, "3p000027100000");
    QTest::newRow("box 0") << sent << Block(0, "3p000027100000");
    // X takes the place of STX, so the length is still right and the character itself has to be
    // checked.
    QTest::newRow("no STX") << sent << QStringLiteral("1>X3p000027100000") + etx;
    QTest::newRow("no ETX") << sent << QStringLiteral("1>") + stx + QStringLiteral("3p000027100000X");
    // Two characters short of the 14; the next row has two too many.
    QTest::newRow("short") << sent << QStringLiteral("1>") + stx + QStringLiteral("3p0000271000") + etx;
    QTest::newRow("long") << sent << QStringLiteral("1>") + stx + QStringLiteral("3p00002710000000") + etx;
    QTest::newRow("slot not a digit") << sent << Block(1, "Cp000027100000");
    // The command names slot 9 as well, so the two agree and it is the limit of eight slots per
    // box that refuses the reply.
    QTest::newRow("slot beyond the box") << Bare("9P000000000000") << Block(1, "9p000027100000");
    QTest::newRow("value not hex") << sent << Block(1, "3p0000G7100000");
    // A general number parser would accept the sign, and the field still has eight characters, so
    // the digits themselves must be checked. The blank in the next row works the same way on the
    // parameter.
    QTest::newRow("value with sign") << sent << Block(1, "3p-00027100000");
    QTest::newRow("parameter not hex") << sent << Block(1, "3p00002710 000");
    QTest::newRow("answer to another command") << sent << Block(1, "3s000027100000");
    // The letter would fit the command, but an answer has to be lower case. It is no echo either,
    // as the values differ.
    QTest::newRow("upper-case answer") << sent << Block(1, "3P000027100000");
    QTest::newRow("another slot") << sent << Block(1, "4p000027100000");
    QTest::newRow("nothing sent") << QString() << Block(1, "3p000027100000");
    // Slot 8 of box 2 would be the sixteenth zone, while the test sets up 15. Box and slot are
    // each in range, so the combined index has to be checked as well.
    QTest::newRow("zone beyond the count") << Bare("8P000000000000") << Block(2, "8p000027100000");
    // Slot 0 stands for the box itself, which has no position to report, even though command and
    // reply agree.
    QTest::newRow("zone reply from the box") << Bare("0P000000000000") << Block(1, "0p000027100000");
}

void tst_VoithLVM6Reply::malformedDropped()
{
    QFETCH(QString, sent);
    QFETCH(QString, entry);

    Fixture t;
    // The count changes after the parser was built, so the parser has to read it at the time of
    // the call.
    t.common.SetNbrZones(15);  // box 2 has 7 zones
    t.zones.Reset(15, 2);
    QCOMPARE(int(t.parser.Parse(entry, sent)), int(R::Dropped));
    // Looks at the whole range of zones, since a reply put under the wrong index would not show in
    // the zone it names.
    for (int z = 0; z < 15; ++z) {
        QCOMPARE(t.common.feedback[z], 0.0);
        QCOMPARE(t.common.rawPositions[z], 0.0);
        QCOMPARE(t.zones.statusBits[z], 0u);
    }
    // One line per dropped reply, and the size is checked first because first() needs an entry.
    QCOMPARE(t.log.size(), 1);
    QVERIFY2(t.log.first().contains(QLatin1String("dropped")), qPrintable(t.log.first()));
}

// Runs on a QCoreApplication, as the parser needs no window system.
QTEST_GUILESS_MAIN(tst_VoithLVM6Reply)
#include "tst_voithlvm6reply.moc"
