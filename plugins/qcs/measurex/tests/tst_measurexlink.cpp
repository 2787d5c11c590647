// A Measurex link instance through the real loader against the Measurex simulator over
// loopback TCP: the connection and its retry, ENQ/ACK/NAK, the functions with their exact
// replies, the seven tags in publish and subscribe form, the engineering-unit ring and the
// refusals of the new-style station filter, short texts and out-of-range writes, and what
// reaches the QCS of tag values that do or do not fit a reply word.
#include "measurexframe.h"

#include <measurexsimulator.h>
#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <jorvcore/tags/publication.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::MeasurexSimulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;
using Fixture = ActuatorTestFixture;
using Fault = MeasurexSimulator::Fault;
using jvl::measurex::ACK;
using jvl::measurex::ENQ;
using jvl::measurex::Frame;
using jvl::measurex::NAK;

namespace {

const char kPlugin[] = "jorv3di-rezi";
constexpr int kReplyWait = 3000;

QByteArray Text(int function, int subFunction, int start, int end, const QVector<int> &words = {},
                   int destination = 0, int source = 1)
{
    return MeasurexSimulator::requestText(function, subFunction, start, end, words, destination, source);
}

// The reply frame for a text that starts after the STX.
QByteArray Reply(const QByteArray &text)
{
    return Frame(text);
}

} // namespace

class tst_MeasurexLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reconnects();
    void enqAckNak();
    void statusOffUntilWritten();
    void functionReplies_data();
    void functionReplies();
    void setpoints();
    void refusedWrites_data();
    void refusedWrites();
    void engineeringUnitRing();
    void autoManualExactRange();
    void heartBeatCountsGoodFrames_data();
    void heartBeatCountsGoodFrames();
    void newStyleStationAndSwap();
    void subscribeForm();
    void replyWordsOnTheWire_data();
    void replyWordsOnTheWire();
    void replyLinesThinnedOverCycles();
    void replyLinesStartAfreshOnceAnIndexIsNoLongerRequested();
    void destinationPortThatIsNone_data();
    void destinationPortThatIsNone();

private:
    bool load(const QString &name, QStringList arguments = {});

    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<MeasurexSimulator> m_sim;
    LoadedPlugin m_loaded;
};

