// What reaches the actuators of a value written to a tag that goes out in a field of a frame
// or of a line: one table per family, each row written to one running instance (loaded through
// the real loader at the family's first row) and checked on the peer's side. The largest and
// least values that fit go out exactly; a value beyond the field, a fraction of a whole field,
// 1e300 and inf send nothing, give one line and leave the tag at the value in force. A text
// that is no number leaves its zone as it is, with a line of its own, while the other zones of
// its window are taken.
#include "echocapture.h"

#include <seriallinesimulator.h>
#include <wylandsimulator.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtTest/QtTest>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::EchoCapture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;
using C = jvl::ActuatorCommand;
using jvl::elements::WireField;

namespace {

const char kPlugin[] = "jorv3jserial";

QString linkWord(const QString &prefix, quint16 port)
{
    return QStringLiteral("%1.Link.Settings=127.0.0.1:%2").arg(prefix).arg(port);
}

// The refusal lines of the tag since the capture began.
int unfitLines(const LogCapture &log, const QString &tag)
{
    int n = 0;
    for (const QString &line : log.lines()) {
        if (line.contains(jvl::test::UnfitLine()) && line.contains(tag + QLatin1Char(' ')))
            ++n;
    }
    return n;
}

// The lines of elements that are no number, their zones left as they are, since the capture
// began.
int noNumberLines(const LogCapture &log, const QString &tag)
{
    int n = 0;
    for (const QString &line : log.lines()) {
        if (line.contains(QStringLiteral(" is no number: ")) && line.contains(tag + QLatin1Char(' ')))
            ++n;
    }
    return n;
}

// The line a refused value gives: a number that does not fit refuses its write, a text that is
// no number leaves its zone.
int refusalLines(const LogCapture &log, const QString &tag, const QVariant &written)
{
    return jvl::elements::IsNumber(written) ? unfitLines(log, tag) : noNumberLines(log, tag);
}

// The lines of a value of the zone that was not sent when due ("not sent"), and of those the
// ones that begin a run (a repeat says how many so far).
QStringList notSentLines(const LogCapture &log, const QString &tag, int zone)
{
    QStringList out;
    const QString head = QStringLiteral("%1 [%2] ").arg(tag).arg(zone);
    for (const QString &line : log.lines()) {
        if (line.contains(head) && line.contains(QStringLiteral(": not sent ***")))
            out << line;
    }
    return out;
}

int runsBegun(const QStringList &lines)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(QStringLiteral(" so far)")) ? 0 : 1;
    return n;
}

// A block-protocol instance of system 3 with two zones on the actuator-line simulator.
struct BlockLine
{
    BlockLine(ActuatorTestFixture &fixture, const QString &name,
              const QList<QPair<const char *, JorvVArray>> &stored = {})
        : p(name + QStringLiteral(".J-Serial"))
    {
        simulator.setSpeed(0);
        if (!simulator.listen(0) || !fixture.seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{2})
            || !fixture.seedTag(p, "jserial", ".VerboseLevel", JorvVArray{3})
            || !fixture.seedTag(p, "jserial", ".Setup.SimulationMode", JorvVArray{false}))
            return;
        for (const auto &s : stored) {
            if (!fixture.seedTag(p, "jserial", s.first, s.second))
                return;
        }
        loader = fixture.load(name, kPlugin, {linkWord(p, simulator.port())});
    }
    ~BlockLine()
    {
        Fixture::unload(loader);
        simulator.stop();
    }
    // Both zones initialised (stopped first, so that a set-point is no longer taken over by
    // the encoder's position), then polled.
    bool ready() const
    {
        return Fixture::list(p + ".Act.Status") == (QVariantList{2, 2}) && !sent(C::StopPositioning, 0).isEmpty()
               && Fixture::list(p + ".Act.InitStatus") == (QVariantList{0, 0});
    }
    // The requests of the code to zone 1 (or the address) from the first-th on.
    QList<jvl::SerialLineSimulator::Request> sent(C code, int first, int address = 1) const
    {
        QList<jvl::SerialLineSimulator::Request> out;
        const std::vector<jvl::SerialLineSimulator::Request> all = simulator.requests();
        for (size_t k = size_t(first); k < all.size(); ++k) {
            if (all[k].code == int(code) && all[k].address == address)
                out << all[k];
        }
        return out;
    }
    // The register writes to zone 1 from the first-th on: "K" frames with "W" or a parameter of
    // blanks only (a write without its register).
    QList<jvl::SerialLineSimulator::Request> registerWrites(int first) const
    {
        QList<jvl::SerialLineSimulator::Request> out;
        const std::vector<jvl::SerialLineSimulator::Request> all = simulator.requests();
        for (size_t k = size_t(first); k < all.size(); ++k) {
            if (all[k].address == 1 && all[k].command == 'K'
                && (all[k].parameter.isEmpty() || all[k].parameter.startsWith('W')))
                out << all[k];
        }
        return out;
    }
    int presenceQueries(int first) const
    {
        int n = 0;
        const std::vector<jvl::SerialLineSimulator::Request> all = simulator.requests();
        for (size_t k = size_t(first); k < all.size(); ++k)
            n += all[k].code == int(C::QueryActuatorsPresent) ? 1 : 0;
        return n;
    }

    jvl::SerialLineSimulator simulator{2};
    QString p;
    jvl::test::LoadedPlugin loader;
};

// Whether a frame of the command to zone 1 went out; writes the command again once the zone's
// command fell back to reading its position without one: a command written while the
// sequencer is between the command and the positioning pass of the zone gives way to the
// position read, and the next write gets through.
template <typename Sent>
bool commandSent(const QString &p, int code, Sent sent, int zone = 0)
{
    if (sent())
        return true;
    if (Fixture::value(p + ".Set.Command", zone).toInt() == int(C::ReadActuatorPosition))
        Fixture::write(p + ".Set.Command", zone, QVariant(code));
    return false;
}

qint64 hexOf(const QByteArray &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 16);
    return ok ? v : -1;
}

