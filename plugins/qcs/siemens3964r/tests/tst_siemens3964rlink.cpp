// A QCS link instance through the real loader against the QCS simulator: over a socat pty
// pair (the serial form) and over loopback TCP (the converter form). The line procedure step
// by step, the exact reactions, NAK and the error counters, the counters across a restart,
// the fetched data blocks and a scanner profile sent in two parts, and the words that reach
// the QCS from values that do or do not fit them.
#include "siemens3964rinstance.h"

#include <qcs3964simulator.h>
#include <rk512telegram.h>
#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <jorvcore/base/timescale.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::Qcs3964Simulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;
using Fixture = ActuatorTestFixture;
using Outcome = Qcs3964Simulator::Outcome;

Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

const char kPlugin[] = "jorv3z5-3964I";

QByteArray Hex(const std::vector<uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())).toHex();
}

// What the link sends in one exchange: DLE for the STX, DLE and STX for the telegram, then
// the reaction telegram.
QByteArray Exchange(const QByteArray &framedReaction)
{
    return (QByteArray::fromHex("101002") + framedReaction).toHex();
}

// Waits until the instance's start routine has made its last tag.
bool started(const QString &name)
{
    return QTest::qWaitFor([&] { return Fixture::published(name + ".ProcessData29.Slope"); }, 20000);
}

uint Counter(const QString &tag, int index)
{
    return Fixture::value(tag, index).toUInt();
}

} // namespace

class tst_Siemens3964RLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serialStxGivesPacedDle();
    void serialEmptySendJobReaction();
    void serialExtraResponse();
    void serialBadBccGivesNak();
    void serialCountersSurviveRestart();
    void serialFetchReactions_data();
    void serialFetchReactions();
    void serialProfileInTwoParts();
    void serialSilenceDropsTheJob();
    void heartBeatCountsTakenTelegrams_data();
    void heartBeatCountsTakenTelegrams();
    void tcpLineProcedure();
    void fetchedWordsOnTheWire_data();
    void fetchedWordsOnTheWire();
    void fetchLinesThinnedOverCycles();
    void fetchLinesStartAfreshOnceAnElementIsNoLongerFetched();
    void flushingLineNamesTheNumbersItTakes();
    void extraResponseWordsOnTheWire_data();
    void extraResponseWordsOnTheWire();
    void extraResponseTextAnswersZero();
    void storedExtraResponseRefusedAtStart();
    void statusWordsOnTheWire_data();
    void statusWordsOnTheWire();

private:
    // Loads the instance on the pty pair's first end, the simulator on the second.
    bool loadSerial(const QString &name, const QStringList &more = {});
    bool loadTcp(const QString &name);

    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<jvl::test::PtyPair> m_pty;
    std::unique_ptr<Qcs3964Simulator> m_qcs;
    LoadedPlugin m_loaded;
    QStringList m_arguments;
    QString m_name;
};

