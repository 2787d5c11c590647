// What reaches a Tasowheel slave controller of a value written to a tag that goes out in a
// register field, read on the simulator's side of the line: the locate max moves and the
// parameter bits that share register 0xAC13, the 16-bit locating parameters, the dead band in
// counts, the set-point count of registers 5 and 6, and the high byte of the bus address
// write of a readdressed unit. A value that fits goes out exactly; a number that does not is
// refused whole with one line, sends nothing, and the tag shows the value in force. A text that
// is no number leaves its zone as it is, with one line, and the other zones of its write are
// taken and go out.
#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>
#include <tasowheelsimulator.h>

#include <QtTest/QtTest>

#include <memory>
#include <vector>

using jvl::TasoWheelSimulator;
using jvl::elements::WireField;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;
using Request = TasoWheelSimulator::Request;
using Words = std::vector<uint16_t>;

namespace {

const char kPlugin[] = "jorv3tasowheel";
const int kSetpoint = 5;
const int kBusAddress = 0xAC04;
const int kLocate = 0xAC13;
const int kDeadBand = 0xAC64;
// The parameter bits an instance of system 50 keeps in an enabled zone: location on (bit 1),
// location errors ignored (bit 5).
const int kKeptBits = 0x22;

// Every request the simulator of a test received from attach on: the instance polls without
// pause, so the simulator's own kept requests soon pass over the early ones.
class WireRecord
{
public:
    void attach(TasoWheelSimulator &sim)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_requests.clear();
        }
        sim.setRequestLog([this](const Request &r) {
            Request kept = r;
            kept.frame.clear();
            QMutexLocker lock(&m_mutex);
            m_requests.push_back(std::move(kept));
        });
    }
    size_t size() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests.size();
    }
    // The words of each write to address of the slave, from request `first` on.
    std::vector<Words> writes(int slave, int address, size_t first = 0) const
    {
        QMutexLocker lock(&m_mutex);
        std::vector<Words> out;
        for (size_t i = first; i < m_requests.size(); ++i) {
            const Request &r = m_requests[i];
            if (r.function == 16 && r.slave == slave && r.address == address)
                out.push_back(r.words);
        }
        return out;
    }
    // Answered reads of the actual-data block: one per poll step of the unit.
    int steps(int slave) const
    {
        QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const Request &r : m_requests)
            n += r.function == 3 && r.slave == slave && r.address == 0 && r.count == 21 && r.answered ? 1 : 0;
        return n;
    }

private:
    mutable QMutex m_mutex;
    std::vector<Request> m_requests;
};

// The refusal lines of a tag: "*** <tag> [<element>] <value> does not fit ...".
int UnfitLines(const LogCapture &log, const QString &tag)
{
    int n = 0;
    for (const QString &line : log.matching(tag + QStringLiteral(" [")))
        n += line.contains(jvl::test::UnfitLine()) ? 1 : 0;
    return n;
}

// The lines of a tag's elements that are no number: "*** <tag> [<element>] <value> is no
// number: its zone left as it is ***".
int NoNumberLines(const LogCapture &log, const QString &tag)
{
    int n = 0;
    for (const QString &line : log.matching(tag + QStringLiteral(" [")))
        n += line.contains(QStringLiteral("is no number: its zone left as it is")) ? 1 : 0;
    return n;
}

// What a row's value gives that does not go out: one line, of the kind the value asks for.
bool IsText(const QVariant &written)
{
    return !jvl::elements::IsNumber(written);
}