// Rows of a position in the 24-bit position text without position limits, (p + 20) x 100
// counts: the largest and least that fit, the rows of `within`, then those that send nothing.
void AddPositionTextRows(const QVector<jvl::test::WireFieldCase> &within = {})
{
    jvl::test::AddWireFieldColumns();
    QTest::newRow("largest that fits") << QVariant(167752.15) << true << qint64(0xFFFFFF);
    QTest::newRow("least that fits") << QVariant(-83906.08) << true << qint64(0x800000);
    for (const jvl::test::WireFieldCase &c : within)
        QTest::newRow(c.name.constData()) << c.written << c.sent << c.onWire;
    QTest::newRow("one beyond") << QVariant(167752.16) << false << qint64(0);
    QTest::newRow("one below the least") << QVariant(-83906.09) << false << qint64(0);
    QTest::newRow("1e300") << QVariant(1e300) << false << qint64(0);
    QTest::newRow("text, no number: left") << QVariant(QStringLiteral("none")) << false << qint64(0);
}

// The row's value as a write parameter text.
QVariant asText(const QVariant &v)
{
    return QVariant(v.toString());
}

} // namespace

class tst_JSerialWireFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void laggingMaximum_data();
    void laggingMaximum();
    void laggingStopsFittingWhenTheSlopeGrows();
    void notSentLinesStartAfreshOnceTheValueGoesOut();
    void lvdtSetupWithoutASlopeStartsAfreshOnceSent();
    void windowsLeaveTextsAndRefuseUnfitNumbers_data();
    void windowsLeaveTextsAndRefuseUnfitNumbers();
    void setpoints_data();
    void setpoints();
    void writePositions_data();
    void writePositions();
    void writePositionBeyondTheLimitsIsLimited();
    void writeRefusedWholeWritesNoLimitedPosition();
    void rebootedZoneWithoutAPositionTextAwaitsTheStatusReset();
    void registerWords_data();
    void registerWords();
    void triggerDelay_data();
    void triggerDelay();
    void legacyPresets_data();
    void legacyPresets();
    void legacyPresetLinesNameEachZone();

private:
    // The family's instance, started at its first row and kept for the others.
    BlockLine &line(const QString &name, const QList<QPair<const char *, JorvVArray>> &stored = {});

    // A legacy system 15 instance of eight zones on the Wyland bus master at port, loaded once
    // its one slave is found.
    bool loadLegacyLine(const QString &name, quint16 port, jvl::test::LoadedPlugin *loader)
    {
        const QString p = name + QStringLiteral(".J-Serial");
        if (!m_fixture->seedTag(p, "jserial", ".Setup.ActuatorSystem", JorvVArray{15})
            || !m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{8})
            || !m_fixture->seedTag(p, "jserial", ".Setup.SimulationMode", JorvVArray{false}))
            return false;
        *loader = m_fixture->load(name, kPlugin, {linkWord(p, port)});
        return QTest::qWaitFor([&p] { return Fixture::value(p + ".Act.NbrSlaves").toInt() == 1; }, 30000);
    }

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    std::map<QString, std::unique_ptr<BlockLine>> m_lines;
    // The value each family's tag holds in force.
    std::map<QString, QVariant> m_inForce;
};

void tst_JSerialWireFields::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_JSerialWireFields::cleanupTestCase()
{
    m_lines.clear();
}

BlockLine &tst_JSerialWireFields::line(const QString &name, const QList<QPair<const char *, JorvVArray>> &stored)
{
    // One family's instance runs at a time.
    for (auto it = m_lines.begin(); it != m_lines.end();)
        it = it->first == name ? std::next(it) : m_lines.erase(it);
    std::unique_ptr<BlockLine> &l = m_lines[name];
    if (!l)
        l = std::make_unique<BlockLine>(*m_fixture, name, stored);
    return *l;
}

// The lagging maximum goes out scaled by the slope (100) as a word: 655.35 is FFFF.
void tst_JSerialWireFields::laggingMaximum_data()
{
    jvl::test::AddWireFieldColumns();
    QTest::newRow("largest that fits") << QVariant(655.35) << true << qint64(0xFFFF);
    QTest::newRow("least that fits") << QVariant(0.0) << true << qint64(0);
    QTest::newRow("a fraction of a count rounds") << QVariant(1.234) << true << qint64(123);
    QTest::newRow("one beyond") << QVariant(655.36) << false << qint64(0);
    QTest::newRow("-1 count, unsigned field") << QVariant(-0.01) << false << qint64(0);
    QTest::newRow("a huge lagging maximum, 1e300") << QVariant(1e300) << false << qint64(0);
    QTest::newRow("text, no number: left") << QVariant(QStringLiteral("none")) << false << qint64(0);
}

void tst_JSerialWireFields::laggingMaximum()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    BlockLine &l = line(QStringLiteral("WFL"));
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    QVariant &inForce = m_inForce[QStringLiteral("lagging")];
    if (!inForce.isValid())
        inForce = Fixture::value(l.p + ".Set.LaggingMax", 0);

    LogCapture log;
    const int mark = l.simulator.requestCount();
    Fixture::write(l.p + ".Set.LaggingMax", 0, written);
    if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(!l.sent(C::WriteLaggingMax, mark).isEmpty(), 20000);
        QCOMPARE(hexOf(l.sent(C::WriteLaggingMax, mark).first().parameter), onWire);
        QCOMPARE(Fixture::value(l.p + ".Set.LaggingMax", 0).toDouble(), written.toDouble());
        QCOMPARE(unfitLines(log, l.p + ".Set.LaggingMax"), 0);
        inForce = written;
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(l.presenceQueries(mark) >= 3, 20000);
    // Only the value in force goes out (again while the actuator reports another).
    const qint64 word = qint64(std::floor(inForce.toDouble() * 100.0 + 0.5));
    for (const jvl::SerialLineSimulator::Request &r : l.sent(C::WriteLaggingMax, mark))
        QCOMPARE(hexOf(r.parameter), word);
    QTRY_COMPARE_WITH_TIMEOUT(refusalLines(log, l.p + ".Set.LaggingMax", written), 1, 20000);
    QCOMPARE(unfitLines(log, l.p + ".Set.LaggingMax") + noNumberLines(log, l.p + ".Set.LaggingMax"), 1);
    QTRY_COMPARE(Fixture::value(l.p + ".Set.LaggingMax", 0), inForce);
}