void tst_Siemens3964RLink::initTestCase()
{
    logcapture::install();
    m_fixture = std::make_unique<Fixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_Siemens3964RLink::init()
{
    m_qcs = std::make_unique<Qcs3964Simulator>();
}

void tst_Siemens3964RLink::cleanup()
{
    Fixture::unload(m_loaded);
    m_qcs.reset();
    m_pty.reset();
}

bool tst_Siemens3964RLink::loadSerial(const QString &name, const QStringList &more)
{
    m_pty = std::make_unique<jvl::test::PtyPair>();
    if (!m_pty->start() || !m_qcs->openSerial(m_pty->second().toStdString()))
        return false;
    m_name = name;
    m_arguments = QStringList{QStringLiteral("%1.Link.Settings=%2,9600,N,8,1").arg(name, m_pty->first())} + more;
    m_loaded = m_fixture->load(name, kPlugin, m_arguments);
    // The serial form is connected from the start.
    return started(name) && Fixture::value(name + ".Link.Connected").toBool();
}

bool tst_Siemens3964RLink::loadTcp(const QString &name)
{
    if (!m_qcs->listen(0))
        return false;
    m_name = name;
    m_arguments = QStringList{QStringLiteral("%1.Link.Settings=127.0.0.1:%2").arg(name).arg(m_qcs->port())};
    m_loaded = m_fixture->load(name, kPlugin, m_arguments);
    return started(name) && QTest::qWaitFor([&] { return Fixture::value(name + ".Link.Connected").toBool(); }, 20000);
}

void tst_Siemens3964RLink::serialStxGivesPacedDle()
{
    const int first = logcapture::count();
    QVERIFY(loadSerial(QStringLiteral("QP")));
    // The pacing period went through the time scale.
    const QString pacing = QStringLiteral("pacing control characters every %1 ms").arg(jvl::ScaledInterval(50));
    QTRY_COMPARE(logcapture::lines(first).filter(pacing).size(), 1);

    // STX alone, then DLE STX: each is answered with one DLE, nothing before it.
    m_qcs->sendRaw({0x02});
    QVERIFY(m_qcs->waitReceived(1));
    m_qcs->sendRaw({0x10, 0x02});
    QVERIFY(m_qcs->waitReceived(2));
    QCOMPARE(Hex(m_qcs->received()), QByteArray("1010"));
    // A DLE with no job pending sends nothing and counts nothing.
    m_qcs->sendRaw({0x10});
    const Qcs3964Simulator::Request r = m_qcs->sendJob(12, 1, {});
    QCOMPARE(r.outcome, Outcome::Reaction);
    QCOMPARE(Hex(m_qcs->received()), QByteArray("1010") + Exchange(QByteArray::fromHex("00000000100313")));
    QTRY_COMPARE(Counter("QP.Link.OkCounter", 0), 1u);
}

void tst_Siemens3964RLink::serialEmptySendJobReaction()
{
    QVERIFY(loadSerial(QStringLiteral("QE")));
    const Qcs3964Simulator::Request r = m_qcs->sendJob(12, 1, {1000, 0x1003, 0x1010});
    QCOMPARE(r.outcome, Outcome::Reaction);
    QCOMPARE(Hex(r.line), Exchange(QByteArray::fromHex("00000000100313")));
    QCOMPARE(Hex(r.reaction), QByteArray("00000000"));
    // The words with DLE and DLE ETX in them arrived whole.
    QCOMPARE(Fixture::value("QE.Actuator.Setpoint.Array", 0).toDouble(), 10.0);
    QCOMPARE(Fixture::value("QE.Actuator.Setpoint.Array", 1).toDouble(), 0x1003 * 0.01);
    QCOMPARE(Fixture::value("QE.Actuator.Setpoint.Array", 2).toDouble(), 0x1010 * 0.01);
    QTRY_COMPARE(Counter("QE.Link.OkCounter", 12), 1u);
    QCOMPARE(Counter("QE.Link.OkCounter", 1), 1u);
    QCOMPARE(Fixture::value("QE.Link.HeartBeat").toInt(), 0);
}

void tst_Siemens3964RLink::serialExtraResponse()
{
    QVERIFY(loadSerial(QStringLiteral("QX"), {QStringLiteral("QX.Setup.ExtraResponse.Size=5")}));
    const Qcs3964Simulator::Request r = m_qcs->sendJob(18, 1, {7});
    QCOMPARE(r.outcome, Outcome::Reaction);
    QCOMPARE(r.reactionWords, (std::vector<uint16_t>{1, 0, 0, 0, 512}));
    // The BCC is 0x10 itself: it stands after the ETX and is not doubled.
    QCOMPARE(Hex(r.line), Exchange(QByteArray::fromHex("0000000000010000000000000200100310")));
}

void tst_Siemens3964RLink::serialBadBccGivesNak()
{
    QVERIFY(loadSerial(QStringLiteral("QN")));
    m_qcs->setFault(Qcs3964Simulator::Fault::BadBcc, 1);
    const Qcs3964Simulator::Request bad = m_qcs->sendJob(40, 1, {1, 2});
    QCOMPARE(bad.outcome, Outcome::Nak);
    QCOMPARE(Hex(bad.line), QByteArray("1015"));
    QTRY_COMPARE(Counter("QN.Link.ErrorCounter", 0), 1u);
    QCOMPARE(Counter("QN.Link.ErrorCounter", 3), 1u);
    QCOMPARE(Counter("QN.Link.ErrorCounter", 40), 0u);
    QCOMPARE(Counter("QN.Link.OkCounter", 0), 0u);
    // The QCS repeats the job: answered as usual, the earlier reaction not repeated.
    const Qcs3964Simulator::Request again = m_qcs->sendJob(40, 1, {1, 2});
    QCOMPARE(again.outcome, Outcome::Reaction);
    QCOMPARE(Hex(again.line), Exchange(QByteArray::fromHex("00000000100313")));
}

void tst_Siemens3964RLink::serialCountersSurviveRestart()
{
    QVERIFY(loadSerial(QStringLiteral("QR")));
    QCOMPARE(m_qcs->sendJob(18, 1, {5}).outcome, Outcome::Reaction);
    QCOMPARE(m_qcs->fetchJob(20, 1, 2).outcome, Outcome::Reaction);
    m_qcs->setFault(Qcs3964Simulator::Fault::BadBcc, 1);
    QCOMPARE(m_qcs->sendJob(18, 1, {5}).outcome, Outcome::Nak);
    QTRY_COMPARE(Counter("QR.Link.ErrorCounter", 0), 1u);
    QTRY_COMPARE(Counter("QR.Link.OkCounter", 0), 2u);

    Fixture::unload(m_loaded);
    QTRY_VERIFY(!Fixture::published("QR.Link.OkCounter"));
    m_loaded = m_fixture->load(m_name, kPlugin, m_arguments);
    QVERIFY(started(m_name));
    QCOMPARE(Counter("QR.Link.OkCounter", 0), 2u);
    QCOMPARE(Counter("QR.Link.OkCounter", 18), 1u);
    QCOMPARE(Counter("QR.Link.OkCounter", 20), 1u);
    QCOMPARE(Counter("QR.Link.ErrorCounter", 0), 1u);
    QCOMPARE(Counter("QR.Link.ErrorCounter", 3), 1u);
    // And count on from there.
    QCOMPARE(m_qcs->sendJob(18, 1, {5}).outcome, Outcome::Reaction);
    QTRY_COMPARE(Counter("QR.Link.OkCounter", 0), 3u);
}

void tst_Siemens3964RLink::serialFetchReactions_data()
{
    QTest::addColumn<int>("db");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QByteArray>("framed");
    // 12.34 and -2.5 by the position slope 0.01: 0x04D2 and 0xFF06.
    QTest::newRow("DB 11 feedback") << 11 << 2 << ".Actuator.Feedback.Array" << QVariantList{12.34, -2.5}
                                    << QByteArray("0000000004d2ff0610033c");
    // Zone 0 status 0x10 in auto: 0x3046; zone 1 without status in auto: 0x3042.
    QTest::newRow("DB 13 status") << 13 << 2 << ".Actuator.Status.Array" << QVariantList{0x10, 0}
                                  << QByteArray("0000000030463042100317");
    // Global mode 2 and flushing running: 0x1100.
    QTest::newRow("DB 15 flushing") << 15 << 1 << ".Actuator.Flushing.Running" << QVariantList{1}
                                    << QByteArray("000000001100100302");
}

void tst_Siemens3964RLink::serialFetchReactions()
{
    QFETCH(int, db);
    QFETCH(int, size);
    QFETCH(QString, tag);
    QFETCH(QVariantList, values);
    QFETCH(QByteArray, framed);
    const QString name = QStringLiteral("QF%1").arg(db);
    QVERIFY(loadSerial(name));
    Fixture::write(name + ".Actuator.GlobalMode", 0, QVariant(2));
    Fixture::write(name + tag, 0, jvl::test::ToArray(values));
    QTRY_COMPARE(Fixture::value(name + ".Actuator.GlobalMode").toInt(), 2);
    QTRY_COMPARE(Fixture::value(name + tag, values.size() - 1), values.last());

    const Qcs3964Simulator::Request r = m_qcs->fetchJob(db, 1, size);
    QCOMPARE(r.outcome, Outcome::Reaction);
    QCOMPARE(Hex(r.line), Exchange(QByteArray::fromHex(framed)));
    QTRY_COMPARE(Counter(name + ".Link.OkCounter", db), 1u);
    QCOMPARE(Counter(name + ".Link.OkCounter", 2), 1u);
    QCOMPARE(Counter(name + ".Link.ErrorCounter", db), 0u);
}

void tst_Siemens3964RLink::serialProfileInTwoParts()
{
    QVERIFY(loadSerial(QStringLiteral("QS")));
    const QString profile = QStringLiteral("QS.Scanner.Profile.RawArray");
    QCOMPARE(Fixture::values(profile).size(), 100);
    // The send job is applied before its acknowledgement goes out: a finished exchange has
    // published whatever it publishes.
    QCOMPARE(m_qcs->sendJob(40, 1, std::vector<uint16_t>(60, 100)).outcome, Outcome::Reaction);
    QCOMPARE(Fixture::value(profile, 0).toDouble(), 0.0);
    QCOMPARE(m_qcs->sendJob(40, 61, std::vector<uint16_t>(40, 200)).outcome, Outcome::Reaction);
    QCOMPARE(Fixture::value(profile, 0).toDouble(), 1.0);
    QCOMPARE(Fixture::value(profile, 59).toDouble(), 1.0);
    QCOMPARE(Fixture::value(profile, 60).toDouble(), 2.0);
    QCOMPARE(Fixture::value(profile, 99).toDouble(), 2.0);
    // A last part without its first part is not published.
    QCOMPARE(m_qcs->sendJob(40, 61, std::vector<uint16_t>(40, 300)).outcome, Outcome::Reaction);
    QCOMPARE(Fixture::value(profile, 99).toDouble(), 2.0);
}

void tst_Siemens3964RLink::serialSilenceDropsTheJob()
{
    QVERIFY(loadSerial(QStringLiteral("QQ")));
    // The QCS falls silent before the reaction: the job stays pending until the next STX.
    m_qcs->setFault(Qcs3964Simulator::Fault::Silence, 1);
    QCOMPARE(m_qcs->fetchJob(11, 1, 1, 2000).outcome, Outcome::NoAnswer);
    m_qcs->setFault(Qcs3964Simulator::Fault::Nak, 1);
    QCOMPARE(m_qcs->fetchJob(11, 1, 1).outcome, Outcome::Refused);
    const Qcs3964Simulator::Request r = m_qcs->fetchJob(11, 1, 1);
    QCOMPARE(r.outcome, Outcome::Reaction);
    QCOMPARE(Hex(r.reaction), QByteArray("000000000000"));
    QTRY_COMPARE(Counter("QQ.Link.OkCounter", 11), 1u);
    QCOMPARE(Counter("QQ.Link.ErrorCounter", 0), 0u);
}

void tst_Siemens3964RLink::heartBeatCountsTakenTelegrams_data()
{
    // fault: "bcc" the simulator's wrong BCC; "lost zero" a send job that lost its first data
    // byte, a 0x00, on the way (the XOR check passes it); otherwise the wire fault that
    // meets one whole job (its STX included).
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("bad BCC") << QByteArray("bcc");
    QTest::newRow("lost 0x00 byte") << QByteArray("lost zero");
    QTest::newRow("corrupt") << QByteArray("corrupt");
    QTest::newRow("drop") << QByteArray("drop");
    QTest::newRow("truncate") << QByteArray("truncate");
    QTest::newRow("garbage") << QByteArray("garbage");
}

// The heartbeat counts the telegrams taken: none that failed its check or never came whole,
// and nothing of such a job reaches the tags.
void tst_Siemens3964RLink::heartBeatCountsTakenTelegrams()
{
    QFETCH(QByteArray, fault);
    QVERIFY(loadSerial(QStringLiteral("QH")));
    const QString setpoints = QStringLiteral("QH.Actuator.Setpoint.Array");
    QCOMPARE(m_qcs->sendJob(12, 1, {100, 200, 300, 400}).outcome, Outcome::Reaction);
    QTRY_COMPARE(Fixture::value(QStringLiteral("QH.Link.HeartBeat")).toInt(), 0);

    const int first = logcapture::count();
    if (fault == "bcc") {
        m_qcs->setFault(Qcs3964Simulator::Fault::BadBcc, 1);
        QCOMPARE(m_qcs->sendJob(12, 1, {1, 2, 3, 4}).outcome, Outcome::Nak);
    } else if (fault == "lost zero") {
        QByteArray telegram = jvl::rk512::CommandTelegram(jvl::rk512::kSendJob, 12, 1, 4, {1, 2, 3, 4});
        telegram.remove(jvl::rk512::kHeaderSize, 1);
        const QByteArray framed = jvl::rk512::FrameTelegram(telegram);
        m_qcs->clearReceived();
        m_qcs->sendRaw({0x02});
        QVERIFY(m_qcs->waitReceived(1));
        m_qcs->sendRaw(std::vector<uint8_t>(framed.begin(), framed.end()));
        QVERIFY(m_qcs->waitReceived(2));
        QCOMPARE(Hex(m_qcs->received()), QByteArray("1015"));
        QTRY_VERIFY(!logcapture::lines(first).filter(QStringLiteral("### send job to DB 12 with 7 data bytes, not "
                                                                    "whole words: refused")).isEmpty());
    } else {
        QVERIFY(jvl::sim::WireFaults::process().command(fault.toStdString()).rfind("ok ", 0) == 0);
        const Qcs3964Simulator::Request r = m_qcs->sendJob(12, 1, {1, 2, 3, 4}, 2000);
        jvl::sim::WireFaults::process().clear();
        QVERIFY(r.outcome != Outcome::Reaction);
    }
    // Nothing of it was taken.
    QCOMPARE(Fixture::value(setpoints, 0).toDouble(), 1.0);
    QCOMPARE(Fixture::value(setpoints, 1).toDouble(), 2.0);
    QCOMPARE(Fixture::value(QStringLiteral("QH.Link.HeartBeat")).toInt(), 0);

    // The next good job is taken and counted.
    QCOMPARE(m_qcs->sendJob(12, 1, {5, 6, 7, 8}).outcome, Outcome::Reaction);
    QTRY_COMPARE(Fixture::value(QStringLiteral("QH.Link.HeartBeat")).toInt(), 1);
    QCOMPARE(Fixture::value(setpoints, 0).toDouble(), 0.05);
}

void tst_Siemens3964RLink::tcpLineProcedure()
{
    jvl::test::LogCapture log;
    QVERIFY(loadTcp(QStringLiteral("QT")));
    QVERIFY(log.contains(QStringLiteral("reconnect timeout occurred @ device '127.0.0.1:%1':").arg(m_qcs->port())));
    m_qcs->sendRaw({0x02});
    QVERIFY(m_qcs->waitReceived(1));
    QCOMPARE(Hex(m_qcs->received()), QByteArray("10"));

    const Qcs3964Simulator::Request empty = m_qcs->sendJob(12, 1, {250});
    QCOMPARE(empty.outcome, Outcome::Reaction);
    QCOMPARE(Hex(empty.line), Exchange(QByteArray::fromHex("00000000100313")));
    QCOMPARE(Fixture::value("QT.Actuator.Setpoint.Array", 0).toDouble(), 2.5);

    m_qcs->setFault(Qcs3964Simulator::Fault::BadBcc, 1);
    const Qcs3964Simulator::Request bad = m_qcs->sendJob(12, 1, {250});
    QCOMPARE(bad.outcome, Outcome::Nak);
    QCOMPARE(Hex(bad.line), QByteArray("1015"));
    QTRY_COMPARE(Counter("QT.Link.ErrorCounter", 0), 1u);
    QCOMPARE(Counter("QT.Link.ErrorCounter", 3), 1u);

    Fixture::write("QT.Actuator.Feedback.Array", 0, JorvVArray{12.34});
    QTRY_COMPARE(Fixture::value("QT.Actuator.Feedback.Array").toDouble(), 12.34);
    const Qcs3964Simulator::Request fetch = m_qcs->fetchJob(11, 1, 1);
    QCOMPARE(fetch.outcome, Outcome::Reaction);
    QCOMPARE(Hex(fetch.line), Exchange(QByteArray::fromHex("0000000004d21003c5")));
}

void tst_Siemens3964RLink::fetchedWordsOnTheWire_data()
{
    using jvl::elements::WireField;
    QTest::addColumn<int>("db");
    QTest::addColumn<double>("slope");
    jvl::test::AddWireFieldColumns();
    // At slope 1 a value is its word. Error and position words alike go out as the unsigned
    // word or a negative value's two's complement (-32768..65535). A scaled value rounds half
    // up, so the fraction goes out rounded.
    const WireField word = WireField::Numbers(-32768, 65535);
    for (const int db : {20, 21, 11}) {
        for (jvl::test::WireFieldCase c : jvl::test::WireFieldCases(word)) {
            if (c.name == "a fraction") {
                c.sent = true;
                c.onWire = word.highest;
            }
            QTest::newRow(QByteArray("DB " + QByteArray::number(db) + ": " + c.name).constData())
                << db << 1.0 << c.written << c.sent << c.onWire;
        }
    }
    // At the default slope 0.01.
    QTest::newRow("DB 20: -400 at 0.01") << 20 << 0.01 << QVariant(-400.0) << false << qint64(0);
    QTest::newRow("DB 11: -400 at 0.01") << 11 << 0.01 << QVariant(-400.0) << false << qint64(0);
    QTest::newRow("DB 20: -0.02 at 0.01") << 20 << 0.01 << QVariant(-0.02) << true << qint64(0xFFFE);
    QTest::newRow("DB 20: 327.67 at 0.01") << 20 << 0.01 << QVariant(327.67) << true << qint64(32767);
    QTest::newRow("DB 20: 327.68 at 0.01") << 20 << 0.01 << QVariant(327.68) << true << qint64(32768);
    QTest::newRow("DB 21: 655.35 at 0.01") << 21 << 0.01 << QVariant(655.35) << true << qint64(65535);
    QTest::newRow("DB 21: 655.36 at 0.01") << 21 << 0.01 << QVariant(655.36) << false << qint64(0);
    QTest::newRow("DB 11: 655.35 at 0.01") << 11 << 0.01 << QVariant(655.35) << true << qint64(65535);
    QTest::newRow("DB 11: -2.5 at 0.01") << 11 << 0.01 << QVariant(-2.5) << true << qint64(-250);
}

// A value that gives no word of its block goes out as 0, counted under the DB and said in
// one line; the other words of the reaction go out as ever.
void tst_Siemens3964RLink::fetchedWordsOnTheWire()
{
    QFETCH(int, db);
    QFETCH(double, slope);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    const QString name = QStringLiteral("QW%1").arg(db);
    QVERIFY(loadSerial(name));
    const QString tag = name + (db == 20   ? ".Error.Profile.Mapped"
                                : db == 21 ? ".Error.Profile.Databox"
                                           : ".Actuator.Feedback.Array");
    const QString slopeTag = name + (db == 11 ? ".Actuator.Position.Slope" : ".Error.Profile.Slope");
    jvl::test::LogCapture log;
    Fixture::write(slopeTag, 0, QVariant(slope));
    QTRY_VERIFY(log.contains(QStringLiteral("update request to '%1'").arg(slopeTag)));
    Fixture::write(tag, 0, JorvVArray{written, 7 * slope});
    QTRY_COMPARE(Fixture::value(tag, 1).toDouble(), 7 * slope);
    QCOMPARE(Fixture::value(tag, 0).toString(), written.toString());

    // The counters are stored: each row counts on from the last.
    const uint ok = Counter(name + ".Link.OkCounter", db);
    const uint errors = Counter(name + ".Link.ErrorCounter", db);
    const Qcs3964Simulator::Request r = m_qcs->fetchJob(db, 1, 2);
    QCOMPARE(r.outcome, Outcome::Reaction);
    QCOMPARE(r.reactionWords, (std::vector<uint16_t>{uint16_t(sent ? onWire & 0xFFFF : 0), 7}));
    QTRY_COMPARE(Counter(name + ".Link.OkCounter", db), ok + 1);
    QCOMPARE(Counter(name + ".Link.ErrorCounter", db), errors + (sent ? 0u : 1u));
    const QStringList lines = log.matching(jvl::test::UnfitLine());
    QCOMPARE(lines.size(), sent ? 0 : 1);
    if (!sent)
        QVERIFY2(lines.first().contains(QStringLiteral("%1 [0] <%2>").arg(tag, written.toString())),
                 qPrintable(lines.first()));
}

// The QCS fetches a block every cycle, here in two jobs of which only the second holds a
// value that gives no word: the block's line is thinned over the cycles (1st, 10th...), the
// clean first job of each cycle does not start it afresh, a cycle whose words all fit does.
// Every word sent as 0 is counted.
void tst_Siemens3964RLink::fetchLinesThinnedOverCycles()
{
    QVERIFY(loadSerial(QStringLiteral("QL")));
    const QString tag = QStringLiteral("QL.Error.Profile.Mapped");
    const auto fill = [&](double zone7) {
        JorvVArray values;
        for (int z = 0; z < 10; ++z)
            values.append(z == 7 ? zone7 : z * 0.01);
        Fixture::write(tag, 0, values);
        return QTest::qWaitFor([&] { return Fixture::value(tag, 7).toDouble() == zone7; }, 5000);
    };
    // One cycle: words 0..4, then 5..9; the second's word for zone 7 is what it answers.
    const auto cycle = [&]() -> int {
        const Qcs3964Simulator::Request a = m_qcs->fetchJob(20, 1, 5);
        const Qcs3964Simulator::Request b = m_qcs->fetchJob(20, 6, 5);
        if (a.outcome != Outcome::Reaction || b.outcome != Outcome::Reaction || a.reactionWords.size() != 5
            || b.reactionWords.size() != 5 || a.reactionWords[4] != 4)
            return -1;
        return b.reactionWords[2];
    };
    const QString line = QStringLiteral("does not fit a word of DB 20");
    QVERIFY(fill(700.0));
    jvl::test::LogCapture log;
    const uint errors = Counter(QStringLiteral("QL.Link.ErrorCounter"), 20);
    for (int c = 0; c < 12; ++c)
        QCOMPARE(cycle(), 0);
    QTRY_COMPARE(Counter(QStringLiteral("QL.Link.ErrorCounter"), 20), errors + 12);
    QStringList lines = log.matching(line);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(1).contains(QStringLiteral("(10 so far)")), qPrintable(lines.at(1)));

    // A cycle whose words all fit ends the run; the next unfit value starts a new one.
    QVERIFY(fill(7.0));
    QCOMPARE(cycle(), 700);
    QVERIFY(fill(700.0));
    QCOMPARE(cycle(), 0);
    lines = log.matching(line);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(!lines.at(2).contains(QStringLiteral("so far")), qPrintable(lines.at(2)));
}