QString Hex(const std::vector<Words> &writes)
{
    QStringList out;
    for (const Words &w : writes) {
        QStringList words;
        for (uint16_t x : w)
            words << QStringLiteral("0x%1").arg(x, 4, 16, QLatin1Char('0'));
        out << words.join(QLatin1Char(' '));
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

class tst_TasoWheelWireFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // 0xAC13: locate max moves in the high byte, parameter bits in the low byte.
    void maxMovesByte_data();
    void maxMovesByte();
    void parameterBitsByte_data();
    void parameterBitsByte();
    void maxMovesByteKeptThroughRefusals();
    void storedValueThatDoesNotFitIsRefusedAtLoad();
    // 0xAC63 and 0xAC65: 16-bit words.
    void locatingWords_data();
    void locatingWords();
    // 0xAC64: the dead band in counts of the position slope.
    void deadBand_data();
    void deadBand();
    void deadBandUnfitAfterSlopeChange();
    // Registers 5 and 6: the signed 32-bit set-point count.
    void setpointCount_data();
    void setpointCount();
    // 0xAC04: the reset speed byte beside the new bus address.
    void resetSpeedHighByte_data();
    void resetSpeedHighByte();
    // A window over three zones with a text or an unfit number in the middle.
    void windowOfZones_data();
    void windowOfZones();

private:
    static QString nextInstance()
    {
        static int run = 0;
        return QStringLiteral("WF%1").arg(++run);
    }

    // An instance of `zones` zones on units that answer at 1, 2, ... with their setup
    // registers open, on firmware 4.05 (a set-point is written once per change) and moving
    // at once; waits until every unit answers.
    jvl::test::LoadedPlugin start(TasoWheelSimulator &sim, int zones, QString *prefix,
                                  QString instance = QString())
    {
        for (int u = 0; u < zones; ++u) {
            sim.addUnit(u + 1);
            sim.setRegisterLockOpen(u, true);
            sim.setFirmware(u, 4, 5);
        }
        sim.setSpeed(0);
        m_wire.attach(sim);
        if (!sim.listenRtuOverTcp())
            return nullptr;
        if (instance.isEmpty())
            instance = nextInstance();
        *prefix = instance + QStringLiteral(".TasoWheel");
        auto loader = m_fixture->load(instance, kPlugin,
                                      {QStringLiteral("ZONES=%1").arg(zones),
                                       QStringLiteral("LINK1=127.0.0.1:%1").arg(sim.port())});
        if (!QTest::qWaitFor([&] { return Fixture::value(*prefix + ".Act.NbrUnits") == QVariant(zones); }, 20000))
            qWarning("the units of %s did not answer", qPrintable(instance));
        return loader;
    }

    // Returns once the instance has handled every write made before: its handlers run one
    // after the other, and the verbose level's shows the level it took. The level goes back
    // to 1, where refusals are logged and a poll step is not.
    static void handled(const QString &prefix)
    {
        const QString verbose = prefix + QStringLiteral(".VerboseLevel");
        for (const int level : {2, 1}) {
            Fixture::write(verbose, 0, QVariant(level));
            QTRY_COMPARE(Fixture::value(verbose), QVariant(level));
        }
    }

    // True once the unit at slave has been polled n more times: from the second on, a whole
    // step of the unit ran after everything handled so far.
    bool polled(int slave, int n = 3)
    {
        const int before = m_wire.steps(slave);
        return QTest::qWaitFor([&] { return m_wire.steps(slave) >= before + n; }, 20000);
    }

    // A row written to element 1 of a tag that goes out in the register at address of unit 2:
    // first `before`, until the register holds beforeWord, then the row's value. Sent, it
    // goes out once as sentWord and the tag shows `shown`; refused, nothing goes out, one
    // line, and the tag shows `before` again.
    void registerFieldWrite(const QString &tag, int address, const QVariant &before, uint16_t beforeWord,
                            const QVariant &written, bool sent, uint16_t sentWord, const QVariant &shown);

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    WireRecord m_wire;
};

void tst_TasoWheelWireFields::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_TasoWheelWireFields::registerFieldWrite(const QString &tag, int address, const QVariant &before,
                                                 uint16_t beforeWord, const QVariant &written, bool sent,
                                                 uint16_t sentWord, const QVariant &shown)
{
    Fixture::write(tag, 1, before);
    QTRY_COMPARE_WITH_TIMEOUT(m_wire.writes(2, address), (std::vector<Words>{{beforeWord}}), 20000);
    QVERIFY(polled(2));
    const size_t mark = m_wire.size();

    LogCapture log;
    const bool text = IsText(written);
    Fixture::write(tag, 1, written);
    if (sent)
        QTRY_VERIFY_WITH_TIMEOUT(!m_wire.writes(2, address, mark).empty(), 20000);
    else if (text)
        QTRY_COMPARE(NoNumberLines(log, tag), 1);
    else
        QTRY_COMPARE(UnfitLines(log, tag), 1);
    QVERIFY(polled(2));
    const std::vector<Words> expected = sent ? std::vector<Words>{{sentWord}} : std::vector<Words>{};
    QVERIFY2(m_wire.writes(2, address, mark) == expected, qPrintable(Hex(m_wire.writes(2, address, mark))));
    QCOMPARE(UnfitLines(log, tag), sent || text ? 0 : 1);
    QCOMPARE(NoNumberLines(log, tag), text ? 1 : 0);
    QTRY_COMPARE(Fixture::value(tag, 1), sent ? shown : before);
}

void tst_TasoWheelWireFields::maxMovesByte_data()
{
    jvl::test::AddWireFieldColumns();
    jvl::test::AddWireFieldRows("locate max moves", WireField::Unsigned(8));
}

void tst_TasoWheelWireFields::maxMovesByte()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    TasoWheelSimulator sim;
    QString p;
    auto loader = start(sim, 2, &p);
    const QString moves = p + QStringLiteral(".Set.LocateMaxMoves");

    // The value in force before the case, on the wire already.
    const int before = 7;
    registerFieldWrite(moves, kLocate, QVariant(before), uint16_t(before << 8 | kKeptBits), written, sent,
                       uint16_t(int(onWire) << 8 | kKeptBits), QVariant(int(onWire)));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Fixture::value(moves, 0), QVariant(0));
}