// A lagging maximum taken at one slope that no longer fits at a greater one is not sent, with
// a line, until it fits again.
void tst_JSerialWireFields::laggingStopsFittingWhenTheSlopeGrows()
{
    BlockLine l(*m_fixture, QStringLiteral("WFS"));
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    int mark = l.simulator.requestCount();
    Fixture::write(l.p + ".Set.LaggingMax", 0, QVariant(600.0));
    QTRY_VERIFY_WITH_TIMEOUT(!l.sent(C::WriteLaggingMax, mark).isEmpty(), 20000);
    QCOMPARE(hexOf(l.sent(C::WriteLaggingMax, mark).first().parameter), qint64(60000));

    LogCapture log;
    mark = l.simulator.requestCount();
    Fixture::write(l.p + ".Setup.PositionSlope", 0, QVariant(200.0));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("does not fit the lagging word")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(l.presenceQueries(mark) >= 3, 20000);
    QVERIFY(l.sent(C::WriteLaggingMax, mark).isEmpty());
    QVERIFY(log.contains(l.p + QStringLiteral(".Set.LaggingMax [0] <600> does not fit")));

    // A value that fits at the new slope goes out again (300 would not: the actuator holds its
    // word, 60000, already).
    mark = l.simulator.requestCount();
    Fixture::write(l.p + ".Set.LaggingMax", 0, QVariant(250.0));
    QTRY_VERIFY_WITH_TIMEOUT(!l.sent(C::WriteLaggingMax, mark).isEmpty(), 20000);
    QCOMPARE(hexOf(l.sent(C::WriteLaggingMax, mark).first().parameter), qint64(50000));
}

// Without position limits a set-point goes out as (p + 20) x 100 in the 24-bit position text,
// negative counts as their two's complement.
void tst_JSerialWireFields::setpoints_data()
{
    AddPositionTextRows({{"-1 count, every bit", QVariant(-20.01), true, 0xFFFFFF},
                         {"within the range", QVariant(30.0), true, 5000}});
}

void tst_JSerialWireFields::setpoints()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    BlockLine &l = line(QStringLiteral("WFP"), {{".Setup.PositionMaximum", JorvVArray{0.0}}});
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    QVariant &inForce = m_inForce[QStringLiteral("setpoints")];
    if (!inForce.isValid())
        inForce = Fixture::value(l.p + ".Set.Position", 0);

    LogCapture log;
    const int mark = l.simulator.requestCount();
    Fixture::write(l.p + ".Set.Position", 0, written);
    if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(!l.sent(C::GoToPosition, mark).isEmpty(), 20000);
        QCOMPARE(hexOf(l.sent(C::GoToPosition, mark).first().parameter), onWire);
        QCOMPARE(unfitLines(log, l.p + ".Set.Position"), 0);
        inForce = written;
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(l.presenceQueries(mark) >= 3, 20000);
    QVERIFY(l.sent(C::GoToPosition, mark).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(refusalLines(log, l.p + ".Set.Position", written), 1, 20000);
    QCOMPARE(unfitLines(log, l.p + ".Set.Position") + noNumberLines(log, l.p + ".Set.Position"), 1);
    QTRY_COMPARE(Fixture::value(l.p + ".Set.Position", 0), inForce);
}

// Without position limits a write position goes out in the same 24-bit position text with
// command 13, which each row writes after the position: a refused position leaves the one in
// force to be written.
void tst_JSerialWireFields::writePositions_data()
{
    AddPositionTextRows();
}

void tst_JSerialWireFields::writePositions()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    BlockLine &l = line(QStringLiteral("WFB"), {{".Setup.PositionMaximum", JorvVArray{0.0}}});
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    QTRY_COMPARE(Fixture::value(l.p + ".Set.Command", 0).toInt(), int(C::ReadActuatorPosition));
    QVariant &inForce = m_inForce[QStringLiteral("writePositions")];
    if (!inForce.isValid())
        inForce = Fixture::value(l.p + ".Set.WritePosition", 0);

    LogCapture log;
    const int mark = l.simulator.requestCount();
    Fixture::write(l.p + ".Set.WritePosition", 0, written);
    Fixture::write(l.p + ".Set.Command", 0, QVariant(int(C::WriteActuatorPosition)));
    QTRY_VERIFY_WITH_TIMEOUT(commandSent(l.p, int(C::WriteActuatorPosition),
                                         [&] { return !l.sent(C::WriteActuatorPosition, mark).isEmpty(); }),
                             20000);
    const qint64 counts = sent ? onWire : qint64(std::floor((inForce.toDouble() + 20.0) * 100.0 + 0.5)) & 0xFFFFFF;
    QCOMPARE(hexOf(l.sent(C::WriteActuatorPosition, mark).first().parameter), counts);
    QTRY_COMPARE_WITH_TIMEOUT(refusalLines(log, l.p + ".Set.WritePosition", written), sent ? 0 : 1, 20000);
    QCOMPARE(unfitLines(log, l.p + ".Set.WritePosition") + noNumberLines(log, l.p + ".Set.WritePosition"),
             sent ? 0 : 1);
    QTRY_COMPARE(Fixture::value(l.p + ".Set.WritePosition", 0), sent ? written : inForce);
    if (sent)
        inForce = written;
}

// Within the position limits (0 .. 100 %) a write position beyond them is written as the
// nearest limit, with a line.
void tst_JSerialWireFields::writePositionBeyondTheLimitsIsLimited()
{
    BlockLine l(*m_fixture, QStringLiteral("WFC"));
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    LogCapture log;
    const int mark = l.simulator.requestCount();
    Fixture::write(l.p + ".Set.WritePosition", 0, QVariant(150.0));
    Fixture::write(l.p + ".Set.Command", 0, QVariant(int(C::WriteActuatorPosition)));
    QTRY_VERIFY_WITH_TIMEOUT(commandSent(l.p, int(C::WriteActuatorPosition),
                                         [&] { return !l.sent(C::WriteActuatorPosition, mark).isEmpty(); }),
                             20000);
    QCOMPARE(hexOf(l.sent(C::WriteActuatorPosition, mark).first().parameter), qint64(12000));
    QVERIFY(log.contains(QStringLiteral("write position 150 of zone #1 lies beyond the position limits 0 to 100: "
                                        "100 is written")));
    QCOMPARE(unfitLines(log, l.p + ".Set.WritePosition"), 0);
}