// The QCS changes its jobs so that the element whose value gave no word is no longer fetched:
// once a whole round of the new jobs went by without it, its run is over, and the next value
// that gives no word, in another zone, is named at once as the first of a new run.
void tst_Siemens3964RLink::fetchLinesStartAfreshOnceAnElementIsNoLongerFetched()
{
    QVERIFY(loadSerial(QStringLiteral("QN")));
    const QString tag = QStringLiteral("QN.Error.Profile.Mapped");
    const QString errors = QStringLiteral("QN.Link.ErrorCounter");
    // Zone z holds z x 0.01 (word z), the given zone 700 (no word at the slope 0.01).
    const auto fill = [&](int zone) {
        JorvVArray values;
        for (int z = 0; z < 10; ++z)
            values.append(z == zone ? 700.0 : z * 0.01);
        Fixture::write(tag, 0, values);
        return QTest::qWaitFor([&] { return Fixture::value(tag, zone).toDouble() == 700.0; }, 5000);
    };
    // The words of the job, or none when it got no reaction.
    const auto fetch = [&](int offset, int size) {
        const Qcs3964Simulator::Request r = m_qcs->fetchJob(20, offset, size);
        return r.outcome == Outcome::Reaction ? r.reactionWords : std::vector<uint16_t>();
    };
    const QString line = QStringLiteral("does not fit a word of DB 20");
    QVERIFY(fill(7));
    jvl::test::LogCapture log;
    // The rounds of the first jobs: zones 0..4, then 5..9, zone 7 sent as 0.
    for (int c = 0; c < 2; ++c) {
        QCOMPARE(fetch(1, 5), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
        QCOMPARE(fetch(6, 5), (std::vector<uint16_t>{5, 6, 0, 8, 9}));
    }
    QCOMPARE(log.matching(line).size(), 1);

    // The QCS now fetches zones 0..4, then 5 and 6 only: two rounds, every word fits.
    for (int c = 0; c < 2; ++c) {
        QCOMPARE(fetch(1, 5), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
        QCOMPARE(fetch(6, 2), (std::vector<uint16_t>{5, 6}));
    }
    const uint counted = Counter(errors, 20);
    // Zone 6 gives no word: a line of its own, the first of its run.
    QVERIFY(fill(6));
    QCOMPARE(fetch(1, 5), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
    QCOMPARE(fetch(6, 2), (std::vector<uint16_t>{5, 0}));
    QTRY_COMPARE(Counter(errors, 20), counted + 1);
    const QStringList lines = log.matching(line);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(1).contains(QStringLiteral("%1 [6] <700>").arg(tag)), qPrintable(lines.at(1)));
    QVERIFY2(!lines.at(1).contains(QStringLiteral("so far")), qPrintable(lines.at(1)));
}

// A flushing state that is no whole number the word takes goes out as 0, and its line names
// the numbers it takes.
void tst_Siemens3964RLink::flushingLineNamesTheNumbersItTakes()
{
    QVERIFY(loadSerial(QStringLiteral("QK")));
    const QString tag = QStringLiteral("QK.Actuator.Flushing.Running");
    Fixture::write(tag, 0, JorvVArray{0.6});
    QTRY_COMPARE(Fixture::value(tag).toString(), QStringLiteral("0.6"));
    jvl::test::LogCapture log;
    const Qcs3964Simulator::Request r = m_qcs->fetchJob(15, 1, 1);
    QCOMPARE(r.outcome, Outcome::Reaction);
    QCOMPARE(r.reactionWords, std::vector<uint16_t>{0});
    QTRY_COMPARE(Counter(QStringLiteral("QK.Link.ErrorCounter"), 15), 1u);
    const QStringList lines = log.matching(jvl::test::UnfitLine());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("%1 [0] <0.6> does not fit a word of DB 15 "
                                                   "(a whole number from 0 to 4294967295)")
                                        .arg(tag)),
             qPrintable(lines.first()));
}