void tst_TasoWheelWireFields::parameterBitsByte_data()
{
    jvl::test::AddWireFieldColumns();
    jvl::test::AddWireFieldRows("parameter bits", WireField::Pattern(8));
}

// The bits go out with the next write of the register (here for a new locate max moves),
// bits 1 and 5 kept as the zone and the system want them; the max moves byte is never
// touched by the bits.
void tst_TasoWheelWireFields::parameterBitsByte()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    TasoWheelSimulator sim;
    QString p;
    auto loader = start(sim, 2, &p);
    const QString bits = p + QStringLiteral(".Set.ParameterBits");
    const QString moves = p + QStringLiteral(".Set.LocateMaxMoves");
    QTRY_COMPARE(Fixture::value(bits, 1), QVariant(kKeptBits));  // as the controller reports them
    const size_t mark = m_wire.size();

    LogCapture log;
    const bool text = IsText(written);
    Fixture::write(bits, 1, written);
    if (sent)
        handled(p);
    else
        QTRY_COMPARE(text ? NoNumberLines(log, bits) : UnfitLines(log, bits), 1);
    // A write the bits alone caused, and the controller's reset after it, are over.
    QVERIFY(polled(2));
    Fixture::write(moves, 1, QVariant(9));
    const int low = sent ? (int(onWire) & ~kKeptBits) | kKeptBits : kKeptBits;
    QTRY_VERIFY_WITH_TIMEOUT(!m_wire.writes(2, kLocate, mark).empty()
                                 && m_wire.writes(2, kLocate, mark).back() == Words{uint16_t(9 << 8 | low)},
                             20000);
    QVERIFY(polled(2));
    for (const Words &w : m_wire.writes(2, kLocate, mark)) {
        QVERIFY2(w.size() == 1 && ((w[0] >> 8) == 0 || (w[0] >> 8) == 9) && (w[0] & 0xFF) == low,
                 qPrintable(Hex(m_wire.writes(2, kLocate, mark))));
    }
    QCOMPARE(UnfitLines(log, bits), sent || text ? 0 : 1);
    QCOMPARE(NoNumberLines(log, bits), text ? 1 : 0);
    QTRY_COMPARE(Fixture::value(bits, 1), QVariant(low));
    QTRY_COMPARE(Fixture::value(moves, 1), QVariant(9));
}