void tst_MeasurexLink::initTestCase()
{
    m_fixture = std::make_unique<Fixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_MeasurexLink::init()
{
    m_sim = std::make_unique<MeasurexSimulator>();
    QVERIFY(m_sim->listen());
}

void tst_MeasurexLink::cleanup()
{
    Fixture::unload(m_loaded);
    m_sim.reset();
}

bool tst_MeasurexLink::load(const QString &name, QStringList arguments)
{
    arguments.prepend(QStringLiteral("127.0.0.1:%1").arg(m_sim->port()));
    m_loaded = m_fixture->load(name, kPlugin, arguments);
    if (!QTest::qWaitFor([&] { return Fixture::published(name + ".QCS.Link.HeartBeat"); }, 20000))
        return false;
    return m_sim->waitForLink(20000);
}

void tst_MeasurexLink::reconnects()
{
    QVERIFY(load(QStringLiteral("MR")));
    m_sim->disconnectLink();
    // The link tries again on its period and connects anew.
    QVERIFY(m_sim->waitForLink(20000));
    QCOMPARE(m_sim->request(Text(5, 0, 0, 0), kReplyWait).control, ACK);
}

void tst_MeasurexLink::enqAckNak()
{
    QVERIFY(load(QStringLiteral("MA")));
    QCOMPARE(m_sim->raw(QByteArray(1, ENQ), 500), QByteArray(1, ACK));
    const auto good = m_sim->request(Text(2, 0, 0, 0), 0);
    QCOMPARE(good.enq, ACK);
    QCOMPARE(good.control, ACK);
    QCOMPARE(m_sim->request(Text(2, 0, 0, 0), 0, Fault::BadBcc).control, NAK);
    QCOMPARE(m_sim->request(Text(2, 0, 0, 0), 0, Fault::NoEnq).control, ACK);
    // A good frame whose BCC is a lower-case letter is accepted and acted on.
    QByteArray lower;
    for (char c = '0'; c <= 'Z' && lower.isEmpty(); ++c) {
        const QByteArray text = Text(2, 0, 0, 0) + c;
        const char bcc = Frame(text).back();
        if (bcc >= 0x61 && bcc <= 0x7A)
            lower = text;
    }
    QVERIFY(!lower.isEmpty());
    QCOMPARE(m_sim->request(lower, 0).control, ACK);
    QVERIFY(QTest::qWaitFor([] { return Fixture::value("MA.ActuatorTotalSupervisory").toBool(); }, 5000));
    // A good frame shorter than the header: refused, nothing read past it.
    QCOMPARE(m_sim->request("000005", 0).control, NAK);
}

void tst_MeasurexLink::statusOffUntilWritten()
{
    QVERIFY(load(QStringLiteral("MS")));
    QCOMPARE(m_sim->request(Text(0, 0, 0, 0), kReplyWait).reply, Reply("0000000010000"));
    QCOMPARE(m_sim->request(Text(5, 0, 0, 0), kReplyWait).reply, Reply("0100050010000"));
}

void tst_MeasurexLink::functionReplies_data()
{
    QTest::addColumn<bool>("onOff");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // Function 2 word 0000 sets supervisory, 0001 clears it; 0 and 5 show both bits.
    QTest::newRow("f0 on") << true << QByteArray() << QByteArray("0000000010010");
    QTest::newRow("f2 supervisory, f0") << true << Text(2, 0, 0, 0) << QByteArray("0000000010011");
    QTest::newRow("f2 word 1, f0") << false << QByteArray("0000020000001") << QByteArray("0000000010000");
    QTest::newRow("f2 supervisory, f5") << false << Text(2, 0, 0, 0) << QByteArray("0100050010002");
    QTest::newRow("f5 both") << true << Text(2, 0, 0, 0) << QByteArray("0100050010003");
}

void tst_MeasurexLink::functionReplies()
{
    QFETCH(bool, onOff);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QVERIFY(load(QStringLiteral("MF")));
    Fixture::write(QStringLiteral("MF.ActuatorTotalOnOffSheet"), 0, QVariant(onOff));
    QVERIFY(QTest::qWaitFor([&] { return Fixture::value("MF.ActuatorTotalOnOffSheet").toBool() == onOff; }, 5000));
    if (!request.isEmpty())
        QCOMPARE(m_sim->request(request, 0).control, ACK);
    const bool status = reply.mid(4, 2) == "05";
    const auto answer = m_sim->request(status ? Text(5, 0, 0, 0) : Text(0, 0, 0, 0), kReplyWait);
    QCOMPARE(answer.reply, Reply(reply));
}

void tst_MeasurexLink::setpoints()
{
    QVERIFY(load(QStringLiteral("MP")));
    // Old style: one byte per zone, 300.00 clamped to 255, never 44, with a line.
    jvl::test::LogCapture log;
    QCOMPARE(m_sim->request(Text(3, 1, 1, 2, {0x7530, 0x2710}), 0).control, ACK);
    QVERIFY(QTest::qWaitFor([] { return Fixture::values("MP.ActuatorSetpointArray").size() == 2; }, 5000));
    QCOMPARE(Fixture::value("MP.ActuatorSetpointArray", 0).toInt(), 255);
    QCOMPARE(log.matching(QStringLiteral("1 setpoint(s) above 255 clamped to 255")).size(), 1);
    QCOMPARE(Fixture::value("MP.ActuatorSetpointArray", 1).toInt(), 100);
    // A write at start s is read back from start s - 1.
    QCOMPARE(m_sim->request(Text(6, 1, 0, 1), kReplyWait).reply, Reply("010006010" "639C" "2710"));
}

void tst_MeasurexLink::refusedWrites_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("start 00") << Text(3, 1, 0, 0, {0x0100});
    QTest::newRow("short data") << Text(3, 1, 1, 3, {0x0100, 0x0200});
    QTest::newRow("end below start") << Text(3, 1, 5, 2, {0x0100});
    QTest::newRow("unknown sub-function") << Text(3, 7, 1, 1, {0x0100});
}