void tst_Siemens3964RLink::extraResponseWordsOnTheWire_data()
{
    jvl::test::AddWireFieldColumns();
    // The numbers; a text that is no number is taken (extraResponseTextAnswersZero).
    for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(jvl::elements::WireField::Unsigned(16))) {
        if (jvl::elements::IsNumber(c.written))
            QTest::newRow(("extra response word: " + c.name).constData()) << c.written << c.sent << c.onWire;
    }
}

// A write to the extra response array with a number that no word holds is refused whole: the
// words in force answer the next send job, the tag shows them again, error counter 4 counts it.
void tst_Siemens3964RLink::extraResponseWordsOnTheWire()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    QVERIFY(loadSerial(QStringLiteral("QY"), {QStringLiteral("QY.Setup.ExtraResponse.Size=5")}));
    const QString tag = QStringLiteral("QY.Setup.ExtraResponse.Array");
    // The array and the counters are stored: each row starts from the defaults again.
    Fixture::write(tag, 0, JorvVArray{1, 0, 0, 0, 512});
    QTRY_COMPARE(Fixture::value(tag, 1).toInt(), 0);
    jvl::test::LogCapture log;
    const uint errors = Counter(QStringLiteral("QY.Link.ErrorCounter"), 4);
    Fixture::write(tag, 1, JorvVArray{written});

    // Until the write is taken, the words in force answer; a refused one never goes out.
    const std::vector<uint16_t> words{1, uint16_t(sent ? onWire : 0), 0, 0, 512};
    std::vector<uint16_t> answered;
    QTRY_VERIFY2((answered = m_qcs->sendJob(18, 1, {7}).reactionWords) == words,
                 qPrintable(QStringLiteral("word 1 answered: %1").arg(answered.size() > 1 ? answered[1] : -1)));
    QTRY_COMPARE(Fixture::value(tag, 1).toString(), QString::number(sent ? onWire : 0));
    QTRY_COMPARE(Counter(QStringLiteral("QY.Link.ErrorCounter"), 4), errors + (sent ? 0u : 1u));
    QTRY_COMPARE(log.matching(jvl::test::UnfitLine()).size(), sent ? 0 : 1);
}