// A refused max moves or parameter bits value never reaches the register's other byte: every
// write keeps the max moves of the last value that fitted.
void tst_TasoWheelWireFields::maxMovesByteKeptThroughRefusals()
{
    TasoWheelSimulator sim;
    QString p;
    auto loader = start(sim, 1, &p);
    const QString moves = p + QStringLiteral(".Set.LocateMaxMoves");
    const QString bits = p + QStringLiteral(".Set.ParameterBits");
    LogCapture log;

    Fixture::write(moves, 0, QVariant(5));
    QTRY_COMPARE_WITH_TIMEOUT(m_wire.writes(1, kLocate), (std::vector<Words>{{0x0522}}), 20000);
    QVERIFY(polled(1));
    Fixture::write(moves, 0, QVariant(300));
    QTRY_COMPARE(UnfitLines(log, moves), 1);
    Fixture::write(bits, 0, QVariant(256));
    QTRY_COMPARE(UnfitLines(log, bits), 1);
    // -1 is every bit.
    Fixture::write(bits, 0, QVariant(-1));
    QTRY_COMPARE(Fixture::value(bits), QVariant(0xFF));
    QVERIFY(polled(1));
    QTRY_COMPARE(Fixture::value(moves), QVariant(5));
    Fixture::write(moves, 0, QVariant(6));
    QTRY_VERIFY_WITH_TIMEOUT(m_wire.writes(1, kLocate).size() >= 2, 20000);
    QVERIFY(polled(1));

    QVERIFY2(m_wire.writes(1, kLocate) == (std::vector<Words>{{0x0522}, {0x06FF}}),
             qPrintable(Hex(m_wire.writes(1, kLocate))));
    QCOMPARE(UnfitLines(log, moves), 1);
    QCOMPARE(UnfitLines(log, bits), 1);
    QTRY_COMPARE(Fixture::value(moves), QVariant(6));
    QCOMPARE(Fixture::value(bits), QVariant(0xFF));
}

// A stored entry that does not fit is refused at start as a write is: one line, and the
// working copy keeps its initial values, so nothing is written back to the controllers.
void tst_TasoWheelWireFields::storedValueThatDoesNotFitIsRefusedAtLoad()
{
    // A zone array is restored from a record of its shape: the instance writes it at a first
    // start.
    const QString instance = nextInstance();
    QString p;
    {
        TasoWheelSimulator first;
        auto loader = start(first, 2, &p, instance);
    }
    QVERIFY(m_fixture->seedTag(instance, QStringLiteral("tasowheel"), QStringLiteral(".Set.LocateMaxMoves"),
                               JorvVArray{QVariant(300), QVariant(5)}));
    LogCapture log;
    TasoWheelSimulator sim;
    auto loader = start(sim, 2, &p, instance);
    const QString moves = p + QStringLiteral(".Set.LocateMaxMoves");
    QCOMPARE(UnfitLines(log, moves), 1);
    QVERIFY(polled(1));
    QVERIFY(polled(2));
    QVERIFY2(m_wire.writes(1, kLocate).empty(), qPrintable(Hex(m_wire.writes(1, kLocate))));
    QVERIFY2(m_wire.writes(2, kLocate).empty(), qPrintable(Hex(m_wire.writes(2, kLocate))));
    QTRY_COMPARE(Fixture::list(moves), (QVariantList{0, 0}));
    QCOMPARE(sim.registerValue(0, kLocate), uint16_t(kKeptBits));
}

void tst_TasoWheelWireFields::locatingWords_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("address");
    jvl::test::AddWireFieldColumns();
    const struct
    {
        const char *suffix;
        int address;
    } registers[] = {{".Set.LocateStepSize", 0xAC63}, {".Set.LocateSensorDelay", 0xAC65}};
    for (const auto &r : registers) {
        for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(WireField::Unsigned(16))) {
            QTest::newRow(QByteArray(r.suffix + 5).append(": ").append(c.name).constData())
                << QString::fromLatin1(r.suffix) << r.address << c.written << c.sent << c.onWire;
        }
    }
}

void tst_TasoWheelWireFields::locatingWords()
{
    QFETCH(QString, suffix);
    QFETCH(int, address);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    TasoWheelSimulator sim;
    QString p;
    auto loader = start(sim, 2, &p);
    const int before = 1234;
    registerFieldWrite(p + suffix, address, QVariant(before), uint16_t(before), written, sent, uint16_t(onWire),
                       QVariant(int(onWire)));
}

void tst_TasoWheelWireFields::deadBand_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<qint64>("onWire");  // counts at the slope 655.35
    QTest::addColumn<double>("shown");   // as the controller reports it back

    QTest::newRow("largest that fits: 100 %") << QVariant(100.0) << true << qint64(65535) << 100.0;
    QTest::newRow("least that fits: 0 %") << QVariant(0.0) << true << qint64(0) << 0.0;
    QTest::newRow("part of a count, rounded") << QVariant(0.5) << true << qint64(328) << 0.5;
    QTest::newRow("one count beyond") << QVariant(100.001) << false << qint64(0) << 0.0;
    QTest::newRow("101 %, 654 if wrapped") << QVariant(101.0) << false << qint64(0) << 0.0;
    QTest::newRow("-1 %") << QVariant(-1.0) << false << qint64(0) << 0.0;
    QTest::newRow("1e300") << QVariant(1e300) << false << qint64(0) << 0.0;
    QTest::newRow("text, no number") << QVariant(QStringLiteral("none")) << false << qint64(0) << 0.0;
}