// A write whose later element does not fit is refused whole: a position before it that lies
// beyond the limits is not written, and no line says it is. At a slope of 200000 the limits
// (0 .. 100 %) scale to 4000000 .. 24000000 counts, of which the 24 bits hold up to 63.88 %:
// -50 % would be written as 0 %, 90 % has no position text.
void tst_JSerialWireFields::writeRefusedWholeWritesNoLimitedPosition()
{
    BlockLine l(*m_fixture, QStringLiteral("WFE"));
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    Fixture::write(l.p + ".Setup.PositionSlope", 0, QVariant(200000.0));
    QTRY_COMPARE(Fixture::value(l.p + ".Setup.PositionSlope", 0).toDouble(), 200000.0);
    const QVariantList inForce = Fixture::list(l.p + ".Set.WritePosition");
    LogCapture log;
    Fixture::write(l.p + ".Set.WritePosition", 0, JorvVArray{QVariant(-50.0), QVariant(90.0)});
    QTRY_COMPARE_WITH_TIMEOUT(unfitLines(log, l.p + ".Set.WritePosition"), 1, 20000);
    QVERIFY(log.contains(l.p + QStringLiteral(".Set.WritePosition [1] <90> does not fit")));
    QVERIFY(!log.contains(QStringLiteral("lies beyond the position limits")));
    QTRY_COMPARE(Fixture::list(l.p + ".Set.WritePosition"), inForce);
}

// A rebooted zone is written its set-point; one that no longer fits the position text at the
// slope in force is not sent, and the sequencer waits for the reply of the status reset sent
// before it rather than for one to the write (whose wait would run out first).
void tst_JSerialWireFields::rebootedZoneWithoutAPositionTextAwaitsTheStatusReset()
{
    BlockLine l(*m_fixture, QStringLiteral("WFQ"));
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    Fixture::write(l.p + ".Set.Position", 0, QVariant(50.0));
    QTRY_COMPARE(Fixture::value(l.p + ".Set.Position", 0).toDouble(), 50.0);
    // (50 + 20) x 1e6 counts are beyond the 24 bits.
    Fixture::write(l.p + ".Setup.PositionSlope", 0, QVariant(1e6));
    QTRY_COMPARE(Fixture::value(l.p + ".Setup.PositionSlope", 0).toDouble(), 1e6);

    LogCapture log;
    l.simulator.reboot(0);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("writing position to actuator #1: 50")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(l.p + QStringLiteral(".Set.WritePosition [0] <50> does not fit")), 20000);
    // Two poll cycles later the wait after the write is long over: it never waited for 'w'.
    const int mark = l.simulator.requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(l.presenceQueries(mark) >= 2, 20000);
    QVERIFY(!log.contains(QStringLiteral("command char 'w', actuator #1")));
}

// A register write (commands 64 to 71) carries the zone's write parameter text as the word
// "Wnn%04X"; each row writes the text, then the command. The text in force before each row
// is empty, which is no word: a text refused on its own write leaves no word to send either.
void tst_JSerialWireFields::registerWords_data()
{
    QTest::addColumn<int>("reg");
    jvl::test::AddWireFieldColumns();
    // W01 and W07: unsigned decimal words.
    for (int reg : {1, 7}) {
        const QByteArray label = "W0" + QByteArray::number(reg);
        for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(WireField::Unsigned(16)))
            QTest::newRow((label + ": " + c.name).constData()) << reg << asText(c.written) << c.sent << c.onWire;
        QTest::newRow((label + ": inf").constData()) << reg << QVariant("inf") << false << qint64(0);
    }
    // W04 and W05: whole numbers, both forms of a 16-bit word.
    for (int reg : {4, 5}) {
        const QByteArray label = "W0" + QByteArray::number(reg);
        for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(WireField::Pattern(16)))
            QTest::newRow((label + ": " + c.name).constData()) << reg << asText(c.written) << c.sent << c.onWire;
        QTest::newRow((label + ": inf").constData()) << reg << QVariant("inf") << false << qint64(0);
    }
    // W02, W03 and W08: positions scaled by the slope (100); W06: a temperature by 4.41818.
    for (int reg : {2, 3, 8}) {
        const QByteArray label = "W0" + QByteArray::number(reg);
        QTest::newRow((label + ": largest that fits").constData()) << reg << QVariant("655.35") << true << qint64(0xFFFF);
        QTest::newRow((label + ": least that fits").constData()) << reg << QVariant("-327.68") << true << qint64(0x8000);
        QTest::newRow((label + ": -1 count, every bit").constData()) << reg << QVariant("-0.01") << true << qint64(0xFFFF);
        QTest::newRow((label + ": one beyond").constData()) << reg << QVariant("655.36") << false << qint64(0);
        QTest::newRow((label + ": one below the least").constData()) << reg << QVariant("-327.69") << false << qint64(0);
        QTest::newRow((label + ": 1e300").constData()) << reg << QVariant("1e300") << false << qint64(0);
        QTest::newRow((label + ": inf").constData()) << reg << QVariant("inf") << false << qint64(0);
        QTest::newRow((label + ": text, no number").constData()) << reg << QVariant("none") << false << qint64(0);
    }
    QTest::newRow("W06: 55 deg C") << 6 << QVariant("55") << true << qint64(243);
    QTest::newRow("W06: largest that fits") << 6 << QVariant("14833") << true << qint64(65535);
    QTest::newRow("W06: one beyond") << 6 << QVariant("14833.2") << false << qint64(0);
    QTest::newRow("W06: 1e300") << 6 << QVariant("1e300") << false << qint64(0);
    QTest::newRow("W06: inf") << 6 << QVariant("inf") << false << qint64(0);
    QTest::newRow("W06: -inf") << 6 << QVariant("-inf") << false << qint64(0);
    QTest::newRow("W06: text, no number") << 6 << QVariant("none") << false << qint64(0);
}

