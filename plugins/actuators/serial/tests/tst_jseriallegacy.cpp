// The legacy line protocol on a bench: the reply lines of a Wyland bus master fed byte by byte,
// and what the protocol sends, publishes and logs in answer, as tables; then the sequencer's
// flows with scripted or echoed replies.
#include "legacybench.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtTest/QtTest>

using jvl::JSerialEvent;
using jvl::JSerialLegacy;
using jvl::LegacyReply;
using jvl::test::LegacyBench;

namespace {

QVariantList filled(int n, const QVariant &value)
{
    QVariantList values;
    for (int i = 0; i < n; ++i)
        values << value;
    return values;
}

// n values of `value`, with the given zones set otherwise.
QVariantList zones(int n, const QVariant &value, const QMap<int, QVariant> &except = {})
{
    // An `except` key must be below n, since the loop at the end writes to values[it.key()]
    // without extending the list. Thus zones(16, ok, {{3, x}}) gives sixteen entries with only
    // index 3 changed.
    QVariantList values = filled(n, value);
    for (auto it = except.begin(); it != except.end(); ++it)
        values[it.key()] = it.value();
    return values;
}

// Turns the bench's typed statuses into a QVariantList, so that one expected column can be
// compared both with the array itself and with the list published from it. A handler that changes
// a zone without publishing it, or the reverse, then fails.
QVariantList statusesOf(const LegacyBench &b)
{
    QVariantList values;
    for (int s : b.statuses)
        values << s;
    return values;
}

QVariantList disabledOf(const LegacyBench &b)
{
    QVariantList values;
    for (bool d : b.actuatorDisable)
        values << d;
    return values;
}

// Ends a reply with the CR LF pair the master uses. The text is read as a C string, so it stops at
// the first zero byte; control bytes such as \x01 pass through unchanged.
QByteArray line(const char *text)
{
    return QByteArray(text) + "\r\n";
}

// Answers every command sent with the master's reply from the script; unscripted commands get
// none. Returns the commands answered.
QByteArrayList answer(LegacyBench &b, int &next, const QHash<QByteArray, QByteArray> &script)
{
    // Feeding a reply can make the protocol append further commands to b.sent, so the loop reads
    // the size again on each pass and answers those as well. The caller keeps `next` between
    // calls, which stops a command from being answered twice.
    QByteArrayList answered;
    while (next < b.sent.size()) {
        // The command is copied, not referenced: feed() below may grow b.sent and move its
        // elements while the command is still needed for the lookup.
        const QByteArray command = b.sent.at(next++);
        answered << command;
        if (script.contains(command))
            b.feed(script.value(command));
    }
    return answered;
}

// The master's replies to the first poll's full read of 10 zones on two slaves.
const QByteArray kFullReadList = "Istpos :8FA0:8FA0:8FA0:8FA0:8FA0:8FA0:8FA0:8FA0:8FA0:8FA0\r\n";

// The keys are the exact command bytes with their closing CR; a command that differs in one
// character gets no reply and leaves the exchange waiting. The last entry answers one command with
// two lines, because a position list counts only once its checksum has followed. Ten times 0x8FA0
// is 367680, which is 0x59C40, the sum given there.
QHash<QByteArray, QByteArray> fullReadScript()
{
    return {
        {"MDM FF02 FF02\r", line("FF02 M 02")},
        {"MDM F000 F000\r", line("F000 M FD")},
        {"MD0 F000 F000\r", line("F000 0 FF")},
        {"MD1 F000 F000\r", line("F000 1 FE")},
        {"MDM C080 C081\r", line("C080 M 00 03 ")},
        {"MD0 C0F1 C0F1\r", line("C0F1 0 40")},
        {"MD1 C0F1 C0F1\r", line("C0F1 1 41")},
        {"I\r", kFullReadList + line("Checksumme Ist :00059C40")},
    };
}

} // namespace

// Qt Test runs the private slots in turn and calls a slot once for each row of the _data slot with
// the same name. The class has no members, and the tests that need a protocol build their own
// LegacyBench, so rows do not influence each other and can be run singly.
class tst_JSerialLegacy : public QObject
{
    Q_OBJECT

private slots:
    void replyKinds_data();
    void replyKinds();
    void lineFraming_data();
    void lineFraming();
    void partialLineBounded();
    void positionCodes_data();
    void positionCodes();
    void replyHandlers_data();
    void replyHandlers();
    void positionListVerifiedByChecksum_data();
    void positionListVerifiedByChecksum();
    void dumpReplies();
    void commands_data();
    void commands();
    void setpointSteps_data();
    void setpointSteps();
    void filterCommands_data();
    void filterCommands();
    void firstPollFullReadThenEveryTwelfth();
    void pollCountsOnlyWhole_data();
    void pollCountsOnlyWhole();
    void eventLoopCannotSpin();
    void stepsOnlyFromVerifiedFeedbacks();
    void stopRunsWhileAwaiting();
    void overloadRestarts_data();
    void overloadRestarts();
    void lostExchangeResets_data();
    void lostExchangeResets();
    void corruptedLineCutsLongWait();
    void connectStartsNothing();
    void calibrationRunInSimulation();
    void noiseKeepsArraysAndBuffer_data();
    void noiseKeepsArraysAndBuffer();
};

void tst_JSerialLegacy::replyKinds_data()
{
    // The type given to addColumn must be the type named in QFETCH, or the fetch fails at run
    // time. That is why enum values are cast to int in the rows here and in the other tables.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("unknown");
    // This loop and the one below rely on the order of LegacyReply: recognised kinds first, then
    // F98 and F99, then the kinds from Acknowledge up to AnyLine, the catch-all. A new kind placed
    // inside either range gets its row without a change here.
    for (int k = 0; k < int(LegacyReply::F98); ++k)
        QTest::newRow(JSerialLegacy::Keyword(LegacyReply(k))) << line(JSerialLegacy::Keyword(LegacyReply(k))) << k << false;
    // F98 and F99 have two sides: each is reported under its own kind, yet still raises the
    // unknown-line alarm. They therefore stand outside the loops, which expect no alarm.
    QTest::newRow("F98") << line("F98") << int(LegacyReply::F98) << true;
    QTest::newRow("F99") << line("F99 x") << int(LegacyReply::F99) << true;
    for (int k = int(LegacyReply::Acknowledge); k < int(LegacyReply::AnyLine); ++k)
        QTest::newRow(JSerialLegacy::Keyword(LegacyReply(k)))
            << line(QByteArray(JSerialLegacy::Keyword(LegacyReply(k))).append(" M 00").constData()) << k << false;
    // A known reply written in lower case is not matched and falls through to AnyLine, as plain
    // noise does.
    QTest::newRow("lower case") << line("checksumme ist :00000000") << int(LegacyReply::AnyLine) << true;
    QTest::newRow("hashes") << line("###") << int(LegacyReply::AnyLine) << true;
    QTest::newRow("noise") << line("Hallo") << int(LegacyReply::AnyLine) << true;
}

void tst_JSerialLegacy::replyKinds()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(bool, unknown);
    LegacyBench b(16);
    b.verbose = 1;
    b.feed(text);
    QCOMPARE(int(b.legacy.LastReplyKind()), kind);
    QCOMPARE(bool(b.alarmData[0] & jvl::LegacyAlarm::UnknownLine), unknown);
    if (unknown) {
        // The size in the log counts the CR but not the LF. "Hallo" is fed as seven bytes and
        // logged with size 6.
        QVERIFY(b.log.contains(QStringLiteral("unknown command:%1  size:%2")
                                   .arg(JSerialLegacy::Keyword(LegacyReply(kind)))
                                   .arg(text.size() - 1)));
        QVERIFY(!b.log.filter(QStringLiteral("hex:")).isEmpty());
        // The next recognised line clears the bit.
        b.feed(line("Halt"));
        QCOMPARE(b.alarmData[0] & jvl::LegacyAlarm::UnknownLine, 0);
    }
}