void tst_MeasurexLink::refusedWrites()
{
    QFETCH(QByteArray, request);
    QVERIFY(load(QStringLiteral("MW")));
    QCOMPARE(m_sim->request(request, 0).control, ACK);
    // A good write after it is the first that reaches the tag.
    QCOMPARE(m_sim->request(Text(3, 1, 1, 1, {0x0A00}), 0).control, ACK);
    QVERIFY(QTest::qWaitFor([] { return Fixture::values("MW.ActuatorSetpointArray").size() == 1; }, 5000));
    QCOMPARE(Fixture::value("MW.ActuatorSetpointArray", 0).toInt(), 26);
}

void tst_MeasurexLink::engineeringUnitRing()
{
    QVERIFY(load(QStringLiteral("ME")));
    const QString tag = QStringLiteral("ME.EngineeringUnitArray");
    // The first message fills all 11 values of each word.
    QCOMPARE(m_sim->request(Text(3, 4, 1, 2, {100, 200}), 0).control, ACK);
    QVERIFY(QTest::qWaitFor([&] { return Fixture::values(tag).size() == 22; }, 5000));
    QCOMPARE(Fixture::value(tag, 10).toDouble(), 1.0);
    QCOMPARE(Fixture::value(tag, 11).toDouble(), 2.0);
    // The next fills slot 1 of each word; sub-function 0C is engineering units too.
    QCOMPARE(m_sim->request(Text(3, 12, 1, 2, {300, 400}), 0).control, ACK);
    QVERIFY(QTest::qWaitFor([&] { return Fixture::value(tag, 12).toDouble() == 4.0; }, 5000));
    QCOMPARE(Fixture::value(tag, 1).toDouble(), 3.0);
    QCOMPARE(Fixture::value(tag, 2).toDouble(), 1.0);
    // All zeros: nothing written, the ring back at 0.
    QCOMPARE(m_sim->request(Text(3, 4, 1, 2, {0, 0}), 0).control, ACK);
    // So slot 0 is next; a lone zero between two values becomes their mean.
    QCOMPARE(m_sim->request(Text(3, 18, 1, 2, {100, 0}), 0).control, ACK);
    QVERIFY(QTest::qWaitFor([&] { return Fixture::value(tag, 11).toDouble() == 2.5; }, 5000));
    QCOMPARE(Fixture::value(tag, 0).toDouble(), 1.0);
    QCOMPARE(Fixture::value(tag, 12).toDouble(), 4.0);
}

void tst_MeasurexLink::autoManualExactRange()
{
    QVERIFY(load(QStringLiteral("MM")));
    Fixture::write(QStringLiteral("MM.ActuatorZoneAutoManualArray"), 0, JorvVArray{1, 0, 1, 1, 0, 1});
    QVERIFY(QTest::qWaitFor([] { return Fixture::values("MM.ActuatorZoneAutoManualArray").size() == 6; }, 5000));
    // Start 0 to end 3: four words, the range asked for.
    QCOMPARE(m_sim->request(Text(6, 0, 0, 3), kReplyWait).reply, Reply("01000600" "0" "0001000000010001"));
    // Sub-function 2 is refused with error 2, old style without addresses.
    QCOMPARE(m_sim->request(Text(6, 2, 0, 3), kReplyWait).reply, Reply("0000010210" "2"));
    // An unknown function: error 1 carrying it.
    QCOMPARE(m_sim->request(Text(7, 0, 0, 0), kReplyWait).reply, Reply("000001071" "01"));
}

void tst_MeasurexLink::heartBeatCountsGoodFrames_data()
{
    // fault: the wire fault that meets one request frame (sent without its ENQ, so that the
    // fault meets the frame); none: a wrong BCC. control: what the link answers to it.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<char>("control");
    QTest::addColumn<bool>("counted");
    QTest::newRow("bad BCC") << QByteArray() << NAK << false;
    QTest::newRow("corrupt") << QByteArray("corrupt 1") << NAK << false;
    QTest::newRow("drop") << QByteArray("drop 1") << NAK << false;
    // Half a frame: no ETX, no answer; the next request's ENQ starts afresh.
    QTest::newRow("truncate") << QByteArray("truncate 1") << char(0) << false;
    // Bytes of no frame after a whole one: the frame counts, the bytes are passed over.
    QTest::newRow("garbage") << QByteArray("garbage 1") << ACK << true;
}

