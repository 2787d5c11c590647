// The numbers a DE slice-lip instance sends as they stand, on the simulator's side of the
// wire: the slopes and offsets of SETSLOPE and the ADC offsets of SETADCOFSMAN, each written
// to its tag and then set by the operator's command. The largest and least values of the
// request's number go out exactly; one beyond, a fraction, 1e300 and NaN are refused whole
// with one line, the tag keeps the values in force, and the command that follows sends them,
// never the ones refused. A text that is no number is kept with one line, and the command
// sends nothing for its zone while the other zones' requests go out.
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

// The requests of one command, as the simulator logged them.
QStringList Requests(const DeSimulator &sim, const std::string &command)
{
    QStringList found;
    for (const DeSimulator::Request &r : sim.requests()) {
        if (r.request.rfind("[A", 0) == 0 && r.request.find(":" + command + ":") == 4)
            found << QString::fromStdString(r.request);
    }
    return found;
}

// Those of one actuator ("A01").
QStringList Requests(const QStringList &requests, const QString &address)
{
    return requests.filter(QRegularExpression(QStringLiteral("^\\[%1:").arg(address)));
}

// Field `field` of a request "[A01:SETSLOPE:9000:-4100]", counted from 0 at the address.
QString Field(const QString &request, int field)
{
    return request.mid(1, request.size() - 2).section(QLatin1Char(':'), field, field);
}

QRegularExpression NoNumberLine(const QString &tag, int element)
{
    return QRegularExpression(QStringLiteral("\\*\\*\\* %1 \\[%2\\] <.*> is no number: its zone left as it is \\*\\*\\*")
                                  .arg(QRegularExpression::escape(tag))
                                  .arg(element));
}

QRegularExpression UnfitLine(const QString &tag, int element)
{
    return QRegularExpression(QStringLiteral("\\*\\*\\* %1 \\[%2\\] <.*> %3 ")
                                  .arg(QRegularExpression::escape(tag))
                                  .arg(element)
                                  .arg(jvl::test::UnfitLine()));
}

QVariantList List(const JorvVArray &values)
{
    return QVariantList(values.begin(), values.end());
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
    void windowOfZones_data();
    void windowOfZones();

private:
    QString tag(const char *suffix) const { return QLatin1String(kName) + QStringLiteral(".DE485") + QLatin1String(suffix); }
    // The number of polls the instance has answered.
    int polls() const { return m_log->matching(QStringLiteral("received KC_DE_STATUS message")).size(); }
    // Selects the zone (999: every zone) and gives the command; once the command was taken and
    // the chain it starts has ended, the requests of its kind that reached the actuators. Empty,
    // with *fault, when that does not happen.
    QStringList command(const char *commandTag, const std::string &request, int zone, QString *fault);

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

QStringList tst_DE485WireFields::command(const char *commandTag, const std::string &request, int zone,
                                         QString *fault)
{
    Fixture::write(tag(".Actuator.BankSelection"), 0, QVariant(1));
    Fixture::write(tag(".Actuator.ZoneSelection"), 0, QVariant(zone));
    if (!QTest::qWaitFor([&] { return Fixture::value(tag(".Actuator.ZoneSelection")).toInt() == zone; }, kWait)) {
        *fault = QStringLiteral("no zone selected");
        return {};
    }
    // The line of the command taken, whether or not a zone's request goes out.
    const QString taken = request == "SETSLOPE" ? QStringLiteral("setting ADC slope & offset of bank: 1")
                                                : QStringLiteral("setting manual ADC offset of bank: 1");
    LogCapture log;
    m_sim->clearRequests();
    Fixture::write(tag(commandTag), 0, QVariant(true));
    if (!QTest::qWaitFor([&] { return log.contains(taken); }, kWait)) {
        *fault = QStringLiteral("the %1 command was not taken").arg(QString::fromStdString(request));
        return {};
    }
    // The chain the command starts (read back, then the status) has ended two polls later.
    const int before = polls();
    if (!QTest::qWaitFor([&] { return polls() >= before + 2; }, kWait)) {
        *fault = QStringLiteral("no two polls after the %1 command").arg(QString::fromStdString(request));
        return {};
    }
    return Requests(*m_sim, request);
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
    // A text that is no number is kept, and its zone gets no request.
    const bool noNumber = !jvl::elements::IsNumber(written);

    const QVariant inForce = Fixture::value(name);
    LogCapture log;
    Fixture::write(name, 0, written);
    const QRegularExpression unfit = UnfitLine(name, 0);
    const QRegularExpression left = NoNumberLine(name, 0);
    if (sent)
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(name).toLongLong(), onWire, kWait);
    else
        QTRY_COMPARE_WITH_TIMEOUT(log.count(noNumber ? left : unfit), 1, kWait);
    if (!sent)
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(name), noNumber ? written : inForce, kWait);

    // What the operator's command sends for the zone: the value written, or the one in force.
    const qint64 expected = sent ? onWire : inForce.toLongLong();
    QString fault;
    const QStringList requests = Requests(command(adc ? ".Actuator.SetManualADCOffset" : ".Actuator.SetSlopeOffset",
                                                  adc ? "SETADCOFSMAN" : "SETSLOPE", 1, &fault),
                                          QStringLiteral("A01"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    if (noNumber) {
        QVERIFY2(requests.isEmpty(), qPrintable(requests.join(QLatin1Char(' '))));
    } else {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(Field(requests.first(), offset ? 3 : 2), QString::number(expected));
    }
    QCOMPARE(log.count(unfit), sent || noNumber ? 0 : 1);
    QCOMPARE(log.count(left), noNumber ? 1 : 0);
}

void tst_DE485WireFields::windowOfZones_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("second");  // written to zone 2, between two numbers that fit
    QTest::addColumn<bool>("taken");       // the window is taken, zone 2 left as it is
    const char *const tags[] = {".Actuator.Position.Slope", ".Actuator.Position.Offset", ".Actuator.ADCOffset"};
    for (const char *suffix : tags) {
        const QByteArray t = QByteArray(suffix + 10);
        QTest::newRow(t + ": a text") << QString::fromLatin1(suffix) << QVariant(QStringLiteral("x")) << true;
        QTest::newRow(t + ": an empty text") << QString::fromLatin1(suffix) << QVariant(QString()) << true;
        QTest::newRow(t + ": a fraction") << QString::fromLatin1(suffix) << QVariant(2.5) << false;
        QTest::newRow(t + ": beyond 32 bits") << QString::fromLatin1(suffix) << QVariant(qint64(1) << 32) << false;
        QTest::newRow(t + ": 1e300") << QString::fromLatin1(suffix) << QVariant(1e300) << false;
        QTest::newRow(t + ": NaN") << QString::fromLatin1(suffix) << QVariant(qQNaN()) << false;
        QTest::newRow(t + ": NaN as a text") << QString::fromLatin1(suffix) << QVariant(QStringLiteral("nan")) << false;
    }
}