void tst_TasoWheelWireFields::deadBand()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    QFETCH(double, shown);
    TasoWheelSimulator sim;
    QString p;
    auto loader = start(sim, 2, &p);
    // 1 % is 655 counts.
    registerFieldWrite(p + QStringLiteral(".Set.PositionDeadBand"), kDeadBand, QVariant(1.0), 655, written, sent,
                       uint16_t(onWire), QVariant(shown));
}

// A dead band that fitted at the slope it was written with, and a slope changed before it
// went out: not sent, one line, and not taken as written, so it goes out once it fits again.
void tst_TasoWheelWireFields::deadBandUnfitAfterSlopeChange()
{
    TasoWheelSimulator sim;
    QString p;
    auto loader = start(sim, 2, &p);
    const QString band = p + QStringLiteral(".Set.PositionDeadBand");
    const QString slope = p + QStringLiteral(".Setup.PositionSlope");

    // The controller refuses every request meanwhile, so its step writes nothing.
    sim.setFault(1, TasoWheelSimulator::Fault::Exception, 4);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Act.Status", 1), QVariant(11), 20000);
    Fixture::write(band, 1, QVariant(60.0));    // 39321 counts at 655.35
    Fixture::write(slope, 0, QVariant(2000.0)); // 120000 counts
    handled(p);
    LogCapture log;
    const size_t mark = m_wire.size();
    sim.setFault(1, TasoWheelSimulator::Fault::None);

    QTRY_COMPARE_WITH_TIMEOUT(UnfitLines(log, band), 1, 20000);
    QVERIFY(polled(2, 5));
    QVERIFY2(m_wire.writes(2, kDeadBand, mark).empty(), qPrintable(Hex(m_wire.writes(2, kDeadBand, mark))));
    QCOMPARE(UnfitLines(log, band), 1);  // said once, not in every step
    QCOMPARE(sim.resetCount(1), 0);

    Fixture::write(slope, 0, QVariant(655.35));
    QTRY_COMPARE_WITH_TIMEOUT(m_wire.writes(2, kDeadBand, mark), (std::vector<Words>{{39321}}), 20000);
    QTRY_COMPARE(Fixture::value(band, 1), QVariant(60.0));
    QCOMPARE(UnfitLines(log, band), 1);
}

void tst_TasoWheelWireFields::setpointCount_data()
{
    // At slope 1 the count of the set-point 60 % is 60 + the position offset.
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<qint64>("count");
    const WireField field = WireField::Signed(32);
    QTest::newRow("largest that fits") << double(field.highest - 60) << true << field.highest;
    QTest::newRow("least that fits") << double(field.lowest - 60) << true << field.lowest;
    QTest::newRow("one beyond") << double(field.highest - 59) << false << qint64(0);
    QTest::newRow("one below the least") << double(field.lowest - 61) << false << qint64(0);
    QTest::newRow("1e300") << 1e300 << false << qint64(0);
}