void tst_JSerialWireFields::registerWords()
{
    QFETCH(int, reg);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    BlockLine &l = line(QStringLiteral("WFR"));
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    const int code = int(C::WriteSerialNumber) + reg - 1;
    Fixture::write(l.p + ".Set.WriteParameter", 0, QVariant(QString()));
    QTRY_COMPARE(Fixture::value(l.p + ".Set.WriteParameter", 0).toString(), QString());
    QTRY_COMPARE(Fixture::value(l.p + ".Set.Command", 0).toInt(), int(C::ReadActuatorPosition));

    LogCapture log;
    const int mark = l.simulator.requestCount();
    Fixture::write(l.p + ".Set.WriteParameter", 0, written);
    Fixture::write(l.p + ".Set.Command", 0, QVariant(code));
    const QByteArray head = QStringLiteral("W%1").arg(reg, 2, 10, QLatin1Char('0')).toLatin1();
    if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(commandSent(l.p, code, [&] { return !l.sent(C(code), mark).isEmpty(); }), 20000);
        const QByteArray parameter = l.sent(C(code), mark).first().parameter;
        QCOMPARE(parameter.left(3), head);
        QCOMPARE(parameter.size(), 7);
        QCOMPARE(hexOf(parameter.mid(3)), onWire);
        const int held = reg == 1 ? int(l.simulator.serialNumber(0) & 0xFFFF) : int(l.simulator.registerValue(0, reg));
        QCOMPARE(held, int(onWire));
        QCOMPARE(unfitLines(log, l.p + ".Set.WriteParameter"), 0);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(l.presenceQueries(mark) >= 3, 20000);
    QVERIFY(l.registerWrites(mark).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(unfitLines(log, l.p + ".Set.WriteParameter") >= 1, 20000);
    // One line for each write refused: the text's own when no register takes it, and the
    // command's, which has no word to write.
    const bool textRefused = Fixture::value(l.p + ".Set.WriteParameter", 0).toString() != written.toString();
    QCOMPARE(unfitLines(log, l.p + ".Set.WriteParameter"), textRefused ? 2 : 1);
    QCOMPARE(Fixture::value(l.p + ".Set.Command", 0).toInt(), int(C::ReadActuatorPosition));
}

// The trigger delay of a ModuleTherm IR rack (system 11) goes out as a word with command 104.
// Each row writes a delay of 2 first, then the row's value and the command: a refused value
// leaves 2 to be sent.
void tst_JSerialWireFields::triggerDelay_data()
{
    jvl::test::AddWireFieldColumns();
    jvl::test::AddWireFieldRows("trigger delay", WireField::Unsigned(16));
}

void tst_JSerialWireFields::triggerDelay()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    EchoCapture capture(true);
    QVERIFY(capture.listen(QHostAddress::LocalHost, 0));
    const QString name = QStringLiteral("WFT%1").arg(QTest::currentDataTag()).remove(QRegularExpression("[^A-Za-z0-9]"));
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.ActuatorSystem", JorvVArray{11}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{2}));
    auto loader = m_fixture->load(name, kPlugin, {linkWord(p, capture.serverPort())});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}), 30000);
    Fixture::write(p + ".Set.TriggerDelay", 0, QVariant(2));
    QTRY_COMPARE(Fixture::value(p + ".Set.TriggerDelay", 0).toInt(), 2);

    LogCapture log;
    const int mark = capture.frames.size();
    Fixture::write(p + ".Set.TriggerDelay", 0, written);
    Fixture::write(p + ".Set.Command", 0, QVariant(int(C::WriteTriggerDelay)));
    // Simulating, a request already has the shape of its reply.
    const unsigned char character = jvl::ActuatorCommandInfo(int(C::WriteTriggerDelay)).reply;
    auto delays = [&] {
        QList<qint64> out;
        for (int k = mark; k < capture.frames.size(); ++k) {
            if (capture.frames[k].character == character && capture.frames[k].address == 1)
                out << hexOf(capture.frames[k].parameter);
        }
        return out;
    };
    QTRY_VERIFY_WITH_TIMEOUT(commandSent(p, int(C::WriteTriggerDelay), [&] { return !delays().isEmpty(); }), 20000);
    QCOMPARE(delays().first(), sent ? onWire : qint64(2));
    QCOMPARE(refusalLines(log, p + ".Set.TriggerDelay", written), sent ? 0 : 1);
    QCOMPARE(unfitLines(log, p + ".Set.TriggerDelay") + noNumberLines(log, p + ".Set.TriggerDelay"), sent ? 0 : 1);
    QTRY_COMPARE(Fixture::value(p + ".Set.TriggerDelay", 0), sent ? QVariant(int(onWire)) : QVariant(2));
    Fixture::unload(loader);
}

// A legacy line (system 15) presets a zone's counter to its write position with command 13:
// "I" and the zone's entry, its code m + 0x8000 with m = (p - 100) x -40 in 16 bits. Each row
// writes the position, then the command.
void tst_JSerialWireFields::legacyPresets_data()
{
    jvl::test::AddWireFieldColumns();
    QTest::newRow("largest code that fits") << QVariant(-719.175) << true << qint64(0xFFFF);
    QTest::newRow("least code that fits") << QVariant(919.2) << true << qint64(0x0000);
    QTest::newRow("50 %") << QVariant(50.0) << true << qint64(0x87D0);
    QTest::newRow("one beyond") << QVariant(-719.2) << false << qint64(0);
    QTest::newRow("one below the least") << QVariant(919.225) << false << qint64(0);
    QTest::newRow("1e300") << QVariant(1e300) << false << qint64(0);
    QTest::newRow("text, no number: left") << QVariant(QStringLiteral("none")) << false << qint64(0);
}