void tst_JSerialLegacy::lineFraming_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // A line end with nothing in front of it makes no reply, so a stray CR LF left from an earlier
    // exchange cannot complete a wait.
    QTest::newRow("stray line end") << QByteArray("\r\nO.K.\r\n") << QStringList{"O.K."};
    QTest::newRow("short noise") << QByteArray("x\r\nHalt\r\n") << QStringList{"Halt"};
    QTest::newRow("bare CR first") << QByteArray("\rMot-AUS\r\n") << QStringList{"Mot-AUS"};
    QTest::newRow("two lines") << QByteArray("Mot-EIN\r\nMot-AUS\r\n") << QStringList{"Mot-EIN", "Mot-AUS"};
    // The 5000 bytes and their line end give no reply at all, not even a shortened one. The line
    // after them is read normally, so the overflow does not cost the following reply.
    QTest::newRow("overlong line") << QByteArray(5000, 'x').append("\r\nO.K.\r\n") << QStringList{"O.K."};
}

void tst_JSerialLegacy::lineFraming()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    LegacyBench b(8);
    b.verbose = 3;
    b.feed(bytes);
    QStringList read;
    // The prefix "reply received:" is 15 characters long, so mid(15) leaves the reply as the
    // protocol read it, in the order of arrival.
    for (const QString &text : b.log.filter(QStringLiteral("reply received:")))
        read << text.mid(15);
    QCOMPARE(read, lines);
    QVERIFY(b.legacy.PendingLine().isEmpty());
}

void tst_JSerialLegacy::partialLineBounded()
{
    LegacyBench b(8);
    b.feed(QByteArray(3 * JSerialLegacy::kLineLimit, 'x'));
    QVERIFY(b.legacy.PendingLine().size() <= JSerialLegacy::kLineLimit);
    // Three times the limit arrives without a line end, yet the drop is logged once. A peer
    // sending an endless stream therefore does not fill the log with one entry for each overflow.
    QCOMPARE(b.log.filter(QStringLiteral("dropped")).size(), 1);
    // The receive time-out drops the rest and says so in the alarms.
    b.legacy.ReceiveTimeout();
    QVERIFY(b.alarmData[0] & jvl::LegacyAlarm::PartialLine);
    b.feed(line("O.K."));
    QCOMPARE(b.legacy.LastReplyKind(), LegacyReply::Acknowledge);
}

void tst_JSerialLegacy::positionCodes_data()
{
    // The code is 0x8000 plus 40 counts for each percent short of fully open. For 40 % that is 60
    // * 40 = 2400 = 0x960, hence 0x8960; 102 % lies 80 counts below 0x8000, at 0x7FB0. The code
    // therefore falls as the actuator opens.
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("closed") << 0.0 << 0x8FA0 << true;
    QTest::newRow("open") << 100.0 << 0x8000 << true;
    QTest::newRow("calibration preset") << 102.0 << 0x7FB0 << true;
    QTest::newRow("40 %") << 40.0 << 0x8960 << true;
    QTest::newRow("30.2 %") << 30.2 << 0x8AE8 << true;
    // These two rows are clamped to the 16-bit range. 1000 % would give 32768 - 36000, below zero,
    // and -1000 % would give 32768 + 44000, above 0xFFFF. The original percentage cannot be
    // recovered from a clamped code, so decoding is not compared.
    QTest::newRow("far beyond open") << 1000.0 << 0x0000 << false;
    QTest::newRow("far beyond closed") << -1000.0 << 0xFFFF << false;
}

void tst_JSerialLegacy::positionCodes()
{
    QFETCH(double, percent);
    QFETCH(int, code);
    QFETCH(bool, decodes);
    // The two constants are the offset and the factor between percent and counts: (percent - 100)
    // * -40, added to 0x8000. Coding and decoding must be given the same pair, or the round trip
    // below does not return the percentage.
    QCOMPARE(JSerialLegacy::PositionCode(percent, -100.0, -40.0), code);
    if (decodes)
        QCOMPARE(JSerialLegacy::PositionOf(code, -100.0, -40.0), percent);
}

void tst_JSerialLegacy::replyHandlers_data()
{
    using S = jvl::ActuatorStatus;
    // The expected lists hold plain ints, since they are compared with lists built from the int
    // statuses of the bench.
    const QVariant ok = int(S::Ok);
    QTest::addColumn<int>("system");
    QTest::addColumn<bool>("autoEnable");
    QTest::addColumn<QVariantList>("before");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariantList>("after");
    QTest::addColumn<QVariantList>("disabled");
    QTest::addColumn<QVariantMap>("alarms");
    const QVariantList none = filled(16, false);

    // Zone 3 is the one whose set-point differs from its feedback.
    QTest::newRow("motors on") << 15 << true << zones(16, ok) << line("Mot-EIN")
                               << zones(16, ok, {{3, int(S::Running)}}) << none << QVariantMap();
    QTest::newRow("motors off") << 15 << true << zones(16, ok, {{3, int(S::Running)}}) << line("Mot-AUS")
                                << zones(16, ok) << none << QVariantMap();
    QTest::newRow("halt") << 15 << true << zones(16, ok, {{3, int(S::Running)}}) << line("Halt") << zones(16, ok)
                          << none << QVariantMap();
    // An address in the overload line is a slave digit followed by a zone digit, with eight zones
    // to a slave: 12 is zone 1 * 8 + 2 = 10, not zone 12. Zone 10 was calibrating, so the overload
    // is its expected end stop and it becomes Calibrated without an alarm. Zone 4 keeps
    // Consistency but still gets its alarm. ZZ does not read and F0 would be zone 120, so both are
    // passed over. Alarm words lie one above the zone index.
    QTest::newRow("overload") << 15 << true
                              << zones(16, ok, {{10, int(S::Calibrating)}, {4, int(S::Consistency)}})
                              << line("? F01: Motorueberw.*01*12*04*ZZ*F0")
                              << zones(16, ok, {{1, int(S::Error)}, {10, int(S::Calibrated)}, {4, int(S::Consistency)}})
                              << none << QVariantMap{{"2", 0x02}, {"5", 0x02}};
    // System 16 differs from 15 in that an overloaded zone is also disabled, even though auto
    // enable is on.
    QTest::newRow("overload on slice lip") << 16 << true << zones(16, ok) << line("? F01: Motorueberw.*01")
                                           << zones(16, ok, {{1, int(S::Error)}})
                                           << zones(16, false, {{1, true}}) << QVariantMap{{"2", 0x02}};
    // Slave 1 carries zones 8 to 15, which fall to status 0 except zone 9, whose Consistency is
    // kept. Zones 0 to 7 were Running and become Ok. The alarm word is 501 plus the slave number,
    // here 502.
    QTest::newRow("slave defect") << 15 << true << zones(16, int(S::Running), {{9, int(S::Consistency)}})
                                  << line("? F04: Slave defekt *1")
                                  << zones(16, ok, {{8, 0}, {9, int(S::Consistency)}, {10, 0}, {11, 0}, {12, 0},
                                                    {13, 0}, {14, 0}, {15, 0}})
                                  << none << QVariantMap{{"502", 0x02}};
    // With auto enable off, a defective slave also disables its zones. One line can name several
    // slaves: *0*1 covers all sixteen zones and raises words 501 and 502.
    QTest::newRow("slave defect disables") << 15 << false << zones(16, ok) << line("? F04: Slave defekt *0*1")
                                           << zones(16, 0) << filled(16, true)
                                           << QVariantMap{{"501", 0x02}, {"502", 0x02}};
    // A refusal marks the zones Nak but does not overwrite an Error already present, so the more
    // specific fault of zone 0 stays visible.
    QTest::newRow("negative acknowledge") << 15 << true << zones(16, ok, {{0, int(S::Error)}}) << line("? F03: NAK")
                                          << zones(16, int(S::Nak), {{0, int(S::Error)}}) << none
                                          << QVariantMap{{"0", 0x0800}};
    // Lost memory and the low battery of the next row both put every zone into Consistency,
    // because the stored positions can no longer be relied on. They differ in their bit of alarm
    // word 0, and auto enable decides whether the zones are disabled as well.
    QTest::newRow("memory lost") << 15 << false << zones(16, ok)
                                 << line("? F02: Speicherverlust - Istpositionen") << zones(16, int(S::Consistency))
                                 << filled(16, true) << QVariantMap{{"0", 0x2000}};
    QTest::newRow("low battery") << 15 << true << zones(16, ok)
                                 << line("? W01: Vorsicht, Batterie geht zur Neige")
                                 << zones(16, int(S::Consistency)) << none << QVariantMap{{"0", 0x0400}};
    QTest::newRow("acknowledge") << 15 << true << zones(16, int(S::Error)) << line("O.K.") << zones(16, ok) << none
                                 << QVariantMap();
    QTest::newRow("no response answered") << 15 << true << zones(16, int(S::NoResponse)) << line("Halt")
                                          << zones(16, ok) << none << QVariantMap();
    // The characters after the colon stand for the slaves in order: "-E" leaves slave 0 alone and
    // disables zones 8 to 15 of slave 1. The statuses are not changed, and with auto enable on, as
    // in the next row, nothing is disabled.
    QTest::newRow("slave test") << 15 << false << zones(16, ok) << line("Sltest:-E") << zones(16, ok)
                                << zones(16, false, {{8, true}, {9, true}, {10, true}, {11, true}, {12, true},
                                                     {13, true}, {14, true}, {15, true}})
                                << QVariantMap();
    QTest::newRow("slave test auto enable") << 15 << true << zones(16, ok) << line("Stat. :EE") << zones(16, ok)
                                            << none << QVariantMap();
}

