// The values an LVM-6 instance writes into the 32-bit value field of the ACB-6 blocks, on
// the simulator's side of the wire: set-points (scaled with slope 1 and no position limits,
// so that the field itself bounds them), write positions and temperature limits, each rounded
// to the nearest integer as the blocks carry it. The largest and least values of the field go
// out exactly; one beyond and 1e300 are refused whole with one line, the tag shows the value
// in force, and no block carries anything but that value. A window of zones is taken element
// by element: a text that is no number leaves its zone as it is (one line, nothing new sent to
// it) while the other zones of the window are sent; a number that does not fit still keeps
// the whole window off the wire.
#include <acb6simulator.h>

#include "lvm6loading.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using jvl::Acb6Simulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const int kWait = 30000;  // ms, generous for a loaded machine
const char kName[] = "LW";

std::vector<uint8_t> KeyBytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.cbegin(), raw.cend());
}

// The values of the blocks that carry a zone-1 value of the kind: moves and written
// positions for set-points, written temperature limits.
QList<qint64> Carried(const Acb6Simulator &sim, bool setpoint)
{
    QList<qint64> values;
    for (const Acb6Simulator::Request &r : sim.requests()) {
        const QString b = QString::fromStdString(r.block);
        if (r.box != 0 || b.size() != 16 || b.at(1) != QLatin1Char('1'))
            continue;
        const QChar c = b.at(2);
        const int parameter = b.mid(11, 4).toInt(nullptr, 16);
        const bool carries = setpoint ? c == QLatin1Char('A') || (c == QLatin1Char('P') && parameter == 1)
                                      : c == QLatin1Char('W') && parameter == 1;
        if (carries)
            values << qint64(qint32(b.mid(3, 8).toUInt(nullptr, 16)));
    }
    return values;
}

// The cases of the value field: a fraction is rounded (halves upward), not refused, so one
// that rounds into the field goes out and one that rounds beyond it does not. A text that is
// no number leaves the zone with its own line; nothing goes out for it either.
void AddRows(const QByteArray &label, const QString &suffix)
{
    const jvl::elements::WireField field = jvl::elements::WireField::Signed(32);
    for (jvl::test::WireFieldCase c : jvl::test::WireFieldCases(field)) {
        QString line = jvl::test::UnfitLine();
        if (c.name == "a fraction") {
            c = {"a fraction, rounded into the field", QVariant(double(field.highest) - 0.5), true, field.highest};
            QTest::newRow((label + ": " + c.name).constData()) << suffix << c.written << c.sent << c.onWire << line;
            c = {"a fraction rounded beyond the field", QVariant(double(field.highest) + 0.5), false, 0};
        } else if (c.name == "text, no number") {
            line = QStringLiteral("is no number: its zone left as it is");
        }
        QTest::newRow((label + ": " + c.name).constData()) << suffix << c.written << c.sent << c.onWire << line;
    }
}

// The blocks that carry a written value of the tag to the slot: moves for set-points, written
// positions (parameter 1) for write positions, written limits for temperature limits.
QList<qint64> CarriedTo(const Acb6Simulator &sim, const QString &suffix, int slot)
{
    QList<qint64> values;
    for (const Acb6Simulator::Request &r : sim.requests()) {
        const QString b = QString::fromStdString(r.block);
        if (r.box != 0 || b.size() != 16 || b.at(1) != QChar(QLatin1Char('0' + slot)))
            continue;
        const QChar c = b.at(2);
        const int parameter = b.mid(11, 4).toInt(nullptr, 16);
        const bool carries = suffix == QLatin1String(".Set.Position")        ? c == QLatin1Char('A')
                             : suffix == QLatin1String(".Set.WritePosition") ? c == QLatin1Char('P') && parameter == 1
                                                                             : c == QLatin1Char('W') && parameter == 1;
        if (carries)
            values << qint64(qint32(b.mid(3, 8).toUInt(nullptr, 16)));
    }
    return values;
}

bool IsText(const QVariant &v)
{
    bool number = false;
    v.toDouble(&number);
    return v.userType() == QMetaType::QString && !number;
}

qint64 Rounded(const QVariant &v)
{
    return qint64(std::floor(v.toDouble() + 0.5));
}

} // namespace

class tst_VoithLVM6WireFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void blockValues_data();
    void blockValues();
    void zoneWindows_data();
    void zoneWindows();

