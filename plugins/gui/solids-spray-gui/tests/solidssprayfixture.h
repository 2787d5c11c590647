#ifndef SOLIDSSPRAYGUI_SOLIDSSPRAYFIXTURE_H
#define SOLIDSSPRAYGUI_SOLIDSSPRAYFIXTURE_H

// The solids-spray form as an operator gets it: the plug-in loaded by the real loader into a
// stand-in of the window host, under the prefix of a fake solids-spray instance that publishes
// the driver's tags with their shapes and defaults and answers writes as the driver corrects
// them.

#include <jorvguitest/boundform.h>
#include <jorvguitest/solidsspraytags.h>

#include <QtCore/QString>
#include <QtTest/QtTest>

class JorvHistogramWidget;

namespace sstest {

// The GUI instance's name: the driver instance "SS1" publishes under "SS1.SolidsSpray".
inline QString prefix()
{
    return QStringLiteral("SS1.SolidsSpray");
}

class SolidsSprayForm : public guitest::BoundForm
{
public:
    explicit SolidsSprayForm(const guitest::solidsspray::Shape &shape = guitest::solidsspray::Shape());
    // Tags of another set (none: no instance of that prefix).
    SolidsSprayForm(const QString &instance, const QList<guitest::FakeTag> &tags);

    // Makes the page current and lays the window out at the form's size.
    void showPage(const char *page);
};

// The form made exactly one write: one value to the tag at the index.
void verifyOneWrite(SolidsSprayForm &ss, const char *suffix, int index, const QVariant &value);

// Drags a bar of a histogram from its height to a value, as the user does with the left button.
void dragBar(JorvHistogramWidget *plot, int bar, double from, double to);

// Saves a grab of the form as build/screenshots/solids-spray-gui-<page>.png.
void saveScreenshot(QWidget *widget, const QString &page);

} // namespace sstest

#endif // SOLIDSSPRAYGUI_SOLIDSSPRAYFIXTURE_H