void tst_JSerialLegacy::replyHandlers()
{
    QFETCH(int, system);
    QFETCH(bool, autoEnable);
    QFETCH(QVariantList, before);
    QFETCH(QByteArray, text);
    QFETCH(QVariantList, after);
    QFETCH(QVariantList, disabled);
    QFETCH(QVariantMap, alarms);
    LegacyBench b(16, system);
    b.setupActuatorAutoEnable = autoEnable;
    // Zone 3 alone is given a set-point away from its feedback, so a motor start can be seen to
    // mark as Running just the zone that has somewhere to go.
    b.positionSetpoints[3] = 50.0;
    for (int z = 0; z < 16; ++z)
        b.statuses[z] = before.at(z).toInt();
    b.feed(text);
    QCOMPARE(statusesOf(b), after);
    QCOMPARE(b.published(".Act.Status"), after);
    QCOMPARE(disabledOf(b), disabled);
    QVariantMap raised;
    // The whole alarm array is searched, not just the words a row expects, so an alarm raised for
    // a wrong zone or slave also fails the row.
    for (int i = 0; i < b.alarmData.size(); ++i) {
        if (b.alarmData[i] != 0)
            raised.insert(QString::number(i), b.alarmData[i]);
    }
    QCOMPARE(raised, alarms);
}

void tst_JSerialLegacy::positionListVerifiedByChecksum_data()
{
    QTest::addColumn<bool>("simulating");
    QTest::newRow("live") << false;
    QTest::newRow("simulating") << true;
}

void tst_JSerialLegacy::positionListVerifiedByChecksum()
{
    QFETCH(bool, simulating);
    LegacyBench b(3, 15, simulating);
    b.feed(line("Istpos :7FB0:8FA0:8000"));
    // Unverified: nothing taken, nothing published.
    QCOMPARE(b.positions[0], 0.0);
    QVERIFY(b.published(".Act.Position").isEmpty());
    // A simulating protocol plays the master too: on seeing the list it sends the matching
    // checksum line itself. The sum is 0x7FB0 + 0x8FA0 + 0x8000 = 0x18F50.
    if (simulating)
        QCOMPARE(b.sent, QByteArrayList{"Checksumme Ist :00018F50\r\n"});
    else
        QVERIFY(b.sent.isEmpty());

    b.feed(line("Checksumme Ist :00018F50"));
    QCOMPARE(b.published(".Act.Position"), (QVariantList{102.0, 0.0, 100.0}));
    // The raw position is the signed distance of the code from 0x8000: 0x7FB0 gives -80, 0x8FA0
    // gives 4000 and 0x8000 gives 0.
    QCOMPARE(b.published(".Act.RawPosition"), (QVariantList{-80.0, 4000.0, 0.0}));
    // Live, the first verified list also becomes the set-points, once.
    QCOMPARE(b.published(".Set.Position"), (simulating ? QVariantList() : QVariantList{102.0, 0.0, 100.0}));

    b.feed(line("Istpos :8000:8000:8000"));
    // The true sum of three times 0x8000 is 0x18000, so this checksum rejects the list. The values
    // of the last verified list must stay in place, as a half-trusted position could start a wrong
    // move.
    b.feed(line("Checksumme Ist :00000001"));
    QVERIFY(b.log.contains(QStringLiteral("checksum failure, feedbacks:00018000, received:00000001")));
    QCOMPARE(b.published(".Act.Position"), (QVariantList{102.0, 0.0, 100.0}));

    b.feed(line("Istpos :8000:8000:8000"));
    b.feed(line("Checksumme Ist :00018000"));
    QVERIFY(b.legacy.LineTaken());
    QCOMPARE(b.published(".Act.Position"), filled(3, 100.0));
    // Zone 0 now stands at 100 %, but its set-point keeps the 102 % of the first verified list.
    // Were each list taken over, a user's set-point would be lost at the next read. In simulation
    // no list is taken over, so the set-points stay at 0.
    QCOMPARE(b.positionSetpoints[0], simulating ? 0.0 : 102.0);
    QCOMPARE(b.positionSetpoints[2], simulating ? 0.0 : 100.0);

    // A checksum whose list was lost verifies nothing, though the sum kept from the list
    // before still matches while the feedbacks stand still: no answer taken. Once alone, once
    // after a list that noise in front of it made no reply; nor does one whose list had a
    // field that does not read, though it matches the sum of the fields that did.
    b.feed(line("Checksumme Ist :00018000"));
    QVERIFY(!b.legacy.LineTaken());
    b.feed(QByteArray("\xA5\x5A") + line("Istpos :8000:8000:8000"));
    b.feed(line("Checksumme Ist :00018000"));
    QVERIFY(!b.legacy.LineTaken());
    // The field 80G0 is not hexadecimal. The other two add up to 0x10000, exactly the checksum fed
    // next, so the sum alone would let a list with a gap pass; the unread field has to spoil the
    // list by itself.
    b.feed(line("Istpos :8000:80G0:8000"));
    b.feed(line("Checksumme Ist :00010000"));
    QVERIFY(!b.legacy.LineTaken());
    QCOMPARE(b.published(".Act.Position"), filled(3, 100.0));
    b.feed(line("Istpos :8000:8000:8000"));
    b.feed(line("Checksumme Ist :00018000"));
    QVERIFY(b.legacy.LineTaken());
}