private:
    QString tag(const char *suffix) const
    {
        return QLatin1String(kName) + QStringLiteral(".VoithLVM6") + QLatin1String(suffix);
    }
    // A whole cycle has ended since: its six batches at least, each answered.
    bool aCycle() const
    {
        const int beat = Fixture::value(tag(".Link.HeartBeat")).toInt();
        return QTest::qWaitFor([&] { return Fixture::value(tag(".Link.HeartBeat")).toInt() >= beat + 8; }, kWait);
    }

    // Write positions go out only when a preset asks for them: every zone selected, preset.
    void preset() const
    {
        Fixture::write(tag(".Calibration.SelectAll"), 0, true);
        Fixture::write(tag(".Calibration.Preset"), 0, true);
    }

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    std::unique_ptr<Acb6Simulator> m_sim;
    jvl::test::LoadedPlugin m_loader;
};

void tst_VoithLVM6WireFields::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
    m_sim = std::make_unique<Acb6Simulator>();
    QVERIFY(m_sim->setKey(KeyBytes(jvl::test::Lvm6KeyHex())));
    QCOMPARE(m_sim->addBox(), 0);
    // Without position limits (the maximum not above the minimum) and with slope 1 a
    // set-point is its block value.
    m_loader = jvl::test::LoadLvm6OnBoxes(*m_fixture, QLatin1String(kName), 2, {m_sim->port(0)}, {},
                                          {{".Setup.SimulationMode", JorvVArray{false}},
                                           {".Setup.PositionSlope", JorvVArray{1.0}},
                                           {".Setup.PositionMinimum", JorvVArray{0.0}},
                                           {".Setup.PositionMaximum", JorvVArray{0.0}}});
    QVERIFY(m_loader);
    // Every zone answered and took its position read as its set-point; the first cycle's
    // settings read from the boxes are in force.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(tag(".Act.Status")) == QVector<QVariant>(2, 2).toList(), kWait);
    QVERIFY(aCycle());
}

void tst_VoithLVM6WireFields::cleanupTestCase()
{
    Fixture::unload(m_loader);
}

void tst_VoithLVM6WireFields::blockValues_data()
{
    QTest::addColumn<QString>("suffix");
    jvl::test::AddWireFieldColumns();
    QTest::addColumn<QString>("line");
    AddRows("set-point", QStringLiteral(".Set.Position"));
    AddRows("temperature limit", QStringLiteral(".Set.TemperatureLimit"));
}

void tst_VoithLVM6WireFields::blockValues()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    QFETCH(QString, line);
    const QString name = tag(suffix.toLatin1().constData());
    const bool setpoint = suffix == QLatin1String(".Set.Position");

    const QVariant inForce = Fixture::value(name);
    m_sim->clearRequests();
    LogCapture log;
    Fixture::write(name, 0, written);
    const QRegularExpression itsLine(QStringLiteral("\\*\\*\\* %1 \\[0\\] <.*> %2")
                                         .arg(QRegularExpression::escape(name), line));
    if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(Carried(*m_sim, setpoint).contains(onWire), kWait);
        QCOMPARE(log.count(itsLine), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(log.count(itsLine), 1, kWait);
    QCOMPARE(Fixture::value(name), inForce);
    // Whatever goes out for the zone later carries the value in force.
    QVERIFY(aCycle());
    const qint64 held = qint64(std::floor(inForce.toDouble() + 0.5));
    for (qint64 value : Carried(*m_sim, setpoint))
        QCOMPARE(value, held);
    QCOMPARE(Fixture::value(name), inForce);
    QCOMPARE(log.count(itsLine), 1);
}