// The count is the driver's product of the set-point and the settings, checked when it is
// sent: one that does not fit is no move, and the set-point goes out once it fits again.
void tst_TasoWheelWireFields::setpointCount()
{
    QFETCH(double, offset);
    QFETCH(bool, sent);
    QFETCH(qint64, count);
    TasoWheelSimulator sim;
    QString p;
    auto loader = start(sim, 2, &p);
    const QString setpoint = p + QStringLiteral(".Set.Position");
    QTRY_COMPARE(Fixture::value(setpoint, 1), QVariant(50.0));  // where the actuator stands
    Fixture::write(p + ".Setup.PositionSlope", 0, QVariant(1.0));
    Fixture::write(p + ".Setup.PositionOffset", 0, QVariant(offset));
    handled(p);
    const size_t mark = m_wire.size();

    LogCapture log;
    Fixture::write(setpoint, 1, QVariant(60.0));
    if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_wire.writes(2, kSetpoint, mark).empty(), 20000);
        QVERIFY(polled(2));
        const uint32_t bits = uint32_t(count);
        QCOMPARE(m_wire.writes(2, kSetpoint, mark), (std::vector<Words>{{uint16_t(bits >> 16), uint16_t(bits)}}));
        QCOMPARE(sim.setpointCount(1), int32_t(count));
        QCOMPARE(UnfitLines(log, setpoint), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(UnfitLines(log, setpoint), 1, 20000);
    QVERIFY(polled(2, 5));
    QVERIFY2(m_wire.writes(2, kSetpoint, mark).empty(), qPrintable(Hex(m_wire.writes(2, kSetpoint, mark))));
    QCOMPARE(UnfitLines(log, setpoint), 1);
    QCOMPARE(Fixture::value(p + ".Act.NbrMoves", 1), QVariant(0));
    QCOMPARE(sim.resetCount(1), 0);

    // The set-point was never taken as sent. (The slope first: at the slope 655.35 every
    // offset of the rows still gives no count.)
    Fixture::write(p + ".Setup.PositionSlope", 0, QVariant(655.35));
    Fixture::write(p + ".Setup.PositionOffset", 0, QVariant(0.0));
    QTRY_COMPARE_WITH_TIMEOUT(m_wire.writes(2, kSetpoint, mark), (std::vector<Words>{{0, 39321}}), 20000);
    QCOMPARE(Fixture::value(setpoint, 1), QVariant(60.0));
}

void tst_TasoWheelWireFields::resetSpeedHighByte_data()
{
    jvl::test::AddWireFieldColumns();
    jvl::test::AddWireFieldRows("reset speed high", WireField::Unsigned(8));
}

// The high byte of the bus address write is the reset speed the controller itself reports in
// register 4, read in the same step: a written value is refused when it is no byte, and even
// a byte taken never reaches 0xAC04 (the read replaces it first). A wrapped 511 would be FF,
// the controller's reset.
void tst_TasoWheelWireFields::resetSpeedHighByte()
{
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    TasoWheelSimulator sim;
    QString p;
    auto loader = start(sim, 2, &p);
    const QString reset = p + QStringLiteral(".Set.ResetSpeedHigh");
    const int own = 0x12;
    sim.setRegister(1, 4, uint16_t(own << 8));
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(reset, 1), QVariant(own), 20000);

    LogCapture log;
    const bool text = IsText(written);
    Fixture::write(reset, 1, written);
    handled(p);
    QCOMPARE(UnfitLines(log, reset), sent || text ? 0 : 1);
    QCOMPARE(NoNumberLines(log, reset), text ? 1 : 0);

    // The unit turns up as a spare at 247 and is given its place, 2, back.
    const size_t mark = m_wire.size();
    sim.setSlaveId(1, 247);
    Fixture::write(p + ".Setup.AddressTable", 1, QVariant(QStringLiteral("247:1")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_wire.writes(247, kBusAddress, mark).empty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Setup.AddressTable", 1), QVariant(QStringLiteral("2:1")), 20000);
    QVERIFY(polled(2));
    QVERIFY2(m_wire.writes(247, kBusAddress, mark) == (std::vector<Words>{{uint16_t(own << 8 | 2)}}),
             qPrintable(Hex(m_wire.writes(247, kBusAddress, mark))));
    QCOMPARE(sim.slaveId(1), 2);
    QTRY_COMPARE(Fixture::value(reset, 1), QVariant(own));
    QCOMPARE(UnfitLines(log, reset), sent || text ? 0 : 1);
    QCOMPARE(NoNumberLines(log, reset), text ? 1 : 0);
}

void tst_TasoWheelWireFields::windowOfZones_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("address");
    QTest::addColumn<QVariantList>("before");    // in force, one per zone
    QTest::addColumn<QVariantList>("written");   // the window; its middle element is the row's
    QTest::addColumn<QVariantList>("shown");     // by the tag afterwards
    QTest::addColumn<QList<int>>("words");       // the register of each zone: before, then after
    QTest::addColumn<bool>("taken");
    const QVariant text(QStringLiteral("x"));
    const struct
    {
        const char *suffix;
        int address;
        QVariantList before;
        QVariantList written;
        QVariant unfit;
        QList<int> words;       // of before, zones 1 to 3
        QList<int> takenWords;  // of written, zones 1 to 3 (the middle unused)
    } tags[] = {
        {".Set.LocateStepSize", 0xAC63, {1001, 1002, 1003}, {2001, 0, 2003}, 65536, {1001, 1002, 1003},
         {2001, 0, 2003}},
        {".Set.LocateSensorDelay", 0xAC65, {71, 72, 73}, {81, 0, 83}, -1, {71, 72, 73}, {81, 0, 83}},
        {".Set.LocateMaxMoves", kLocate, {5, 6, 7}, {9, 0, 11}, 256, {5 << 8 | kKeptBits, 6 << 8 | kKeptBits,
         7 << 8 | kKeptBits}, {9 << 8 | kKeptBits, 0, 11 << 8 | kKeptBits}},
        // Counts at the slope 655.35, rounded.
        {".Set.PositionDeadBand", kDeadBand, {1.0, 2.0, 3.0}, {4.0, 0, 5.0}, 101.0, {655, 1311, 1966},
         {2621, 0, 3277}},
    };
    for (const auto &t : tags) {
        QVariantList withText = t.written;
        withText[1] = text;
        QVariantList withUnfit = t.written;
        withUnfit[1] = t.unfit;
        QVariantList shown = t.written;
        shown[1] = t.before.at(1);
        QList<int> takenWords = t.words;
        takenWords << t.takenWords;
        QTest::newRow(QByteArray(t.suffix + 5).append(": a text").constData())
            << QString::fromLatin1(t.suffix) << t.address << t.before << withText << shown << takenWords << true;
        QList<int> untouched = t.words;
        untouched << t.words;
        QTest::newRow(QByteArray(t.suffix + 5).append(": a number that does not fit").constData())
            << QString::fromLatin1(t.suffix) << t.address << t.before << withUnfit << t.before << untouched
            << false;
    }
}