void tst_JSerialLegacy::dumpReplies()
{
    LegacyBench b(16);
    // Switch bytes are published inverted: 0xF3 from slave 1 becomes 0x0C, repeated for its zones
    // 8 to 15. The master's 0xFE below becomes 1 in the same way.
    b.feed(line("F000 1 F3"));
    const QVariantList switches = zones(16, 0, {{8, 0x0C}, {9, 0x0C}, {10, 0x0C}, {11, 0x0C}, {12, 0x0C},
                                                {13, 0x0C}, {14, 0x0C}, {15, 0x0C}});
    QCOMPARE(b.published(".Act.SlaveSwitches"), switches);
    b.feed(line("F000 M FE"));
    QCOMPARE(b.published(".Act.MasterSwitches"), QVariantList{1});
    b.feed(line("FF02 M 02"));
    QCOMPARE(b.published(".Act.NbrSlaves"), QVariantList{2});
    // Each slave has one byte in this dump, spread over its eight zones: 5 for zones 0 to 7 and 7
    // for zones 8 to 15.
    b.feed(line("C080 M 05 07 "));
    const QVariantList timeouts = zones(16, 5, {{8, 7}, {9, 7}, {10, 7}, {11, 7}, {12, 7}, {13, 7}, {14, 7}, {15, 7}});
    QCOMPARE(b.published(".Act.BusTimeouts"), timeouts);
    b.feed(line("C0F1 0 40"));
    const QVariantList temperatures = zones(16, 0.0, {{0, 51.8}, {1, 51.8}, {2, 51.8}, {3, 51.8}, {4, 51.8},
                                                      {5, 51.8}, {6, 51.8}, {7, 51.8}});
    QCOMPARE(b.published(".Act.Temperature"), temperatures);
    // Only positive samples count; a ring without any gives 0.0.
    b.feed(line("C0F1 0 00"));
    // The zero sample is left out of slave 0's average, which therefore stays at 51.8 from the
    // single sample 0x40. Slave 1 has had nothing but a zero sample and so gives 0.0.
    QCOMPARE(b.temperatures[0], 51.8);
    b.feed(line("C0F1 1 00"));
    QCOMPARE(b.temperatures[8], 0.0);

    jvl::MemoryDumpRequest dump;
    // The doubled blank is skipped without shifting the bytes, but "zz" ends the reading: the 04
    // behind it is not stored, so a damaged dump cannot put later bytes in the wrong place.
    b.legacy.ParseDumpData(QStringLiteral("C080 M 01  02 zz 04\r"), dump);
    QCOMPARE(dump.data[0], 1);
    QCOMPARE(dump.data[1], 2);
    QCOMPARE(dump.data[2], 0);
    QCOMPARE(dump.data[3], 0);
}

void tst_JSerialLegacy::commands_data()
{
    QTest::addColumn<bool>("simulating");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("clear") << false << "clear" << QByteArray("CLEAR\r");
    QTest::newRow("clear simulated") << true << "clear" << QByteArray("O.K.\r\n");
    QTest::newRow("dump") << false << "dump M ff02" << QByteArray("MDM FF02 FF02\r");
    QTest::newRow("dump simulated") << true << "dump M FF02" << QByteArray("FF02 M 01\r\n");
    QTest::newRow("master switches simulated") << true << "dump M F000" << QByteArray("F000 M FF\r\n");
    QTest::newRow("slave switches simulated") << true << "dump 0 F000" << QByteArray("F000 0 BF\r\n");
    QTest::newRow("read") << false << "read" << QByteArray("I\r");
    QTest::newRow("read simulated") << true << "read" << QByteArray("Istpos :8AF0:8FA0:8000\r\n");
    // Zone 0 wants to go from 30 % to 70 %, but a single step is limited to 10 %, so the code for
    // 40 % is sent. Zones 1 and 2 already stand at their set-points and add nothing to the
    // command.
    QTest::newRow("setpoints") << false << "setpoints" << QByteArray("P008960\r");
    QTest::newRow("setpoints simulated") << true << "setpoints" << QByteArray("Checksumme Soll:00008960\r\n");
    // The preset tells the master where zone 2 stands without moving it: 50 % is 0x8000 + 2000 =
    // 0x87D0, and I02 carries the zone number.
    QTest::newRow("preset") << false << "preset" << QByteArray("I0287D0\r");
    QTest::newRow("preset simulated") << true << "preset" << QByteArray("Checksumme Ist :000087D0\r\n");
    QTest::newRow("start") << false << "start" << QByteArray("S\r");
    QTest::newRow("start simulated") << true << "start" << QByteArray("Mot-EIN\r\n");
    QTest::newRow("stop") << false << "stop" << QByteArray("H\r");
    QTest::newRow("stop simulated") << true << "stop" << QByteArray("Halt\r\n");
}

void tst_JSerialLegacy::commands()
{
    QFETCH(bool, simulating);
    QFETCH(QString, command);
    QFETCH(QByteArray, sent);
    LegacyBench b(3, 15, simulating);
    const double feedbacks[] = {30.0, 0.0, 100.0};
    const double setpoints[] = {70.0, 0.0, 100.0};
    for (int z = 0; z < 3; ++z)
        b.positions[z] = feedbacks[z];
    b.verifyFeedbacks();
    // The set-points are filled in after verifyFeedbacks(), because a first verified list can
    // replace them on a live link.
    for (int z = 0; z < 3; ++z)
        b.positionSetpoints[z] = setpoints[z];
    b.writePositions[2] = 50.0;
    b.legacy.activeCommands[2] = int(jvl::ActuatorCommand::WriteActuatorPosition);

    const QStringList words = command.split(QLatin1Char(' '));
    bool ok = false;
    if (words[0] == QLatin1String("clear")) {
        ok = b.legacy.SendClear();
    } else if (words[0] == QLatin1String("dump")) {
        jvl::MemoryDumpRequest request;
        request.address = words[1].at(0);
        request.first = request.last = words[2];
        ok = b.legacy.SendMemoryDump(request);
    } else if (words[0] == QLatin1String("read")) {
        ok = b.legacy.SendReadFeedbacks();
    } else if (words[0] == QLatin1String("setpoints")) {
        ok = b.legacy.SendSetpoints();
        // The checksum covers just the codes sent in this step, here the single 0x8960, not the
        // set-points of the zones left out.
        QCOMPARE(b.legacy.SetpointChecksum(), 0x8960u);
        QCOMPARE(b.legacy.simulationTargets[0], 40.0);
    } else if (words[0] == QLatin1String("preset")) {
        ok = b.legacy.SendPresetFeedbacks(int(jvl::ActuatorCommand::WriteActuatorPosition));
        QCOMPARE(b.legacy.FeedbackChecksum(), 0x87D0u);
        // After a preset both the feedback and the set-point take the new value. With the old
        // set-point of 100 %, the next positioning would drive the actuator away from the position
        // just declared.
        QCOMPARE(b.positions[2], 50.0);
        QCOMPARE(b.positionSetpoints[2], 50.0);
    } else if (words[0] == QLatin1String("start")) {
        ok = b.legacy.SendStartPositioning();
    } else if (words[0] == QLatin1String("stop")) {
        ok = b.legacy.SendStopPositioning();
    }
    QVERIFY(ok);
    QCOMPARE(b.sent, QByteArrayList{sent});

    // Nothing goes out on a link that takes nothing, and the failure is logged.
    LegacyBench down(3, 15, simulating);
    down.linkUp = false;
    QVERIFY(!down.legacy.SendStartPositioning());
    QVERIFY(down.log.contains(QStringLiteral("start positioning failed..")));
}