// A window over both zones at index 0. taken: the write is taken, its numbers sent and the
// zones of its texts left as they are; else nothing of it goes out, with the one line that
// refuses it.
void tst_VoithLVM6WireFields::zoneWindows_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("refusal");   // the words of the refusing line
    const QString x = QStringLiteral("x");
    const QString unfit = jvl::test::UnfitLine();
    const QString nonFinite = QStringLiteral("a non-finite value");
    const struct
    {
        const char *label;
        QString suffix;
        double base;  // distinct from anything in force before
    } tags[] = {{"temperature limit", QStringLiteral(".Set.TemperatureLimit"), 61.0},
                {"set-point", QStringLiteral(".Set.Position"), 11.0},
                {"write position", QStringLiteral(".Set.WritePosition"), 21.0}};
    for (const auto &t : tags) {
        const QByteArray label(t.label);
        const double b = t.base;
        QTest::newRow(label + ": numbers") << t.suffix << QVariantList{b, b + 1} << true << QString();
        QTest::newRow(label + ": a text leaves zone 2") << t.suffix << QVariantList{b + 2, x} << true << QString();
        QTest::newRow(label + ": a text leaves zone 1") << t.suffix << QVariantList{x, b + 3} << true << QString();
        QTest::newRow(label + ": a text and a number") << t.suffix << QVariantList{QStringLiteral("  "), b + 4.4}
                                                        << true << QString();
        QTest::newRow(label + ": 1e300 beside a number") << t.suffix << QVariantList{b + 5, 1e300} << false << unfit;
        QTest::newRow(label + ": one beyond the field beside a text")
            << t.suffix << QVariantList{x, 2147483648.0} << false << unfit;
        QTest::newRow(label + ": rounded beyond the field")
            << t.suffix << QVariantList{2147483647.5, b + 6} << false << unfit;
        QTest::newRow(label + ": an infinity as text") << t.suffix << QVariantList{b + 7, QStringLiteral("inf")}
                                                        << false << nonFinite;
    }
}

void tst_VoithLVM6WireFields::zoneWindows()
{
    QFETCH(QString, suffix);
    QFETCH(QVariantList, written);
    QFETCH(bool, taken);
    QFETCH(QString, refusal);
    const QString name = tag(suffix.toLatin1().constData());
    const bool presetNeeded = suffix == QLatin1String(".Set.WritePosition");

    const QVariantList inForce = Fixture::list(name);
    QCOMPARE(inForce.size(), 2);
    QVariantList expected = inForce;
    int texts = 0;
    for (int z = 0; z < 2; ++z) {
        if (IsText(written.at(z)))
            ++texts;
        else if (taken)
            expected[z] = written.at(z).toDouble();
    }
    m_sim->clearRequests();
    LogCapture log;
    JorvVArray values;
    for (const QVariant &v : written)
        values.append(v);
    Fixture::write(name, 0, values);

    const QRegularExpression left(QStringLiteral("\\*\\*\\* %1 \\[\\d\\] <.*> is no number: its zone left as it is")
                                      .arg(QRegularExpression::escape(name)));
    const QRegularExpression refused(
        QStringLiteral("%1.*%2").arg(QRegularExpression::escape(name), QRegularExpression::escape(refusal)));
    if (presetNeeded) {
        // Once the write was handled (or refused before its handler).
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("update request to '%1'").arg(name))
                                     || log.count(refused) > 0,
                                 kWait);
        preset();
    }
    // Each zone whose number was taken gets it.
    for (int z = 0; z < 2; ++z) {
        if (expected.at(z) != inForce.at(z))
            QTRY_VERIFY_WITH_TIMEOUT(CarriedTo(*m_sim, suffix, z + 1).contains(Rounded(expected.at(z))), kWait);
    }
    if (presetNeeded) {
        for (int z = 0; z < 2; ++z)
            QTRY_VERIFY_WITH_TIMEOUT(!CarriedTo(*m_sim, suffix, z + 1).isEmpty(), kWait);
    }
    // The tag shows the values in force: the numbers taken, the zone of a text as it was.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(name), expected, kWait);
    if (taken) {
        QTRY_COMPARE_WITH_TIMEOUT(log.count(left), texts, kWait);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(log.count(refused), 1, kWait);
        QCOMPARE(log.count(left), 0);
    }
    // Whatever goes out later carries the values in force: nothing new reaches a zone that was
    // left, nothing of a refused write reaches any.
    QVERIFY(aCycle());
    for (int z = 0; z < 2; ++z) {
        for (qint64 value : CarriedTo(*m_sim, suffix, z + 1))
            QCOMPARE(value, Rounded(expected.at(z)));
    }
    QCOMPARE(Fixture::list(name), expected);
    QCOMPARE(log.count(left), taken ? texts : 0);
    if (!taken)
        QCOMPARE(log.count(refused), 1);
}

QTEST_MAIN(tst_VoithLVM6WireFields)
#include "tst_voithlvm6wirefields.moc"