void tst_JSerialWireFields::legacyPresets()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    jvl::WylandSimulator simulator(1);
    QVERIFY(simulator.listen(0));
    const QString name = QStringLiteral("WFW%1").arg(QTest::currentDataTag()).remove(QRegularExpression("[^A-Za-z0-9]"));
    const QString p = name + QStringLiteral(".J-Serial");
    jvl::test::LoadedPlugin loader;
    QVERIFY(loadLegacyLine(name, simulator.port(), &loader));
    const QVariant inForce = Fixture::value(p + ".Set.WritePosition", 1);

    LogCapture log;
    const int mark = simulator.requestCount();
    Fixture::write(p + ".Set.WritePosition", 1, written);
    Fixture::write(p + ".Set.Command", 1, QVariant(int(C::WriteActuatorPosition)));
    auto presets = [&] {
        QStringList out;
        const std::vector<jvl::WylandSimulator::Request> all = simulator.requests();
        for (size_t k = size_t(mark); k < all.size(); ++k) {
            const QString command = QString::fromStdString(all[k].command);
            if (command.startsWith(QLatin1Char('I')) && command.size() > 1)
                out << command;
        }
        return out;
    };
    // The command presets the write position in force: the written one when it was taken,
    // else the one before (0 %, code 0x8FA0).
    QTRY_VERIFY_WITH_TIMEOUT(!presets().isEmpty(), 30000);
    const qint64 code = sent ? onWire : qint64(jvl::WylandSimulator::code(inForce.toDouble()));
    QCOMPARE(presets().first(), QStringLiteral("I01%1").arg(code, 4, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(refusalLines(log, p + ".Set.WritePosition", written), sent ? 0 : 1);
    QCOMPARE(unfitLines(log, p + ".Set.WritePosition") + noNumberLines(log, p + ".Set.WritePosition"), sent ? 0 : 1);
    QTRY_COMPARE(Fixture::value(p + ".Set.WritePosition", 1), sent ? written : inForce);
    Fixture::unload(loader);
}

// A value due every cycle that stops fitting is not sent, with a line per zone thinned while it
// stays unfit (the 1st, 10th, 100th...). Once the zone's value goes out again its run is over:
// the next refusal is named at once, as the first of a new run.
void tst_JSerialWireFields::notSentLinesStartAfreshOnceTheValueGoesOut()
{
    BlockLine l(*m_fixture, QStringLiteral("WFA"));
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    const QString tag = l.p + QStringLiteral(".Set.LaggingMax");
    auto bothSent = [&l](int mark, qint64 word) {
        for (int address : {1, 2}) {
            const QList<jvl::SerialLineSimulator::Request> sent = l.sent(C::WriteLaggingMax, mark, address);
            if (sent.isEmpty() || hexOf(sent.last().parameter) != word)
                return false;
        }
        return true;
    };
    int mark = l.simulator.requestCount();
    Fixture::write(tag, 0, JorvVArray{300.0, 300.0});
    QTRY_VERIFY_WITH_TIMEOUT(bothSent(mark, 30000), 20000);

    // At a slope of 300 neither zone's 300 fits the word (90000): each zone is named once,
    // however many cycles refuse it.
    LogCapture log;
    Fixture::write(l.p + ".Setup.PositionSlope", 0, QVariant(300.0));
    QTRY_VERIFY_WITH_TIMEOUT(!notSentLines(log, tag, 0).isEmpty() && !notSentLines(log, tag, 1).isEmpty(), 20000);
    mark = l.simulator.requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(l.presenceQueries(mark) >= 3, 20000);
    QVERIFY(l.sent(C::WriteLaggingMax, mark).isEmpty());
    QCOMPARE(notSentLines(log, tag, 0).size(), 1);
    QCOMPARE(notSentLines(log, tag, 1).size(), 1);
    // Nothing went out, so no reply was awaited: the line kept going.
    QVERIFY(!log.contains(QStringLiteral("receive timeout occurred")));

    // 200 fits at that slope and goes out to both zones, which ends their runs.
    mark = l.simulator.requestCount();
    Fixture::write(tag, 0, JorvVArray{200.0, 200.0});
    QTRY_VERIFY_WITH_TIMEOUT(bothSent(mark, 60000), 20000);

    // At 400 it no longer fits (80000): each zone is named again at its first refusal, its run
    // begun afresh, and once only over the next cycles.
    log.clear();
    Fixture::write(l.p + ".Setup.PositionSlope", 0, QVariant(400.0));
    QTRY_VERIFY_WITH_TIMEOUT(!notSentLines(log, tag, 0).isEmpty() && !notSentLines(log, tag, 1).isEmpty(), 20000);
    mark = l.simulator.requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(l.presenceQueries(mark) >= 3, 20000);
    QVERIFY(l.sent(C::WriteLaggingMax, mark).isEmpty());
    for (int zone : {0, 1}) {
        const QStringList lines = notSentLines(log, tag, zone);
        QVERIFY2(lines.size() == 1 && runsBegun(lines) == 1, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.first().contains(tag + QStringLiteral(" [%1] <200> does not fit").arg(zone)));
    }
}

// The LVDT setup (W0D) is divided by the common LVDT slope: at a slope of 0 none is sent, with a
// line. A setup sent at a good slope ends that run, so that the next slope of 0 is named at
// once, as the first of a new run.
void tst_JSerialWireFields::lvdtSetupWithoutASlopeStartsAfreshOnceSent()
{
    BlockLine l(*m_fixture, QStringLiteral("WFD"), {{".Setup.AbsoluteMeasurement", JorvVArray{true}}});
    QVERIFY(l.loader);
    QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
    const QString slope = l.p + QStringLiteral(".Setup.CommonLvdtSlope");
    const int code = int(C::WriteLvdtSetup);
    LogCapture log;
    // Sends the LVDT setup to zone 1 at the slope until `done`.
    const auto sendAt = [&](double value, const std::function<bool()> &done) {
        Fixture::write(slope, 0, QVariant(value));
        if (!QTest::qWaitFor([&] { return Fixture::value(slope, 0).toDouble() == value; }, 5000))
            return false;
        return QTest::qWaitFor([&] { return commandSent(l.p, code, done); }, 20000);
    };

    int mark = l.simulator.requestCount();
    QVERIFY(sendAt(0.0, [&] { return !notSentLines(log, slope, 0).isEmpty(); }));
    QVERIFY(l.sent(C::WriteLvdtSetup, mark).isEmpty());
    QStringList lines = notSentLines(log, slope, 0);
    QVERIFY2(lines.first().contains(slope + QStringLiteral(" [0] <0> does not fit a divisor of register W0D")),
             qPrintable(lines.first()));

    // At 1.56 the setup goes out and reaches the actuator's register.
    mark = l.simulator.requestCount();
    QVERIFY(sendAt(1.56, [&] { return !l.sent(C::WriteLvdtSetup, mark).isEmpty(); }));
    const QByteArray parameter = l.sent(C::WriteLvdtSetup, mark).first().parameter;
    QCOMPARE(parameter.left(3), QByteArray("W0D"));
    QCOMPARE(parameter.size(), 7);
    QTRY_COMPARE(qint64(l.simulator.registerValue(0, 13)), hexOf(parameter.mid(3)));

    // At 0 again: a line at once, the first of its run.
    log.clear();
    mark = l.simulator.requestCount();
    QVERIFY2(sendAt(0.0, [&] { return !notSentLines(log, slope, 0).isEmpty(); }),
             "no line for the slope of 0 after a setup went out");
    QVERIFY(l.sent(C::WriteLvdtSetup, mark).isEmpty());
    lines = notSentLines(log, slope, 0);
    QVERIFY2(runsBegun(lines) == 1 && !lines.first().contains(QStringLiteral(" so far)")),
             qPrintable(lines.join(QLatin1Char('\n'))));
}

// A window of two zones written at index 0: an element that is no number leaves its zone as it
// is, with a line, and the other zone's value goes out; a number that does not fit its field
// refuses the whole window, whose other value goes out neither. On the peers: the actuator-line
// simulator (set-points, write positions, lagging maximum, system 3 without position limits),
// the echo capture of a ModuleTherm IR rack (trigger delay, system 11) and the Wyland bus master
// (the line's write positions, system 15).
void tst_JSerialWireFields::windowsLeaveTextsAndRefuseUnfitNumbers_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("window");
    QTest::addColumn<bool>("taken");
    const QVariant text(QStringLiteral("none"));
    QTest::newRow("set-points: a text") << 3 << ".Set.Position" << QVariantList{text, 31.0} << true;
    QTest::newRow("set-points: beyond the position text")
        << 3 << ".Set.Position" << QVariantList{32.0, 167752.16} << false;
    QTest::newRow("set-points: 1e300") << 3 << ".Set.Position" << QVariantList{33.0, 1e300} << false;
    QTest::newRow("write positions: a text") << 3 << ".Set.WritePosition" << QVariantList{text, 41.0} << true;
    QTest::newRow("write positions: below the position text")
        << 3 << ".Set.WritePosition" << QVariantList{42.0, -83906.09} << false;
    QTest::newRow("lagging maximum: a text") << 3 << ".Set.LaggingMax" << QVariantList{text, 300.0} << true;
    QTest::newRow("lagging maximum: beyond the word") << 3 << ".Set.LaggingMax" << QVariantList{200.0, 655.36} << false;
    QTest::newRow("lagging maximum: 1e300") << 3 << ".Set.LaggingMax" << QVariantList{200.0, 1e300} << false;
    QTest::newRow("trigger delay: a text") << 11 << ".Set.TriggerDelay" << QVariantList{text, 5} << true;
    QTest::newRow("trigger delay: a fraction") << 11 << ".Set.TriggerDelay" << QVariantList{6, 2.5} << false;
    QTest::newRow("trigger delay: beyond the word") << 11 << ".Set.TriggerDelay" << QVariantList{6, 65536} << false;
    QTest::newRow("line write positions: a text") << 15 << ".Set.WritePosition" << QVariantList{text, 50.0} << true;
    QTest::newRow("line write positions: no position code")
        << 15 << ".Set.WritePosition" << QVariantList{50.0, -719.2} << false;
}