void tst_JSerialLegacy::setpointSteps_data()
{
    using S = jvl::ActuatorStatus;
    QTest::addColumn<double>("feedback");
    QTest::addColumn<double>("setpoint");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<int>("retryLimit");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QByteArray>("sent");  // by the last call; empty: nothing
    QTest::addColumn<int>("statusAfter");
    QTest::addColumn<int>("zoneAlarm");
    QTest::addColumn<double>("setpointAfter");
    QTest::newRow("step limited") << 30.0 << 70.0 << int(S::Ok) << false << 5 << 1 << QByteArray("P008960\r")
                                  << int(S::Ok) << 0 << 70.0;
    QTest::newRow("within dead band") << 30.0 << 30.05 << int(S::Ok) << false << 5 << 1 << QByteArray()
                                      << int(S::Ok) << 0 << 30.05;
    // A correction smaller than a full step is sent in one go: 30.2 % is 69.8 * 40 = 2792 counts,
    // or 0x8AE8. As the feedback never changes, each call is a retry, and with a limit of 5 the
    // first four calls still send.
    QTest::newRow("small corrections") << 30.0 << 30.2 << int(S::Ok) << false << 5 << 4 << QByteArray("P008AE8\r")
                                       << int(S::Ok) << 0 << 30.2;
    // The fifth call reaches the limit, sends nothing and leaves the zone at PositionDiff with
    // alarm 0x10. A limit of 0, in the next row, means no limit: the ninth call still sends.
    QTest::newRow("retries spent") << 30.0 << 30.2 << int(S::Ok) << false << 5 << 5 << QByteArray()
                                   << int(S::PositionDiff) << 0x10 << 30.2;
    QTest::newRow("retries unlimited") << 30.0 << 30.2 << int(S::Ok) << false << 0 << 9 << QByteArray("P008AE8\r")
                                       << int(S::Ok) << 0 << 30.2;
    // A zone in Error is sent its own feedback, 30 % or 0x8AF0, so it holds still for this step.
    // The status returns to Ok and the set-point of 70 % is kept, which lets a later step move it.
    QTest::newRow("error zone held") << 30.0 << 70.0 << int(S::Error) << false << 5 << 1 << QByteArray("P008AF0\r")
                                     << int(S::Ok) << 0 << 70.0;
    // A disabled zone also holds at its feedback, but its set-point is pulled to 30 % as well, so
    // it does not start moving by itself when it is enabled again.
    QTest::newRow("disabled zone") << 30.0 << 70.0 << int(S::Ok) << true << 5 << 1 << QByteArray("P008AF0\r")
                                   << int(S::Ok) << 0 << 30.0;
    // During calibration the code is sent 1023 counts below the feedback's, 0x8AF0 - 0x3FF =
    // 0x86F1, which drives the zone towards open although set-point and feedback agree.
    QTest::newRow("calibrating") << 30.0 << 30.0 << int(S::Calibrating) << false << 5 << 1
                                 << QByteArray("P0086F1\r") << int(S::Calibrating) << 0 << 30.0;
}

void tst_JSerialLegacy::setpointSteps()
{
    QFETCH(double, feedback);
    QFETCH(double, setpoint);
    QFETCH(int, status);
    QFETCH(bool, disabled);
    QFETCH(int, retryLimit);
    QFETCH(int, calls);
    QFETCH(QByteArray, sent);
    QFETCH(int, statusAfter);
    QFETCH(int, zoneAlarm);
    QFETCH(double, setpointAfter);
    LegacyBench b(1);
    b.positions[0] = feedback;
    b.verifyFeedbacks();
    b.positionSetpoints[0] = setpoint;
    b.actuatorDisable[0] = disabled;
    b.setupPositionNbrRetries = retryLimit;
    b.alarmData[1] = 0x02;  // an overload of an earlier run
    b.statuses[0] = status;
    bool written = false;
    for (int i = 0; i < calls; ++i) {
        // Clearing inside the loop leaves the output of the last call alone, so the rows show what
        // happens at that retry and not the sum of the earlier ones.
        b.sent.clear();
        written = b.legacy.SendSetpoints();
    }
    QCOMPARE(written, !sent.isEmpty());
    QCOMPARE(b.sent, sent.isEmpty() ? QByteArrayList() : QByteArrayList{sent});
    QCOMPARE(b.statuses[0], statusAfter);
    QCOMPARE(b.published(".Act.Status"), QVariantList{statusAfter});
    QCOMPARE(b.positionSetpoints[0], setpointAfter);
    if (sent.isEmpty())
        QVERIFY(b.log.contains(QStringLiteral("no setpoints to be written..")));
    // An overload alarm is cleared once the zone is sent again within its retries.
    const bool movedWithinRetries = statusAfter == int(jvl::ActuatorStatus::Ok) && !b.sent.isEmpty();
    // A retry alarm replaces the earlier 0x02, leaving 0x10 alone. The 0x02 stays where the zone
    // was not sent, as in the dead band, or where it is still calibrating.
    QCOMPARE(b.alarmData[1], zoneAlarm | (movedWithinRetries || zoneAlarm ? 0 : 0x02));
}

void tst_JSerialLegacy::filterCommands_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<QVariantList>("commands");
    QTest::addColumn<int>("only");
    QTest::addColumn<int>("state");
    QTest::addColumn<QVariantList>("left");
    QTest::addColumn<QVariantList>("active");
    // The lowest zone with a command picks the command to run, and the other zones asking for the
    // same one join it. With 1, 10, 1 the zones 0 and 2 become active together, while the 10 waits
    // in the command list for a later pass.
    QTest::newRow("lowest zone first") << 15 << QVariantList{1, 10, 1} << 0 << 9 << QVariantList{0, 10, 0}
                                       << QVariantList{1, 0, 1};
    // Command 5 is removed without a state of its own. Had it stayed, the lowest zone would block
    // the valid 10 in zone 2 for good.
    QTest::newRow("unsupported cleared") << 15 << QVariantList{5, 0, 10} << 0 << 7 << QVariantList{0, 0, 0}
                                         << QVariantList{0, 0, 10};
    // The same command 7 leads to state 14 on system 15 and to state 2 on system 16, so the system
    // number takes part in choosing the flow.
    QTest::newRow("calibration dilution") << 15 << QVariantList{0, 7, 0} << 0 << 14 << QVariantList{0, 0, 0}
                                          << QVariantList{0, 7, 0};
    QTest::newRow("calibration slice lip") << 16 << QVariantList{0, 7, 0} << 0 << 2 << QVariantList{0, 0, 0}
                                           << QVariantList{0, 7, 0};
    QTest::newRow("block calibration") << 15 << QVariantList{49, 0, 0} << 0 << 14 << QVariantList{0, 0, 0}
                                       << QVariantList{49, 0, 0};
    // With a command given as `only`, others are passed over and left in place even in a lower
    // zone: the 1 in zone 0 stays and the 16 in zone 1 runs. A value of 0 sets no restriction.
    QTest::newRow("stop only") << 15 << QVariantList{1, 16, 0} << 16 << 13 << QVariantList{1, 0, 0}
                               << QVariantList{0, 16, 0};
    QTest::newRow("read status") << 15 << QVariantList{2, 9, 13} << 0 << 3 << QVariantList{0, 9, 13}
                                 << QVariantList{2, 0, 0};
    QTest::newRow("nothing") << 15 << QVariantList{0, 0, 0} << 0 << 0 << QVariantList{0, 0, 0}
                             << QVariantList{0, 0, 0};
}