void tst_MeasurexLink::heartBeatCountsGoodFrames()
{
    QFETCH(QByteArray, fault);
    QFETCH(char, control);
    QFETCH(bool, counted);
    QVERIFY(load(QStringLiteral("MH")));
    QCOMPARE(Fixture::value("MH.QCS.Link.HeartBeat").toInt(), 0);
    QCOMPARE(m_sim->request(Text(2, 0, 0, 0), 0).control, ACK);
    if (fault.isEmpty()) {
        QCOMPARE(m_sim->request(Text(2, 0, 0, 0), 0, Fault::BadBcc).control, control);
    } else {
        QVERIFY(jvl::sim::WireFaults::process().command(fault.toStdString()).rfind("ok ", 0) == 0);
        QCOMPARE(m_sim->request(Text(2, 0, 0, 0), 0, Fault::NoEnq).control, control);
        jvl::sim::WireFaults::process().clear();
    }
    // A read: its reply leaves after the frame counted, so the count is whole by then.
    QVERIFY(!m_sim->request(Text(0, 0, 0, 0), kReplyWait).reply.isEmpty());
    QTRY_COMPARE(Fixture::value("MH.QCS.Link.HeartBeat").toInt(), counted ? 3 : 2);
}

void tst_MeasurexLink::newStyleStationAndSwap()
{
    QVERIFY(load(QStringLiteral("MN"), {QStringLiteral("STYLE=NEW"), QStringLiteral("STATION=01")}));
    // Addressed elsewhere: neither acknowledged nor acted on.
    QCOMPARE(m_sim->request(Text(5, 0, 0, 0, {}, 5, 1), 1000).control, char(0));
    QCOMPARE(m_sim->request(Text(5, 0, 0, 0, {}, 1, 5), kReplyWait).reply, Reply("0501050010000"));
    Fixture::unload(m_loaded);
    QVERIFY(load(QStringLiteral("MN"), {QStringLiteral("STYLE=NEW"), QStringLiteral("SWAPSD=YES")}));
    QCOMPARE(m_sim->request(Text(5, 0, 0, 0, {}, 1, 5), kReplyWait).reply, Reply("0105050010000"));
    // Destination 2 keeps setpoints as doubles.
    QCOMPARE(m_sim->request(Text(3, 1, 1, 1, {0x7530}, 2, 5), 0).control, ACK);
    QVERIFY(QTest::qWaitFor([] { return Fixture::value("MN.ActuatorSetpointArray", 0).toDouble() == 300.0; }, 5000));
    QCOMPARE(m_sim->request(Text(6, 1, 0, 0, {}, 2, 5), kReplyWait).reply, Reply("020506012" "7530"));
}

void tst_MeasurexLink::subscribeForm()
{
    // Another component publishes the tags; the link reads them and asks it to write.
    const QString name = QStringLiteral("MB");
    std::vector<std::unique_ptr<jvl::Publication>> owner;
    const auto publish = [&](const char *suffix, JorvVArray values) {
        owner.push_back(std::make_unique<jvl::Publication>(nullptr, name + QLatin1String(suffix),
                                                           jvl::UserDataProperty(QStringLiteral("/"), values.size(), 1,
                                                                                 0, false)));
        owner.back()->Update(values, 0);
    };
    publish(".ActuatorTotalOnOffSheet", {true});
    publish(".ActuatorSetpointArray", {10.0, 20.0, 30.0});
    publish(".QCS.Link.HeartBeat", {0});
    QVERIFY(load(name, {QStringLiteral("--subscribe")}));
    QVERIFY(QTest::qWaitFor([&] {
        return m_sim->request(Text(6, 1, 0, 1), kReplyWait).reply == Reply("01000601003E807D0");
    }, 10000));
    QCOMPARE(m_sim->request(Text(0, 0, 0, 0), kReplyWait).reply, Reply("0000000010010"));
    QCOMPARE(m_sim->request(Text(3, 2, 2, 2, {0x1388}), 0).control, ACK);
    QVERIFY(QTest::qWaitFor([&] { return Fixture::value(name + ".ActuatorSetpointArray", 1).toInt() == 50; }, 5000));
}

