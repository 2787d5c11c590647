// The values an LVM-6 instance writes into the 32-bit value field of the ACB-6 blocks, on
// the simulator's side of the wire: set-points (scaled with slope 1 and no position limits,
// so that the field itself bounds them) and temperature limits, each rounded to the nearest
// integer as the blocks carry it. The largest and least values of the field go out exactly;
// one beyond, 1e300 and a text that is no number are refused whole with one line, the tag
// shows the value in force, and no block carries anything but that value.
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
// that rounds into the field goes out and one that rounds beyond it does not.
void AddRows(const QByteArray &label, const QString &suffix)
{
    const jvl::elements::WireField field = jvl::elements::WireField::Signed(32);
    for (jvl::test::WireFieldCase c : jvl::test::WireFieldCases(field)) {
        if (c.name == "a fraction") {
            c = {"a fraction, rounded into the field", QVariant(double(field.highest) - 0.5), true, field.highest};
            QTest::newRow((label + ": " + c.name).constData()) << suffix << c.written << c.sent << c.onWire;
            c = {"a fraction rounded beyond the field", QVariant(double(field.highest) + 0.5), false, 0};
        }
        QTest::newRow((label + ": " + c.name).constData()) << suffix << c.written << c.sent << c.onWire;
    }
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
    AddRows("set-point", QStringLiteral(".Set.Position"));
    AddRows("temperature limit", QStringLiteral(".Set.TemperatureLimit"));
}

void tst_VoithLVM6WireFields::blockValues()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    const QString name = tag(suffix.toLatin1().constData());
    const bool setpoint = suffix == QLatin1String(".Set.Position");

    const QVariant inForce = Fixture::value(name);
    m_sim->clearRequests();
    LogCapture log;
    Fixture::write(name, 0, written);
    const QRegularExpression line(QStringLiteral("\\*\\*\\* %1 \\[0\\] <.*> %2 ")
                                      .arg(QRegularExpression::escape(name), jvl::test::UnfitLine()));
    if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(Carried(*m_sim, setpoint).contains(onWire), kWait);
        QCOMPARE(log.count(line), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(log.count(line), 1, kWait);
    QCOMPARE(Fixture::value(name), inForce);
    // Whatever goes out for the zone later carries the value in force.
    QVERIFY(aCycle());
    const qint64 held = qint64(std::floor(inForce.toDouble() + 0.5));
    for (qint64 value : Carried(*m_sim, setpoint))
        QCOMPARE(value, held);
    QCOMPARE(Fixture::value(name), inForce);
    QCOMPARE(log.count(line), 1);
}

QTEST_MAIN(tst_VoithLVM6WireFields)
#include "tst_voithlvm6wirefields.moc"