void tst_JSerialLegacy::filterCommands()
{
    QFETCH(int, system);
    QFETCH(QVariantList, commands);
    QFETCH(int, only);
    QFETCH(int, state);
    QFETCH(QVariantList, left);
    QFETCH(QVariantList, active);
    LegacyBench b(3, system);
    for (int z = 0; z < 3; ++z)
        b.commands[z] = commands.at(z).toInt();
    QCOMPARE(b.legacy.FilterCommands(only), state);
    QCOMPARE(b.published(".Set.Command"), left);
    QVariantList running;
    for (int a : b.legacy.activeCommands)
        running << a;
    QCOMPARE(running, active);
    if (commands.contains(5))
        QVERIFY(b.log.contains(QStringLiteral("unsupported command requested:5")));
}

void tst_JSerialLegacy::firstPollFullReadThenEveryTwelfth()
{
    LegacyBench b(10);
    const QHash<QByteArray, QByteArray> script = fullReadScript();
    int next = 0;
    b.PostEvent(JSerialEvent::PollTriggered);
    QByteArrayList first;
    for (int round = 0; round < 20 && next < b.sent.size(); ++round)
        first << answer(b, next, script);
    QCOMPARE(first, (QByteArrayList{"MDM FF02 FF02\r", "MDM F000 F000\r", "MD0 F000 F000\r", "MD1 F000 F000\r",
                                    "MDM C080 C081\r", "MD0 C0F1 C0F1\r", "MD1 C0F1 C0F1\r", "I\r"}));
    // Eight replies completed their waits; the verified feedbacks became the set-points, so
    // nothing is to be moved and the sequencer is idle.
    QCOMPARE(b.published(".Link.HeartBeat"), QVariantList{8});
    QCOMPARE(b.legacy.State(), 0);
    QVERIFY(b.log.contains(QStringLiteral("no setpoints to be written..")));
    QCOMPARE(b.published(".Act.Temperature").value(9).toDouble(), 51.2);

    // Polls 2 to 12 ask for feedbacks alone; poll 13 begins with the slave count again, twelve
    // polls after the first full read.
    for (int poll = 2; poll <= 13; ++poll) {
        b.PostEvent(JSerialEvent::PollTriggered);
        const QByteArrayList sent = answer(b, next, script);
        QVERIFY2(!sent.isEmpty(), qPrintable(QString::number(poll)));
        QCOMPARE(sent.first(), poll == 13 ? QByteArray("MDM FF02 FF02\r") : QByteArray("I\r"));
        for (int round = 0; round < 20 && next < b.sent.size(); ++round)
            answer(b, next, script);
    }
}

// A poll counts the heartbeat once it is over, and only when every line in it was taken: one
// line not taken, awaited or not, and its intact replies count nothing, though the values
// they carried stand. The next whole poll counts again.
void tst_JSerialLegacy::pollCountsOnlyWhole_data()
{
    QTest::addColumn<QByteArray>("command");  // whose reply is replaced; none: all whole
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("beats");           // of the full read's eight awaited replies
    QTest::addColumn<bool>("listTaken");
    const QByteArray checksum = line("Checksumme Ist :00059C40");
    QByteArray separator = kFullReadList;
    // "Istpos " takes seven characters, so index 7 is the first colon, and each colon with its
    // four digits takes five more. Index 7 + 5 * 5 = 32 is the colon in front of the sixth value.
    // Inverting it damages the list while every digit remains readable.
    separator[7 + 5 * 5] = char(':' ^ 0xFF);  // as a flipped byte leaves it
    QTest::newRow("all lines whole") << QByteArray() << QByteArray() << 8 << true;
    // An extra line that is intact and recognised does no harm to the count, even though nobody
    // waited for it; the reply that was awaited still follows.
    QTest::newRow("unasked line, whole") << QByteArray("I\r") << line("Mot-AUS") + kFullReadList + checksum << 8
                                         << true;
    QTest::newRow("list separator") << QByteArray("I\r") << separator + checksum << 0 << false;
    QTest::newRow("checksum does not hold") << QByteArray("I\r") << kFullReadList + line("Checksumme Ist :00059C41")
                                            << 0 << false;
    // Slave 0 answers where slave 1 was asked. The line is well formed, so the sender has to be
    // compared with the request to notice it.
    QTest::newRow("dump from another node") << QByteArray("MD1 F000 F000\r") << line("F000 0 FE") << 0 << true;
    QTest::newRow("dump short of the bytes asked") << QByteArray("MDM C080 C081\r") << line("C080 M 00 ") << 0
                                                   << true;
    // The noise ends the wait for slave 0's temperature; its reply then meets the wait for
    // slave 1's and is not taken for it.
    QTest::newRow("noise before a reply") << QByteArray("MD0 C0F1 C0F1\r") << line("#\x7f?") + line("C0F1 0 40")
                                          << 0 << true;
}

void tst_JSerialLegacy::pollCountsOnlyWhole()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, beats);
    QFETCH(bool, listTaken);
    LegacyBench b(10);
    QHash<QByteArray, QByteArray> script = fullReadScript();
    if (!command.isEmpty())
        script[command] = reply;
    int next = 0;
    b.PostEvent(JSerialEvent::PollTriggered);
    for (int round = 0; round < 20 && next < b.sent.size(); ++round)
        answer(b, next, script);
    QCOMPARE(b.legacy.State(), 0);
    // A spoilt poll publishes no heartbeat at all, not even a zero, so a watcher sees the value
    // stand still.
    QCOMPARE(b.published(".Link.HeartBeat"), beats > 0 ? QVariantList{beats} : QVariantList());
    // What the lines taken carried stands; a list not taken is not.
    QCOMPARE(b.published(".Act.Temperature").value(9).toDouble(), 51.2);
    QCOMPARE(b.published(".Act.NbrSlaves"), QVariantList{2});
    QCOMPARE(!b.published(".Act.Position").isEmpty(), listTaken);

    // A poll whose every line was taken: one awaited reply, one count.
    b.PostEvent(JSerialEvent::PollTriggered);
    const QByteArrayList sent = answer(b, next, fullReadScript());
    QCOMPARE(sent, QByteArrayList{"I\r"});
    QCOMPARE(b.legacy.State(), 0);
    // The seven intact replies of a spoilt poll are not saved up for the next one: after 0 beats
    // this poll brings the count to 1, after 8 to 9.
    QCOMPARE(b.published(".Link.HeartBeat"), QVariantList{beats + 1});
    QVERIFY(!b.published(".Act.Position").isEmpty());
}