// A text in the middle of a window leaves its zone as it is, with one line: the other two zones
// take their values and their controllers get them, the middle one gets nothing. A number that
// does not fit there refuses the window whole: no controller gets anything.
void tst_TasoWheelWireFields::windowOfZones()
{
    QFETCH(QString, suffix);
    QFETCH(int, address);
    QFETCH(QVariantList, before);
    QFETCH(QVariantList, written);
    QFETCH(QVariantList, shown);
    QFETCH(QList<int>, words);
    QFETCH(bool, taken);
    TasoWheelSimulator sim;
    QString p;
    auto loader = start(sim, 3, &p);
    const QString tag = p + suffix;

    Fixture::write(tag, 0, JorvVArray(before.begin(), before.end()));
    for (int zone = 0; zone < 3; ++zone)
        QTRY_COMPARE_WITH_TIMEOUT(m_wire.writes(zone + 1, address), (std::vector<Words>{{uint16_t(words.at(zone))}}),
                                  20000);
    QVERIFY(polled(2));
    QTRY_COMPARE(Fixture::list(tag), before);
    const size_t mark = m_wire.size();

    LogCapture log;
    Fixture::write(tag, 0, JorvVArray(written.begin(), written.end()));
    if (taken) {
        QTRY_COMPARE(NoNumberLines(log, tag), 1);
        for (const int zone : {0, 2})
            QTRY_COMPARE_WITH_TIMEOUT(m_wire.writes(zone + 1, address, mark),
                                      (std::vector<Words>{{uint16_t(words.at(3 + zone))}}), 20000);
    } else {
        QTRY_COMPARE(UnfitLines(log, tag), 1);
    }
    for (const int slave : {1, 2, 3})
        QVERIFY(polled(slave));
    for (int zone = 0; zone < 3; ++zone) {
        const std::vector<Words> expected = taken && zone != 1 ? std::vector<Words>{{uint16_t(words.at(3 + zone))}}
                                                               : std::vector<Words>{};
        QVERIFY2(m_wire.writes(zone + 1, address, mark) == expected,
                 qPrintable(QStringLiteral("zone %1: %2").arg(zone + 1).arg(Hex(m_wire.writes(zone + 1, address, mark)))));
    }
    QTRY_COMPARE(Fixture::list(tag), shown);
    QCOMPARE(NoNumberLines(log, tag), taken ? 1 : 0);
    QCOMPARE(UnfitLines(log, tag), taken ? 0 : 1);
}

QTEST_GUILESS_MAIN(tst_TasoWheelWireFields)
#include "tst_tasowheelwirefields.moc"