// A text that is no number is taken as it stands, with the other values of its write: its
// word answers 0, and error counter 4 counts it in every reaction that carries it.
void tst_Siemens3964RLink::extraResponseTextAnswersZero()
{
    QVERIFY(loadSerial(QStringLiteral("QV"), {QStringLiteral("QV.Setup.ExtraResponse.Size=5")}));
    const QString tag = QStringLiteral("QV.Setup.ExtraResponse.Array");
    const QString counters = QStringLiteral("QV.Link.ErrorCounter");
    Fixture::write(tag, 0, JorvVArray{1, 0, 0, 0, 512});
    QTRY_COMPARE(Fixture::value(tag, 4).toInt(), 512);
    jvl::test::LogCapture log;
    Fixture::write(tag, 0, JorvVArray{QStringLiteral("none"), 9});
    const std::vector<uint16_t> words{0, 9, 0, 0, 512};
    std::vector<uint16_t> answered;
    QTRY_VERIFY2((answered = m_qcs->sendJob(18, 1, {7}).reactionWords) == words,
                 qPrintable(QStringLiteral("words 0, 1 answered: %1, %2")
                                .arg(answered.size() > 1 ? answered[0] : -1)
                                .arg(answered.size() > 1 ? answered[1] : -1)));
    QCOMPARE(Fixture::value(tag, 0).toString(), QStringLiteral("none"));
    QCOMPARE(log.matching(jvl::test::UnfitLine()).size(), 0);
    QTRY_VERIFY(Counter(counters, 4) > 0);
    const uint errors = Counter(counters, 4);
    QCOMPARE(m_qcs->sendJob(18, 1, {7}).reactionWords, words);
    QTRY_COMPARE(Counter(counters, 4), errors + 1);
    // A fetch job's reaction carries no extra response words.
    QCOMPARE(m_qcs->fetchJob(11, 1, 1).outcome, Outcome::Reaction);
    QTRY_COMPARE(Counter(QStringLiteral("QV.Link.OkCounter"), 11), 1u);
    QCOMPARE(Counter(counters, 4), errors + 1);
}