void tst_JSerialLegacy::eventLoopCannotSpin()
{
    LegacyBench b(4);
    b.linkUp = false;  // connected, but every write fails
    b.PostEvent(JSerialEvent::PollTriggered);
    QCOMPARE(b.legacy.State(), 0);
    // The event flag must be gone even though the write failed. If it stayed set, the event loop
    // would take up the same poll again at once and never return.
    QCOMPARE(b.EventFlags() & (1u << int(JSerialEvent::PollTriggered)), 0u);
    QVERIFY(b.log.contains(QStringLiteral("memory dump failed..")));
    b.PostEvent(JSerialEvent::PollTriggered);
    // The failed first poll still moved the countdown on, so the second one asks for feedbacks and
    // fails there instead of beginning the full read again.
    QVERIFY(b.log.contains(QStringLiteral("read feedbacks failed..")));
    QCOMPARE(b.EventFlags() & (1u << int(JSerialEvent::PollTriggered)), 0u);

    // Commands that cannot be sent are used up, each once.
    for (int z = 0; z < 4; ++z)
        b.commands[z] = z % 2 ? int(jvl::ActuatorCommand::ResetConsistency) : int(jvl::ActuatorCommand::StopPositioning);
    b.PostEvent(JSerialEvent::CommandsReceived);
    QCOMPARE(b.published(".Set.Command"), filled(4, 0));
    QCOMPARE(b.EventFlags() & (1u << int(JSerialEvent::CommandsReceived)), 0u);
    QCOMPARE(b.legacy.State(), 0);
}

void tst_JSerialLegacy::stepsOnlyFromVerifiedFeedbacks()
{
    LegacyBench b(2);
    b.positionSetpoints[0] = 50.0;
    // Nothing has been read yet.
    b.PostEvent(JSerialEvent::SetpointsReceived);
    QVERIFY(b.sent.isEmpty());
    QVERIFY(b.log.contains(QStringLiteral("*** feedbacks not verified, no setpoints written ***")));

    // A read whose checksum does not match leaves them unverified; the poll's positioning
    // does not start.
    b.PostEvent(JSerialEvent::PollTriggered);
    int next = 0;
    const QHash<QByteArray, QByteArray> script{
        {"MDM FF02 FF02\r", line("FF02 M 01")},   {"MDM F000 F000\r", line("F000 M FE")},
        {"MD0 F000 F000\r", line("F000 0 FF")},   {"MDM C080 C080\r", line("C080 M 00 ")},
        {"MD0 C0F1 C0F1\r", line("C0F1 0 40")},
        {"I\r", line("Istpos :8000:8000") + line("Checksumme Ist :00000000")}};
    QByteArrayList sent;
    for (int round = 0; round < 20 && next < b.sent.size(); ++round)
        sent << answer(b, next, script);
    QCOMPARE(sent.last(), QByteArray("I\r"));
    QVERIFY(!b.legacy.FeedbacksVerified());
    QCOMPARE(b.positions[0], 0.0);
    QCOMPARE(b.legacy.State(), 0);
}

void tst_JSerialLegacy::stopRunsWhileAwaiting()
{
    LegacyBench b(4);
    b.verifyFeedbacks();
    b.positionSetpoints[0] = 50.0;
    b.PostEvent(JSerialEvent::SetpointsReceived);
    // The set-point is 50 %, but from a feedback of 0 % the first step goes to 10 %: 90 * 40 =
    // 3600 = 0xE10, hence 0x8E10.
    QCOMPARE(b.sent, QByteArrayList{"P008E10\r"});
    QVERIFY(!b.legacy.LinkIdle());
    // Another command waits for the sequencer; a stop goes out at once.
    b.commands[1] = int(jvl::ActuatorCommand::ReadActuatorPosition);
    b.PostEvent(JSerialEvent::CommandsReceived);
    QCOMPARE(b.sent.size(), 1);
    b.commands[2] = int(jvl::ActuatorCommand::StopPositioning);
    b.PostEvent(JSerialEvent::CommandsReceived);
    QCOMPARE(b.sent.value(1), QByteArray("H\r"));
    QCOMPARE(b.legacy.State(), int(jvl::LegacyState::WaitForReply));
    // The stop must not take the waiting read command with it; that one stays in the list until
    // the sequencer is free.
    QCOMPARE(b.commands[1], int(jvl::ActuatorCommand::ReadActuatorPosition));
}

void tst_JSerialLegacy::overloadRestarts_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("starts");
    QTest::newRow("default 5") << 5 << 5;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("0 counts as 5") << 0 << 5;
}

void tst_JSerialLegacy::overloadRestarts()
{
    QFETCH(int, limit);
    QFETCH(int, starts);
    LegacyBench b(1);
    b.setupPositionNbrRetries = limit;
    b.verifyFeedbacks();
    b.positionSetpoints[0] = 50.0;
    b.PostEvent(JSerialEvent::SetpointsReceived);
    QCOMPARE(b.sent.size(), 1);
    b.feed(line(QStringLiteral("Checksumme Soll:%1").arg(b.legacy.SetpointChecksum(), 8, 16, QLatin1Char('0'))
                    .toUpper().toLatin1().constData()));
    int sentStarts = 0;
    // The bound of 10 lies above the largest expected number of starts, so a protocol that
    // restarts without end fails the count instead of hanging the test.
    for (int i = 0; i < 10 && b.sent.last() == "S\r"; ++i) {
        ++sentStarts;
        b.feed(line("Mot-EIN"));
        b.feed(line("? F01: Motorueberw.*00"));
    }
    QCOMPARE(sentStarts, starts);
    // Once the restarts are used up, the protocol reads the feedbacks to learn where the blocked
    // zone stands. State() is already 0 then, though this read has had no reply.
    QCOMPARE(b.sent.last(), QByteArray("I\r"));
    QCOMPARE(b.legacy.State(), 0);
}

void tst_JSerialLegacy::lostExchangeResets_data()
{
    QTest::addColumn<QString>("loss");
    QTest::addColumn<int>("alarm");
    QTest::newRow("response timeout") << "response" << 0;
    QTest::newRow("receive timeout") << "receive" << int(jvl::LegacyAlarm::ReceiveTimeout);
    QTest::newRow("link disconnected") << "disconnected" << 0;
    QTest::newRow("link connected") << "connected" << 0;
}

void tst_JSerialLegacy::lostExchangeResets()
{
    QFETCH(QString, loss);
    QFETCH(int, alarm);
    LegacyBench b(2);
    b.verifyFeedbacks();
    b.positionSetpoints[0] = 50.0;
    b.commands[1] = int(jvl::ActuatorCommand::ReadActuatorPosition);
    b.PostEvent(JSerialEvent::SetpointsReceived);
    // State() names the step that follows the awaited reply, so it shows StartPositioning while
    // the set-points still wait for their checksum. LinkIdle() is what tells whether a reply is
    // outstanding, which is why the test looks at both after the loss.
    QCOMPARE(b.legacy.State(), int(jvl::LegacyState::StartPositioning));
    b.feed("Checksu");  // a reply cut off
    if (loss == QLatin1String("response"))
        b.legacy.ResponseTimeout();
    else if (loss == QLatin1String("receive"))
        b.legacy.ReceiveTimeout();
    else
        b.PostEvent(loss == QLatin1String("connected") ? JSerialEvent::LinkConnected : JSerialEvent::LinkDisconnected);
    QCOMPARE(b.legacy.State(), 0);
    QVERIFY(b.legacy.LinkIdle());
    // The read command queued for zone 1 is dropped together with the exchange, so old requests do
    // not run by surprise once the link works again.
    QCOMPARE(b.published(".Set.Command"), filled(2, 0));
    QCOMPARE(b.EventFlags(), 0u);
    QCOMPARE(b.alarmData[0] & jvl::LegacyAlarm::ReceiveTimeout, alarm);
    // A late reply completes nothing, and what was cut off does not begin the next line.
    const int sent = b.sent.size();
    b.feed(line("Checksumme Soll:00000000"));
    QCOMPARE(b.sent.size(), sent);
    QCOMPARE(b.published(".Link.HeartBeat"), QVariantList());
    if (loss != QLatin1String("response")) {
        QCOMPARE(b.legacy.LastReplyKind(), LegacyReply::SetpointChecksum);
    }
}