void tst_MeasurexLink::replyWordsOnTheWire_data()
{
    QTest::addColumn<int>("subFunction");
    jvl::test::AddWireFieldColumns();
    // Auto/manual words are the value rounded half up: the fraction goes out rounded.
    for (jvl::test::WireFieldCase c : jvl::test::WireFieldCases(jvl::elements::WireField::Unsigned(16))) {
        if (c.name == "a fraction") {
            c.sent = true;
            c.onWire = 65535;
        }
        QTest::newRow(QByteArray("auto/manual: " + c.name).constData()) << 0 << c.written << c.sent << c.onWire;
    }
    // Setpoint words are hundredths.
    QTest::newRow("setpoint: 655.35") << 1 << QVariant(655.35) << true << qint64(65535);
    QTest::newRow("setpoint: 655.36") << 1 << QVariant(655.36) << false << qint64(0);
    QTest::newRow("setpoint: -0.004") << 1 << QVariant(-0.004) << true << qint64(0);
    QTest::newRow("setpoint: -0.01") << 1 << QVariant(-0.01) << false << qint64(0);
    QTest::newRow("setpoint: NaN") << 1 << QVariant(qQNaN()) << false << qint64(0);
    QTest::newRow("setpoint: 1e300") << 1 << QVariant(1e300) << false << qint64(0);
}

// A value that gives no reply word refuses the read with error 2 and one line: never a word
// clamped to what 4 digits carry, nor one left out so that the next move to other zones.
void tst_MeasurexLink::replyWordsOnTheWire()
{
    QFETCH(int, subFunction);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    QVERIFY(load(QStringLiteral("MT")));
    const QString tag =
        subFunction == 1 ? QStringLiteral("MT.ActuatorSetpointArray") : QStringLiteral("MT.ActuatorZoneAutoManualArray");
    Fixture::write(tag, 0, JorvVArray{written, 1});
    QVERIFY(QTest::qWaitFor([&] { return Fixture::values(tag).size() == 2; }, 5000));
    QCOMPARE(Fixture::value(tag, 0).toString(), written.toString());
    jvl::test::LogCapture log;
    const QByteArray sub = QByteArray::number(subFunction).rightJustified(2, '0');
    const QByteArray second = subFunction == 1 ? "0064" : "0001";
    const QByteArray expected = sent ? "010006" + sub + "0" + QByteArray::number(onWire, 16).toUpper().rightJustified(4, '0')
                                           + second
                                     : "000001" + sub + "1" "02";
    QCOMPARE(m_sim->request(Text(6, subFunction, 0, 1), kReplyWait).reply, Reply(expected));
    QCOMPARE(log.matching(jvl::test::UnfitLine()).size(), sent ? 0 : 1);
}

// The QCS reads the setpoints every cycle, here in two requests of which only the second meets
// a value that gives no word: the line is thinned over the cycles (1st, 10th...), the clean
// first request of each cycle does not start it afresh, a cycle whose words all fit does.
void tst_MeasurexLink::replyLinesThinnedOverCycles()
{
    QVERIFY(load(QStringLiteral("MC")));
    const QString tag = QStringLiteral("MC.ActuatorSetpointArray");
    const auto fill = [&](double zone7) {
        JorvVArray values;
        for (int z = 0; z < 10; ++z)
            values.append(z == 7 ? zone7 : double(z));
        Fixture::write(tag, 0, values);
        return QTest::qWaitFor([&] { return Fixture::value(tag, 7).toDouble() == zone7; }, 5000);
    };
    // One cycle: indices 0..4, then 5..9; whether the second is answered with words.
    const QByteArray first = Reply("010006010" "0000" "0064" "00C8" "012C" "0190");
    const auto cycle = [&]() -> int {
        if (m_sim->request(Text(6, 1, 0, 4), kReplyWait).reply != first)
            return -1;
        const QByteArray second = m_sim->request(Text(6, 1, 5, 9), kReplyWait).reply;
        return second == Reply("0000010110" "2") ? 0 : second.size() > 20 ? 1 : -1;
    };
    const QString line = QStringLiteral("does not fit a reply word");
    QVERIFY(fill(700.0));
    jvl::test::LogCapture log;
    for (int c = 0; c < 12; ++c)
        QCOMPARE(cycle(), 0);
    QStringList lines = log.matching(line);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(1).contains(QStringLiteral("(10 so far)")), qPrintable(lines.at(1)));

    // A cycle whose words all fit ends the run; the next unfit value starts a new one.
    QVERIFY(fill(7.0));
    QCOMPARE(cycle(), 1);
    QVERIFY(fill(700.0));
    QCOMPARE(cycle(), 0);
    lines = log.matching(line);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(!lines.at(2).contains(QStringLiteral("so far")), qPrintable(lines.at(2)));
}