// A window over the three zones, then the command for every zone: a text in zone 2 leaves that
// zone (no request) while zones 1 and 3 get the numbers written; a number that does not fit
// refuses the window whole, and the command sends the values in force to every zone.
void tst_DE485WireFields::windowOfZones()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, second);
    QFETCH(bool, taken);
    const QString name = tag(suffix.toLatin1().constData());
    const bool adc = suffix == QLatin1String(".Actuator.ADCOffset");
    const int field = suffix == QLatin1String(".Actuator.Position.Offset") ? 3 : 2;
    const int base = adc ? 10 : field == 3 ? -4100 : 9000;

    const JorvVArray inForce{base + 1, base + 2, base + 3};
    Fixture::write(name, 0, inForce);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(name), List(inForce), kWait);

    LogCapture log;
    const JorvVArray window{base + 11, second, base + 13};
    Fixture::write(name, 0, window);
    // NaN is refused by its own line, thinned out as it repeats on a tag; the command below
    // shows on the wire that nothing of the window was taken.
    const bool nonFinite = second.toString().compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0;
    if (taken)
        QTRY_COMPARE_WITH_TIMEOUT(log.count(NoNumberLine(name, 1)), 1, kWait);
    else if (!nonFinite)
        QTRY_COMPARE_WITH_TIMEOUT(log.count(UnfitLine(name, 1)), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(name), List(taken ? window : inForce), kWait);

    QString fault;
    const QStringList requests = command(adc ? ".Actuator.SetManualADCOffset" : ".Actuator.SetSlopeOffset",
                                         adc ? "SETADCOFSMAN" : "SETSLOPE", 999, &fault);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QString sent = requests.join(QLatin1Char(' '));
    for (int zone = 0; zone < 3; ++zone) {
        const QStringList forZone = Requests(requests, QStringLiteral("A%1").arg(zone + 1, 2, 10, QLatin1Char('0')));
        if (taken && zone == 1) {
            QVERIFY2(forZone.isEmpty(), qPrintable(sent));
            continue;
        }
        QVERIFY2(forZone.size() == 1, qPrintable(sent));
        const JorvVArray &expected = taken ? window : inForce;
        QCOMPARE(Field(forZone.first(), field), expected.at(zone).toString());
    }
    QCOMPARE(log.count(UnfitLine(name, 1)), taken || nonFinite ? 0 : 1);
    QCOMPARE(log.count(NoNumberLine(name, 1)), taken ? 1 : 0);
}

QTEST_MAIN(tst_DE485WireFields)
#include "tst_de485wirefields.moc"