// A stored array with a value no word holds (written by an earlier version) is refused at
// start with its line: the defaults answer, the tag shows them.
void tst_Siemens3964RLink::storedExtraResponseRefusedAtStart()
{
    const QString tag = QStringLiteral("QZ.Setup.ExtraResponse.Array");
    QVERIFY(loadSerial(QStringLiteral("QZ"), {QStringLiteral("QZ.Setup.ExtraResponse.Size=5")}));
    Fixture::unload(m_loaded);
    QTRY_VERIFY(!Fixture::published(tag));
    QVERIFY(m_fixture->seedTag(QStringLiteral("QZ"), QStringLiteral("z5-3964I"), QStringLiteral(".Setup.ExtraResponse.Array"),
                               JorvVArray{1, 70000, 2, 0, 512}));
    jvl::test::LogCapture log;
    m_loaded = m_fixture->load(m_name, kPlugin, m_arguments);
    QVERIFY(started(m_name));
    QTRY_VERIFY(log.contains(QStringLiteral("%1 [1] <70000> does not fit").arg(tag)));
    QCOMPARE(Fixture::value(tag, 1).toInt(), 0);
    QCOMPARE(Fixture::value(tag, 2).toInt(), 0);
    const Qcs3964Simulator::Request r = m_qcs->sendJob(18, 1, {7});
    QCOMPARE(r.outcome, Outcome::Reaction);
    QCOMPARE(r.reactionWords, (std::vector<uint16_t>{1, 0, 0, 0, 512}));
}