// The QCS changes its ranges so that the index whose value gave no word is no longer asked
// for: once a whole round of the new ranges went by without it, its run is over, and the next
// value that gives no word, at another index, is named at once as the first of a new run.
void tst_MeasurexLink::replyLinesStartAfreshOnceAnIndexIsNoLongerRequested()
{
    QVERIFY(load(QStringLiteral("MN")));
    const QString tag = QStringLiteral("MN.ActuatorSetpointArray");
    // Index z holds z (word z x 100), the given index 700 (no word).
    const auto fill = [&](int index) {
        JorvVArray values;
        for (int z = 0; z < 10; ++z)
            values.append(z == index ? 700.0 : double(z));
        Fixture::write(tag, 0, values);
        return QTest::qWaitFor([&] { return Fixture::value(tag, index).toDouble() == 700.0; }, 5000);
    };
    const auto read = [&](int start, int end) { return m_sim->request(Text(6, 1, start, end), kReplyWait).reply; };
    const QByteArray first = Reply("010006010" "0000" "0064" "00C8" "012C" "0190");
    const QByteArray refused = Reply("0000010110" "2");
    const QString line = QStringLiteral("does not fit a reply word");
    QVERIFY(fill(7));
    jvl::test::LogCapture log;
    // The rounds of the first ranges: indices 0..4, then 5..9, refused for index 7.
    for (int c = 0; c < 2; ++c) {
        QCOMPARE(read(0, 4), first);
        QCOMPARE(read(5, 9), refused);
    }
    QCOMPARE(log.matching(line).size(), 1);

    // The QCS now asks for indices 0..4, then 5 and 6 only: two rounds, every word fits.
    for (int c = 0; c < 2; ++c) {
        QCOMPARE(read(0, 4), first);
        QCOMPARE(read(5, 6), Reply("010006010" "01F4" "0258"));
    }
    // Index 6 gives no word: a line of its own, the first of its run.
    QVERIFY(fill(6));
    QCOMPARE(read(0, 4), first);
    QCOMPARE(read(5, 6), refused);
    const QStringList lines = log.matching(line);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(1).contains(QStringLiteral("%1 [6] <700>").arg(tag)), qPrintable(lines.at(1)));
    QVERIFY2(!lines.at(1).contains(QStringLiteral("so far")), qPrintable(lines.at(1)));
}

// A destination whose port is a number no TCP port holds: the instance does not start, and
// never connects to the default port in its place.
void tst_MeasurexLink::destinationPortThatIsNone_data()
{
    QTest::addColumn<QString>("destination");
    QTest::newRow("beyond 16 bits") << "127.0.0.1:69537";
    QTest::newRow("beyond 64 bits") << "127.0.0.1:99999999999999999999";
}

void tst_MeasurexLink::destinationPortThatIsNone()
{
    QFETCH(QString, destination);
    jvl::test::LogCapture log;
    m_loaded = m_fixture->load(QStringLiteral("MD"), kPlugin, {destination});
    QVERIFY(QTest::qWaitFor(
        [&] { return log.contains(QStringLiteral("not started: destination '%1'").arg(destination)); }, 20000));
    QVERIFY(!Fixture::published(QStringLiteral("MD.QCS.Link.HeartBeat")));
}

QTEST_GUILESS_MAIN(tst_MeasurexLink)
#include "tst_measurexlink.moc"