// The motors run for up to 100 s before the master reports them off; a corrupted line in that
// time may have been that report. The wait then ends within the link time-out, with a line
// saying why, and the next poll is served again.
void tst_JSerialLegacy::corruptedLineCutsLongWait()
{
    LegacyBench b(1);
    b.verifyFeedbacks();
    b.positionSetpoints[0] = 50.0;
    b.PostEvent(JSerialEvent::SetpointsReceived);
    b.feed(line(QStringLiteral("Checksumme Soll:%1").arg(b.legacy.SetpointChecksum(), 8, 16, QLatin1Char('0'))
                    .toUpper().toLatin1().constData()));
    QCOMPARE(b.sent.last(), QByteArray("S\r"));
    b.feed(line("Mot-EIN"));
    QCOMPARE(b.legacy.State(), int(jvl::LegacyState::MotorsStopped));
    // This is the long wait in milliseconds, started by Mot-EIN; the noise below has to replace it
    // with the shorter link time-out.
    QCOMPARE(b.responseWait, 100000);
    b.feed(line("#\x7f?Mo*-A\x01S"));
    QCOMPARE(b.responseWait, b.linkTimeout);
    QVERIFY(!b.log.filter(QStringLiteral("waiting at most the link time-out, 10000 ms")).isEmpty());
    // Further noise does not stretch the wait again.
    b.responseWait = 0;
    b.feed(line("###"));
    QCOMPARE(b.responseWait, 0);
    b.legacy.ResponseTimeout();
    QVERIFY(!b.log.filter(QStringLiteral("no reply after a corrupted line within the link time-out")).isEmpty());
    QCOMPARE(b.legacy.State(), 0);
    QVERIFY(b.legacy.LinkIdle());
    const int sent = b.sent.size();
    b.PostEvent(JSerialEvent::PollTriggered);
    QCOMPARE(b.sent.size(), sent + 1);
}

void tst_JSerialLegacy::connectStartsNothing()
{
    LegacyBench b(2);
    b.PostEvent(JSerialEvent::LinkConnected);
    // A fresh connection waits for the next poll before it sends, so a link that drops and returns
    // repeatedly does not cause a burst of commands.
    QVERIFY(b.sent.isEmpty());
    b.PostEvent(JSerialEvent::PollTriggered);
    QCOMPARE(b.sent, QByteArrayList{"MDM FF02 FF02\r"});
    // The poll countdown goes on across a reconnection: the next poll reads feedbacks only.
    b.PostEvent(JSerialEvent::LinkDisconnected);
    b.PostEvent(JSerialEvent::LinkConnected);
    b.PostEvent(JSerialEvent::PollTriggered);
    QCOMPARE(b.sent.value(1), QByteArray("I\r"));
}

void tst_JSerialLegacy::calibrationRunInSimulation()
{
    using S = jvl::ActuatorStatus;
    LegacyBench b(2, 15, true);
    b.verifyFeedbacks();
    b.commands[0] = int(jvl::ActuatorCommand::CalibrateActuator);
    b.PostEvent(JSerialEvent::CommandsReceived);
    const QString end = QStringLiteral("checking calibration, positioning:0, calibrated:0");
    // In simulation the protocol writes the master's replies itself, and echo() hands them back as
    // received lines. The loop is bounded, so a calibration that gets stuck fails at the check for
    // the closing log line and does not run on.
    for (int i = 0; i < 300 && !b.log.contains(end); ++i) {
        b.echo();
        if (b.log.contains(end))
            break;
        // The wait of one poll cycle after the preset runs out by itself.
        if (b.legacy.State() == int(jvl::LegacyState::CalibrationFeedbacks) && b.responseWait == b.pollCycle)
            b.legacy.ResponseTimeout();
        else
            b.PostEvent(JSerialEvent::PollTriggered);
    }
    QVERIFY(b.log.contains(end));
    // Every position list was verified by its checksum, and no line went unrecognised.
    QVERIFY(b.log.filter(QStringLiteral("checksum failure")).isEmpty());
    QCOMPARE(b.alarmData[0] & jvl::LegacyAlarm::UnknownLine, 0);
    QVERIFY(b.sent.contains("? F01: Motorueberw.*00\r\n"));
    QVERIFY(b.sent.contains("Checksumme Ist :00007FB0\r\n"));  // the preset at the open end
    QVERIFY(b.log.contains(QStringLiteral("checking calibration, positioning:0, calibrated:1")));
    QCOMPARE(b.statuses[0], int(S::Ok));
    // Zone 0 ends at 102 %, the value preset at the open end, which is code 0x7FB0. Zone 1 had no
    // command and must still stand at 0 %.
    QCOMPARE(b.published(".Act.Position").value(0).toDouble(), 102.0);
    QCOMPARE(b.published(".Act.Position").value(1).toDouble(), 0.0);
    QCOMPARE(b.legacy.activeCommands[0], 0);
}

void tst_JSerialLegacy::noiseKeepsArraysAndBuffer_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<bool>("simulating");
    QTest::newRow("16 live") << 16 << false;
    QTest::newRow("3 simulating") << 3 << true;
    QTest::newRow("140 live") << 140 << false;
}

void tst_JSerialLegacy::noiseKeepsArraysAndBuffer()
{
    QFETCH(int, zones);
    QFETCH(bool, simulating);
    // Fragments of real lines, joined at random: every handler meets cut and garbled input.
    const QByteArrayList pieces{"? F01: Motorueberw.*", "? F04: Slave defekt *", "Istpos :", "Sollpos:",
                                "Checksumme Ist :", "Checksumme Soll:", "F000 ", "C0F1 ", "C080 M ", "FF02 M ",
                                "Sltest:", "O.K.", "Mot-EIN", "Mot-AUS", "8FA0", "7F", "F", "Z", "*", ":", " ",
                                "\r", "\n", "\r\n", "\r\n"};
    LegacyBench b(zones, 15, simulating);
    b.verbose = 0;
    // The fixed seed gives the same 20000 fragments on every run, so a failure can be repeated.
    jvl::algo::Random15 random(11);
    for (int i = 0; i < 20000; ++i) {
        if (random.next() % 50 == 0)
            b.PostEvent(JSerialEvent::PollTriggered);
        b.feed(pieces.at(random.next() % pieces.size()));
        // Lines the protocol has sent are partly returned among the noise, so whole and valid
        // replies also meet a receive buffer that already holds fragments.
        b.echo(4);
        QVERIFY(b.legacy.PendingLine().size() <= JSerialLegacy::kLineLimit);
    }
    // Zone and slave numbers taken from garbled lines must not make the arrays grow or shrink. The
    // 140-zone row matters here, as an address such as F0, zone 120, is then a real zone and not
    // out of range.
    QCOMPARE(b.statuses.size(), zones);
    QCOMPARE(b.positions.size(), zones);
    QCOMPARE(b.actuatorDisable.size(), zones);
    QCOMPARE(b.legacy.actBusTimeouts.size(), zones);
    QCOMPARE(b.alarmData.size(), 600);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_JSerialLegacy)
#include "tst_jseriallegacy.moc"
