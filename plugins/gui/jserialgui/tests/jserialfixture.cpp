/*
 * Sets up the serial actuator form for the tests and plays the driver behind it. The customer name
 * is published first, then the form is loaded and bound to the tags of its instance. DriverAnswers
 * listens to the write requests the form causes and replies with updates on the same publisher,
 * which travel back to the form. It must therefore be connected before a test makes the write it
 * wants answered.
 */
#include "jserialfixture.h"

#include <jorvguitest/screenshot.h>

#include <QtTest/QtTest>
#include <QtWidgets/QTableWidget>

namespace jstest {

const char Instance[] = "PM1.JS1";
const char Customer[] = "Jorv Customer";

CustomerPublisher::CustomerPublisher()
    : m_customer(std::make_unique<guitest::FakePublisher>(QStringLiteral("PM1")))
{
    m_customer->publish(guitest::serial::one(".CustomerName", QString::fromLatin1(Customer)));
}

CustomerPublisher::~CustomerPublisher() = default;

// Base classes are built in the order of the class declaration, so the customer name is already
// published when BoundForm loads the form.
JSerialForm::JSerialForm(const QList<guitest::FakeTag> &tags, const QString &instance)
    : guitest::BoundForm(QStringLiteral("jorv3jserialgui"), instance, tags)
{
}

void JSerialForm::showPage(const char *page)
{
    BoundForm::showPage("tabWidgetJSerial", page, QSize(1238, 808));
}

QString JSerialForm::cell(const char *table, int row, int column) const
{
    const QTableWidgetItem *item = find<QTableWidget>(table)->item(row, column);
    return item ? item->text() : QString();
}

DriverAnswers::DriverAnswers(guitest::FakePublisher &publisher)
    : m_publisher(publisher)
    , m_verboseLevel(publisher.value(QStringLiteral(".VerboseLevel")).toInt())
{
    connect(&publisher, &guitest::FakePublisher::writeRequested, this, &DriverAnswers::answer);
}

// Works on the suffix, without the instance prefix, so it serves any instance name. An accepted
// poll cycle or timeout gets no reply here.
void DriverAnswers::answer(const QString &name, const JorvVArray &values, int index)
{
    const QString suffix = name.mid(m_publisher.prefix().size());
    const int value = values.value(0).toInt();
    // Both limits are allowed: 500 and 30000 pass, while 499 is answered with 5000.
    if (suffix == QLatin1String(".Link.PollCycle") && (value < 500 || value > 30000)) {
        m_publisher.update(suffix, JorvVArray{5000});
    } else if (suffix == QLatin1String(".Link.Timeout") && (value < 1000 || value > 60000)) {
        m_publisher.update(suffix, JorvVArray{10000});
    } else if (suffix == QLatin1String(".VerboseLevel")) {
        if (value >= 0 && value <= 4 && values.size() == 1)
            m_verboseLevel = value;
        // Replies to good and bad levels alike: with level 2 in force, a write of 5 sends 2 back.
        m_publisher.update(suffix, JorvVArray{m_verboseLevel});
    } else if (index == 0 && values.value(0).toBool()) {
        if (suffix == QLatin1String(".Calibration.Start"))
            command(7);
        else if (suffix == QLatin1String(".Calibration.Stop"))
            command(16);
        else if (suffix == QLatin1String(".Calibration.Preset"))
            command(13);
        else if (suffix == QLatin1String(".Act.ResetStatus"))
            command(27);
        else
            return;
        // Comes after command(): the zones have their command, and the boxes just stay ticked.
        if (m_publisher.value(QStringLiteral(".Setup.DisableResetControls")).toBool())
            return;
        // Cleared after command() has read the selection; the other way round no selected zone
        // would be found. Copying the array keeps one entry per zone.
        JorvVArray none = m_publisher.values(QStringLiteral(".Calibration.SelectZones"));
        for (QVariant &selected : none)
            selected = false;
        m_publisher.update(QStringLiteral(".Calibration.SelectZones"), none);
        m_publisher.update(QStringLiteral(".Calibration.SelectAll"), JorvVArray{false});
        m_publisher.update(suffix, JorvVArray{false});
    }
}

void DriverAnswers::command(int code)
{
    const JorvVArray selected = m_publisher.values(QStringLiteral(".Calibration.SelectZones"));
    const JorvVArray statuses = m_publisher.values(QStringLiteral(".Act.Status"));
    JorvVArray commands = m_publisher.values(QStringLiteral(".Set.Command"));
    for (int zone = 0; zone < commands.size(); ++zone) {
        // A stop (16) also reaches zones with status 6 that are not selected. An unselected zone
        // with status 2 keeps its command.
        const bool calibrating = code == 16 && statuses.value(zone).toInt() == 6;
        if (selected.value(zone).toBool() || calibrating)
            commands[zone] = code;
    }
    m_publisher.update(QStringLiteral(".Set.Command"), commands);
}

void saveScreenshot(QWidget *widget, const QString &page)
{
    // A failed QVERIFY leaves this function alone: the test is marked as failed, but its caller
    // runs on.
    QVERIFY(guitest::saveScreenshot(widget, QStringLiteral("jserialgui-") + page));
}

} // namespace jstest