void tst_Siemens3964RLink::statusWordsOnTheWire_data()
{
    // The status word of a zone in auto (DB 13): 0x3042 without status bits, 0x3052 with 0x40
    // (zone 0's status in force), 0x304A with 0x20 (what the write puts in zone 1), 0x307F
    // with all six of them. line: the line the write gives.
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("line");
    const QString unfit = jvl::test::UnfitLine();
    QTest::newRow("status 0x10") << QVariant(0x10) << true << 0x3046 << QString();
    QTest::newRow("largest int") << QVariant(2147483647) << true << 0x307F << QString();
    QTest::newRow("one beyond") << QVariant(qint64(2147483648LL)) << false << 0x3052 << unfit;
    QTest::newRow("a fraction") << QVariant(16.5) << false << 0x3052 << unfit;
    QTest::newRow("1e300") << QVariant(1e300) << false << 0x3052 << unfit;
    // A text leaves its zone as it is; the write's other zones are taken.
    QTest::newRow("text, no number") << QVariant(QStringLiteral("none")) << true << 0x3052
                                     << QStringLiteral("is no number: its zone left as it is");
}

// A status write with a number that is no int is refused whole: the statuses in force make
// the words, and the tag shows them again. An element that is no number leaves its zone.
void tst_Siemens3964RLink::statusWordsOnTheWire()
{
    QFETCH(QVariant, written);
    QFETCH(bool, taken);
    QFETCH(int, word);
    QFETCH(QString, line);
    QVERIFY(loadSerial(QStringLiteral("QU")));
    const QString tag = QStringLiteral("QU.Actuator.Status.Array");
    Fixture::write(tag, 0, JorvVArray{0x40});
    QTRY_COMPARE(m_qcs->fetchJob(13, 1, 1).reactionWords, std::vector<uint16_t>{0x3052});
    jvl::test::LogCapture log;
    Fixture::write(tag, 0, JorvVArray{written, 0x20});
    QTRY_VERIFY(log.contains(QStringLiteral("update request to '%1'").arg(tag)));

    const Qcs3964Simulator::Request r = m_qcs->fetchJob(13, 1, 2);
    QCOMPARE(r.outcome, Outcome::Reaction);
    QCOMPARE(r.reactionWords, (std::vector<uint16_t>{uint16_t(word), uint16_t(taken ? 0x304A : 0x3042)}));
    QTRY_COMPARE(Fixture::value(tag, 1).toInt(), taken ? 0x20 : 0);
    QTRY_COMPARE(Fixture::value(tag, 0).toString(), word == 0x3052 ? QStringLiteral("64") : written.toString());
    QCOMPARE(log.matching(jvl::test::UnfitLine()).size(), line == jvl::test::UnfitLine() ? 1 : 0);
    if (!line.isEmpty())
        QCOMPARE(log.matching(line).size(), 1);
}

QTEST_MAIN(tst_Siemens3964RLink)
#include "tst_siemens3964rlink.moc"
