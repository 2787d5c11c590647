#ifndef JSERIALGUI_JSERIALFIXTURE_H
#define JSERIALGUI_JSERIALFIXTURE_H

// The serial actuator form as an operator gets it: the plug-in loaded by the real loader into
// a stand-in of the window host, under the instance name of a fake serial actuator instance
// that publishes the tags the form binds, with a fake CD control one level above publishing
// the customer name; and a stand-in for the driver's answers to what the form writes.

#include <jorvguitest/boundform.h>
#include <jorvguitest/serialactuatortags.h>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

namespace jstest {

extern const char Instance[];  // "PM1.JS1"
extern const char Customer[];  // what PM1.CustomerName holds

// Publishes PM1.CustomerName before the form binds.
class CustomerPublisher
{
protected:
    CustomerPublisher();
    ~CustomerPublisher();
    std::unique_ptr<guitest::FakePublisher> m_customer;
};

class JSerialForm : private CustomerPublisher, public guitest::BoundForm
{
public:
    explicit JSerialForm(const QList<guitest::FakeTag> &tags = guitest::serial::tags(),
                         const QString &instance = QString::fromLatin1(Instance));

    // Makes the page current and lays the window out at the form's design size.
    void showPage(const char *page);
    // The text of a table's cell (empty without an item).
    QString cell(const char *table, int row, int column = 0) const;
};

// What the serial driver does with the writes the form makes, played on the fake publisher:
// out-of-range poll cycle, timeout and verbose level replaced by the value in force; the
// calibration requests give their commands to the selected zones and clear the boxes again
// unless ".Setup.DisableResetControls" is set.
class DriverAnswers : public QObject
{
public:
    explicit DriverAnswers(guitest::FakePublisher &publisher);

private:
    void answer(const QString &name, const JorvVArray &values, int index);
    void command(int code);

    guitest::FakePublisher &m_publisher;
    int m_verboseLevel;
};

// Saves a grab of the widget as build/screenshots/jserialgui-<page>.png.
void saveScreenshot(QWidget *widget, const QString &page);

} // namespace jstest

#endif // JSERIALGUI_JSERIALFIXTURE_H