void tst_JSerialWireFields::windowsLeaveTextsAndRefuseUnfitNumbers()
{
    QFETCH(int, system);
    QFETCH(QString, suffix);
    QFETCH(QVariantList, window);
    QFETCH(bool, taken);
    // The family's peer: what each zone (from 0) got since the write, in the field's numbers.
    std::unique_ptr<EchoCapture> capture;
    std::unique_ptr<jvl::WylandSimulator> master;
    jvl::test::LoadedPlugin loader;
    QString p;
    int mark = 0;
    std::function<int()> requestsSoFar;
    std::function<QList<qint64>(int)> got;
    std::function<qint64(const QVariant &)> field;
    std::function<bool()> cyclesPassed;
    int code = 0;   // the command each zone is given, or 0 for a value sent when it changes
    const QString name = QStringLiteral("WFN%1").arg(QTest::currentDataTag()).remove(QRegularExpression("[^A-Za-z0-9]"));
    if (system == 3) {
        BlockLine &l = line(QStringLiteral("WFN"), {{".Setup.PositionMaximum", JorvVArray{0.0}}});
        QVERIFY(l.loader);
        QTRY_VERIFY_WITH_TIMEOUT(l.ready(), 30000);
        p = l.p;
        const C sent = suffix == ".Set.Position"        ? C::GoToPosition
                       : suffix == ".Set.WritePosition" ? C::WriteActuatorPosition
                                                        : C::WriteLaggingMax;
        code = sent == C::WriteActuatorPosition ? int(sent) : 0;
        requestsSoFar = [&l] { return l.simulator.requestCount(); };
        got = [&l, sent, &mark](int zone) {
            QList<qint64> out;
            for (const jvl::SerialLineSimulator::Request &r : l.sent(sent, mark, zone + 1))
                out << hexOf(r.parameter);
            return out;
        };
        field = [sent](const QVariant &v) {
            return sent == C::WriteLaggingMax ? qint64(std::floor(v.toDouble() * 100.0 + 0.5))
                                              : qint64(std::floor((v.toDouble() + 20.0) * 100.0 + 0.5)) & 0xFFFFFF;
        };
        cyclesPassed = [&l, &mark] { return l.presenceQueries(mark) >= 3; };
    } else if (system == 11) {
        capture = std::make_unique<EchoCapture>(true);
        QVERIFY(capture->listen(QHostAddress::LocalHost, 0));
        p = name + QStringLiteral(".J-Serial");
        QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.ActuatorSystem", JorvVArray{11}));
        QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{2}));
        loader = m_fixture->load(name, kPlugin, {linkWord(p, capture->serverPort())});
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}), 30000);
        Fixture::write(p + suffix, 0, JorvVArray{2, 2});
        QTRY_COMPARE(Fixture::list(p + suffix), (QVariantList{2, 2}));
        code = int(C::WriteTriggerDelay);
        // Simulating, a request already has the shape of its reply.
        const unsigned char character = jvl::ActuatorCommandInfo(code).reply;
        EchoCapture *c = capture.get();
        requestsSoFar = [c] { return c->frames.size(); };
        got = [c, character, &mark](int zone) {
            QList<qint64> out;
            for (int k = mark; k < c->frames.size(); ++k) {
                if (c->frames[k].character == character && c->frames[k].address == zone + 1)
                    out << hexOf(c->frames[k].parameter);
            }
            return out;
        };
        field = [](const QVariant &v) { return v.toLongLong(); };
    } else {
        master = std::make_unique<jvl::WylandSimulator>(1);
        QVERIFY(master->listen(0));
        p = name + QStringLiteral(".J-Serial");
        QVERIFY(loadLegacyLine(name, master->port(), &loader));
        code = int(C::WriteActuatorPosition);
        jvl::WylandSimulator *m = master.get();
        requestsSoFar = [m] { return m->requestCount(); };
        // The zones' entries of the preset lines: slave, motor, code.
        got = [m, &mark](int zone) {
            QList<qint64> out;
            const std::vector<jvl::WylandSimulator::Request> all = m->requests();
            for (size_t k = size_t(mark); k < all.size(); ++k) {
                const QString command = QString::fromStdString(all[k].command);
                if (!command.startsWith(QLatin1Char('I')) || command.size() < 2)
                    continue;
                for (const QString &entry : command.mid(1).trimmed().split(QLatin1Char(':'))) {
                    if (entry.size() == 6 && entry.left(2).toInt(nullptr, 16) == (zone / 8) * 16 + zone % 8)
                        out << hexOf(entry.mid(2).toLatin1());
                }
            }
            return out;
        };
        field = [](const QVariant &v) { return qint64(jvl::WylandSimulator::code(v.toDouble())); };
    }
    const QVariantList inForce = Fixture::list(p + suffix).mid(0, 2);
    QCOMPARE(inForce.size(), 2);
    QVariantList expected;
    int texts = 0;
    for (int z = 0; z < 2; ++z) {
        const bool number = jvl::elements::IsNumber(window.at(z));
        texts += number ? 0 : 1;
        expected << (taken && number ? window.at(z) : inForce.at(z));
    }

    LogCapture log;
    mark = requestsSoFar();
    JorvVArray values;
    for (const QVariant &v : qAsConst(window))
        values.append(v);
    Fixture::write(p + suffix, 0, values);
    if (code)
        Fixture::write(p + ".Set.Command", 0, JorvVArray{code, code});
    // Each commanded zone gets its frame (a command that gave way to a position read is given
    // again); a value sent as it changes goes out when it changed, and nothing else within a
    // few cycles.
    for (int z = 0; z < 2; ++z) {
        if (code && system != 15)
            QTRY_VERIFY_WITH_TIMEOUT(commandSent(p, code, [&] { return !got(z).isEmpty(); }, z), 30000);
        else if (code || expected.at(z).toDouble() != inForce.at(z).toDouble())
            QTRY_VERIFY_WITH_TIMEOUT(!got(z).isEmpty(), 30000);
    }
    if (!code)
        QTRY_VERIFY_WITH_TIMEOUT(cyclesPassed(), 20000);
    for (int z = 0; z < 2; ++z) {
        for (qint64 v : got(z))
            QCOMPARE(v, field(expected.at(z)));
    }
    // The tag shows the values in force.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(p + suffix).mid(0, 2).size() == 2
                                 && Fixture::list(p + suffix).at(0).toDouble() == expected.at(0).toDouble()
                                 && Fixture::list(p + suffix).at(1).toDouble() == expected.at(1).toDouble(),
                             20000);
    QCOMPARE(unfitLines(log, p + suffix), taken ? 0 : 1);
    QCOMPARE(noNumberLines(log, p + suffix), taken ? texts : 0);
    Fixture::unload(loader);
}

