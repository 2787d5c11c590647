#ifndef TASOWHEELGUI_TASOWHEELFIXTURE_H
#define TASOWHEELGUI_TASOWHEELFIXTURE_H

// The Tasowheel form as a service engineer gets it: the plug-in loaded by the real loader into a
// stand-in of the window host, under the prefix of a fake Tasowheel instance that publishes the
// driver's tags with their shapes and defaults and answers writes as the driver corrects them.

#include <jorvguitest/boundform.h>
#include <jorvguitest/tasowheeltags.h>

#include <QtCore/QString>
#include <QtTest/QtTest>

QT_BEGIN_NAMESPACE
class QCheckBox;
QT_END_NAMESPACE

namespace twtest {

// The GUI instance's name: the driver instance "TW1" publishes under "TW1.TasoWheel".
inline QString prefix()
{
    return QStringLiteral("TW1.TasoWheel");
}

class TasoWheelForm : public guitest::BoundForm
{
public:
    explicit TasoWheelForm(const guitest::tasowheel::Shape &shape = guitest::tasowheel::Shape());
    // Tags of another set (none: no instance of that prefix).
    TasoWheelForm(const QString &instance, const QList<guitest::FakeTag> &tags);

    // Makes the page current and lays the window out at the form's size.
    void showPage(const char *page);
    // The check box of a check-box cell.
    QCheckBox *cellBox(const char *table, int row);
};

// The form made exactly one write: one value to the tag at the index.
void verifyOneWrite(TasoWheelForm &tw, const char *suffix, int index, const QVariant &value);

// Saves a grab of the form as build/screenshots/tasowheelgui-<page>.png.
void saveScreenshot(QWidget *widget, const QString &page);

// The texts of a one-column table, top to bottom.
QStringList columnTexts(QTableWidget *table);

// Row labels as the table numbers them: header + 1, header + 2, ... header + n.
QStringList numbered(const QString &header, int n);

} // namespace twtest

#endif // TASOWHEELGUI_TASOWHEELFIXTURE_H
