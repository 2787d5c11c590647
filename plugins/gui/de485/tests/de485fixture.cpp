/*
 * Makes the fake DE instance that the form tests bind to, with helpers that drive and check the
 * form. tags() turns a Shape into the whole tag set; the first DeForm constructor hands it to
 * BoundForm under prefix(), the second takes a name and a set from the test. In both, the
 * CustomerPublisher base is constructed before BoundForm, so the customer name is already
 * published when the form binds. A test then publishes or edits through DeForm and checks the
 * outcome with cell() or verifyOneWrite().
 */
#include "de485fixture.h"

#include <jorvguitest/cdcontroltags.h>

#include <QtWidgets/QTableWidget>

namespace detest {

namespace {

using guitest::FakeTag;
using guitest::cd::filled;

FakeTag one(const char *suffix, const QVariant &value)
{
    return FakeTag{QString::fromLatin1(suffix), JorvVArray{value}, 1, 1};
}

} // namespace

QList<FakeTag> tags(const Shape &shape)
{
    const int z = shape.zones;
    const int b = shape.banks;
    // Each table is one flat array of z * b equal elements, with the zones as the first dimension
    // and the banks as the second: 10 zones and 1 bank give 10 elements.
    auto zonesByBanks = [z, b](const char *suffix, const QVariant &value) {
        return FakeTag{QString::fromLatin1(suffix), filled(z * b, value), z, b};
    };
    JorvVArray mapping;
    // Banks are the outer loop, so element bank * z + zone holds the zone's address. With type 1,
    // 16 zones and 2 banks, element 1 * 16 + 9 = 25 is "A10:2"; zone numbers are padded to two
    // digits.
    for (int bank = 0; bank < b; ++bank)
        for (int zone = 0; zone < z; ++zone)
            mapping.append(QStringLiteral("%1%2:%3")
                               .arg(shape.type == 0 ? QLatin1Char('D') : QLatin1Char('A'))
                               .arg(zone + 1, 2, 10, QLatin1Char('0'))
                               .arg(bank + 1));
    JorvVArray links;
    for (int link = 0; link < shape.links; ++link)
        links.append(QStringLiteral("127.0.0.1:%1").arg(4001 + link));
    const QVariant off(false);
    return {
        one(".VerboseLevel", 1),
        one(".System.Type", shape.type),
        one(".NbrBanks", b),
        one(".NbrZones", z),
        one(".System.PollCycle", 5000),
        one(".Actuator.DisplayInVolts", off),
        one(".Setpoint.Deadband", 2.0),
        one(".Setpoint.DeltaMax", 1000.0),
        one(".Setpoint.RetriesMax", 10),
        one(".Status.TimeoutsMax", 10),
        one(".Simulation.Enable", off),
        one(".JoinBanksToOne", off),
        one(".MinimalProtocolOnly", off),
        one(".System.NbrLinks", shape.links),
        one(".Link.HeartBeat", 0),
        FakeTag{QStringLiteral(".Actuator.Mapping"), mapping, z, b},
        zonesByBanks(".Actuator.Scaling.Slopes", 1.0),
        zonesByBanks(".Actuator.Scaling.Offsets", 0.0),
        FakeTag{QStringLiteral(".Link.Connected"), filled(shape.links, off), shape.links, 1},
        FakeTag{QStringLiteral(".Link.Settings"), links, shape.links, 1},
        zonesByBanks(".Actuator.ZoneStatus", 0),
        one(".Actuator.NbrZones", z * b),
        one(".Actuator.BankSelection", 0),
        one(".Actuator.ZoneSelection", 0),
        one(".Actuator.StartCalibration", off),
        one(".Actuator.SetSlopeOffset", off),
        one(".Actuator.SetManualADCOffset", off),
        zonesByBanks(".Actuator.Feedbacks", 0.0),
        zonesByBanks(".Actuator.Setpoints", 0.0),
        zonesByBanks(".Actuator.ServiceMode", true),
        zonesByBanks(".Actuator.Versions", QString()),
        zonesByBanks(".Actuator.LowerEdges", 0),
        zonesByBanks(".Actuator.UpperEdges", 0),
        zonesByBanks(".Actuator.Position.Slope", 0),
        zonesByBanks(".Actuator.Position.Offset", 0),
        zonesByBanks(".Actuator.ADCOffset", 0),
        zonesByBanks(".Actuator.ADCReading", 0),
    };
}

CustomerPublisher::CustomerPublisher()
    : m_customer(std::make_unique<guitest::FakePublisher>(QStringLiteral("PM1")))
{
    m_customer->publish(FakeTag{QStringLiteral(".CustomerName"), JorvVArray{customer()}, 1, 1});
}

DeForm::DeForm(const Shape &shape)
    : guitest::BoundForm(QStringLiteral("jorv3de485gui"), prefix(), tags(shape))
{
}

DeForm::DeForm(const QString &instance, const QList<guitest::FakeTag> &tags)
    : guitest::BoundForm(QStringLiteral("jorv3de485gui"), instance, tags)
{
}

void DeForm::showPage(const char *page)
{
    // 897 x 713 is the size the Designer form gives itself, which designedForm() checks; change
    // both together.
    BoundForm::showPage("tabWidgetDE485", page, QSize(897, 713));
}

QString DeForm::cell(const char *table, int row, int column)
{
    const QTableWidgetItem *item = find<QTableWidget>(table)->item(row, column);
    return item ? item->text() : QString();
}

void verifyOneWrite(DeForm &de, const char *suffix, int index, const QVariant &value)
{
    QVERIFY(de.cd().waitForWrites(1));
    // The log is read after settling, not at the first write, so that a second write following it
    // fails the count below. A failed check leaves this function only; the calling test goes on.
    de.cd().settle();
    const QList<guitest::WriteRequest> writes = de.cd().writes();
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().name, prefix() + QLatin1String(suffix));
    QCOMPARE(writes.first().index, index);
    QCOMPARE(writes.first().values.size(), 1);
    QCOMPARE(writes.first().values.at(0), value);
}

QStringList numbered(const QString &header, int n)
{
    QStringList texts;
    for (int i = 1; i <= n; ++i)
        texts.append(header + QString::number(i));
    return texts;
}

} // namespace detest