// A legacy preset leaves out each zone whose write position has no position code at the slope
// in force, with a line for each zone; once a zone's preset went out, its next one left out is
// named at once.
void tst_JSerialWireFields::legacyPresetLinesNameEachZone()
{
    jvl::WylandSimulator simulator(1);
    QVERIFY(simulator.listen(0));
    const QString name = QStringLiteral("WFWZ");
    const QString p = name + QStringLiteral(".J-Serial");
    jvl::test::LoadedPlugin loader;
    QVERIFY(loadLegacyLine(name, simulator.port(), &loader));
    auto presets = [&simulator](int mark) {
        QStringList out;
        const std::vector<jvl::WylandSimulator::Request> all = simulator.requests();
        for (size_t k = size_t(mark); k < all.size(); ++k) {
            const QString command = QString::fromStdString(all[k].command).trimmed();
            if (command.startsWith(QLatin1Char('I')) && command.size() > 1)
                out << command;
        }
        return out;
    };
    auto leftOut = [](const LogCapture &log, int zone) {
        return log.matching(QStringLiteral("zone #%1: preset position").arg(zone));
    };
    Fixture::write(p + ".Set.WritePosition", 0, JorvVArray{50.0, 60.0});
    QTRY_COMPARE(Fixture::list(p + ".Set.WritePosition").mid(0, 2), (QVariantList{50.0, 60.0}));

    // At a slope of -1000 neither has a code: each zone gets its line.
    LogCapture log;
    Fixture::write(p + ".Setup.PositionSlope", 0, QVariant(-1000.0));
    QTRY_COMPARE(Fixture::value(p + ".Setup.PositionSlope").toDouble(), -1000.0);
    Fixture::write(p + ".Set.Command", 0, JorvVArray{int(C::WriteActuatorPosition), int(C::WriteActuatorPosition)});
    QTRY_VERIFY_WITH_TIMEOUT(!leftOut(log, 1).isEmpty() && !leftOut(log, 2).isEmpty(), 30000);

    // At -40 both presets go out.
    int mark = simulator.requestCount();
    Fixture::write(p + ".Setup.PositionSlope", 0, QVariant(-40.0));
    QTRY_COMPARE(Fixture::value(p + ".Setup.PositionSlope").toDouble(), -40.0);
    Fixture::write(p + ".Set.Command", 0, JorvVArray{int(C::WriteActuatorPosition), int(C::WriteActuatorPosition)});
    const QString both = QStringLiteral("I00%1:01%2")
                             .arg(jvl::WylandSimulator::code(50.0), 4, 16, QLatin1Char('0'))
                             .arg(jvl::WylandSimulator::code(60.0), 4, 16, QLatin1Char('0'))
                             .toUpper();
    QTRY_VERIFY_WITH_TIMEOUT(presets(mark).contains(both), 30000);

    // Left out again: named again at once, each zone as the first of its run.
    log.clear();
    mark = simulator.requestCount();
    Fixture::write(p + ".Setup.PositionSlope", 0, QVariant(-1000.0));
    QTRY_COMPARE(Fixture::value(p + ".Setup.PositionSlope").toDouble(), -1000.0);
    Fixture::write(p + ".Set.Command", 0, JorvVArray{int(C::WriteActuatorPosition), int(C::WriteActuatorPosition)});
    QTRY_VERIFY_WITH_TIMEOUT(!leftOut(log, 1).isEmpty() && !leftOut(log, 2).isEmpty(), 30000);
    for (int zone : {1, 2})
        QVERIFY2(runsBegun(leftOut(log, zone)) == 1, qPrintable(leftOut(log, zone).join(QLatin1Char('\n'))));
    QVERIFY(presets(mark).isEmpty());
    Fixture::unload(loader);
}

QTEST_MAIN(tst_JSerialWireFields)
#include "tst_jserialwirefields.moc"
