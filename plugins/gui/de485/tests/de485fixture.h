#ifndef DE485GUI_DE485FIXTURE_H
#define DE485GUI_DE485FIXTURE_H

// The DE actuator form as a service engineer gets it: the plug-in loaded by the real loader
// into a stand-in of the window host, under the name of a fake DE actuator instance that
// publishes the set-up and run-time tags of the DE plug-in with their shapes and defaults, and
// the customer name one level above it.

#include <jorvguitest/boundform.h>

#include <QtCore/QString>
#include <QtTest/QtTest>

#include <memory>

namespace detest {

// The GUI instance's name: the DE instance "PM1" publishes under "PM1.DE"; the customer name
// is "PM1.CustomerName".
inline QString prefix()
{
    return QStringLiteral("PM1.DE");
}

inline QString customer()
{
    return QStringLiteral("Paper Mill One");
}

struct Shape
{
    int type = 1;  // 0 dilution, 1 slice lip, 2 coater
    int banks = 1;
    int zones = 10;
    int links = 1;
};

// The tags of a DE actuator instance: zone tables of `zones` columns by `banks` rows, link
// tables one per link; the run-time tags as the reply handling first publishes them.
QList<guitest::FakeTag> tags(const Shape &shape = Shape());

// The customer name's publisher, made before the form binds.
class CustomerPublisher
{
protected:
    CustomerPublisher();
    std::unique_ptr<guitest::FakePublisher> m_customer;
};

class DeForm : private CustomerPublisher, public guitest::BoundForm
{
public:
    explicit DeForm(const Shape &shape = Shape());
    // Tags of another set (none: no instance of that name).
    DeForm(const QString &instance, const QList<guitest::FakeTag> &tags);

    // Makes the page current and lays the window out at the form's size.
    void showPage(const char *page);
    // The text of a table cell (empty when there is none).
    QString cell(const char *table, int row, int column = 0);
};

// The form made exactly one write: one value to the tag at the index.
void verifyOneWrite(DeForm &de, const char *suffix, int index, const QVariant &value);

// Row or column labels as the table numbers them: header + 1, ... header + n.
QStringList numbered(const QString &header, int n);

} // namespace detest

#endif // DE485GUI_DE485FIXTURE_H
