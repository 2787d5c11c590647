// The numbers a DE slice-lip instance sends as they stand, on the simulator's side of the
// wire: the slopes and offsets of SETSLOPE and the ADC offsets of SETADCOFSMAN, each written
// to its tag and then set by the operator's command. The largest and least values of the
// request's number go out exactly; one beyond, a fraction, 1e300 and a text that is no number
// are refused whole with one line, the tag keeps the value in force, and the command that
// follows sends that value, never the one refused.
#include "de485testload.h"
#include "desimulator.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::DeSimulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;

namespace {

const int kWait = 30000;  // ms, generous for a loaded machine
const char kName[] = "WF";

// The requests of one command to the first zone's actuator, as the simulator logged them.
QStringList Requests(const DeSimulator &sim, const std::string &command)
{
    QStringList found;
    for (const DeSimulator::Request &r : sim.requests()) {
        if (r.request.rfind("[A01:" + command + ":", 0) == 0)
            found << QString::fromStdString(r.request);
    }
    return found;
}

} // namespace

class tst_DE485WireFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sentNumbers_data();
    void sentNumbers();

private:
    QString tag(const char *suffix) const { return QLatin1String(kName) + QStringLiteral(".DE485") + QLatin1String(suffix); }
    // The number of polls the instance has answered.
    int polls() const { return m_log->matching(QStringLiteral("received KC_DE_STATUS message")).size(); }
    // Selects zone 1 and gives the command: the request that goes out for the zone.
    QString command(const char *commandTag, const std::string &request);

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    std::unique_ptr<DeSimulator> m_sim;
    std::unique_ptr<LogCapture> m_log;
    jvl::test::LoadedPlugin m_loader;
};

void tst_DE485WireFields::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
    m_sim = std::make_unique<DeSimulator>(1);
    QVERIFY(m_sim->listen());
    m_log = std::make_unique<LogCapture>();
    const QString p = tag("");
    m_loader = jvl::test::LoadDeInstance(
        *m_fixture, QLatin1String(kName), *m_sim, {p + ".System.Type=1", p + ".NbrZones=3", p + ".NbrBanks=1"},
        {{QStringLiteral(".VerboseLevel"), JorvVArray{2}}, {QStringLiteral(".System.PollCycle"), JorvVArray{500}}});
    QVERIFY(m_loader);
    // The slopes, offsets and ADC offsets the actuators reported are in, and the chain
    // after the first answer has ended.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::published(tag(".Actuator.ADCReading")), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag(".Actuator.Position.Slope")).toInt(), 9000, kWait);
}

void tst_DE485WireFields::cleanupTestCase()
{
    Fixture::unload(m_loader);
}

QString tst_DE485WireFields::command(const char *commandTag, const std::string &request)
{
    Fixture::write(tag(".Actuator.BankSelection"), 0, QVariant(1));
    Fixture::write(tag(".Actuator.ZoneSelection"), 0, QVariant(1));
    if (!QTest::qWaitFor([this] { return Fixture::value(tag(".Actuator.ZoneSelection")).toInt() == 1; }, kWait))
        return QStringLiteral("no zone selected");
    m_sim->clearRequests();
    Fixture::write(tag(commandTag), 0, QVariant(true));
    if (!QTest::qWaitFor([&] { return !Requests(*m_sim, request).isEmpty(); }, kWait))
        return QStringLiteral("no %1 request").arg(QString::fromStdString(request));
    // The chain the command starts (read back, then the status) has ended two polls later.
    const int before = polls();
    if (!QTest::qWaitFor([&] { return polls() >= before + 2; }, kWait))
        return QStringLiteral("no two polls after the %1 request").arg(QString::fromStdString(request));
    const QStringList sent = Requests(*m_sim, request);
    return sent.size() == 1 ? sent.first() : sent.join(QLatin1Char(' '));
}

void tst_DE485WireFields::sentNumbers_data()
{
    QTest::addColumn<QString>("suffix");
    jvl::test::AddWireFieldColumns();
    const jvl::elements::WireField integer = jvl::elements::WireField::Signed(32);
    const struct
    {
        const char *suffix;
        const char *label;
    } tags[] = {
        {".Actuator.Position.Slope", "SETSLOPE slope"},
        {".Actuator.Position.Offset", "SETSLOPE offset"},
        {".Actuator.ADCOffset", "SETADCOFSMAN offset"},
    };
    for (const auto &t : tags) {
        for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(integer))
            QTest::newRow((QByteArray(t.label) + ": " + c.name).constData())
                << QString::fromLatin1(t.suffix) << c.written << c.sent << c.onWire;
    }
}

void tst_DE485WireFields::sentNumbers()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    const QString name = tag(suffix.toLatin1().constData());
    const bool adc = suffix == QLatin1String(".Actuator.ADCOffset");
    const bool offset = suffix == QLatin1String(".Actuator.Position.Offset");

    const QVariant inForce = Fixture::value(name);
    LogCapture log;
    Fixture::write(name, 0, written);
    const QRegularExpression line(QStringLiteral("\\*\\*\\* %1 \\[0\\] <.*> %2 ")
                                      .arg(QRegularExpression::escape(name), jvl::test::UnfitLine()));
    if (sent)
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(name).toLongLong(), onWire, kWait);
    else
        QTRY_COMPARE_WITH_TIMEOUT(log.count(line), 1, kWait);
    if (!sent)
        QCOMPARE(Fixture::value(name), inForce);

    // What the operator's command sends for the zone: the value written, or the one in force.
    const qint64 expected = sent ? onWire : inForce.toLongLong();
    const QString request = command(adc ? ".Actuator.SetManualADCOffset" : ".Actuator.SetSlopeOffset",
                                    adc ? "SETADCOFSMAN" : "SETSLOPE");
    const QString number = request.mid(1, request.size() - 2).section(QLatin1Char(':'), offset ? 3 : 2, offset ? 3 : 2);
    QVERIFY2(request.startsWith(QLatin1String("[A01:")), qPrintable(request));
    QCOMPARE(number, QString::number(expected));
    QCOMPARE(log.count(line), sent ? 0 : 1);
}

QTEST_MAIN(tst_DE485WireFields)
#include "tst_de485wirefields.moc"
