#ifndef CDTUNING_CDTUNINGFIXTURE_H
#define CDTUNING_CDTUNINGFIXTURE_H

// The tuning form as a tuner gets it: the plug-in loaded by the real loader into a stand-in
// of the window host, under the instance name of a fake CD control that publishes the tags
// the form binds (or none: no CD control of that name).

#include <jorvguitest/boundform.h>
#include <jorvguitest/cdcontroltags.h>

#include <QtCore/QString>
#include <QtTest/QtTest>

#include <memory>

namespace cdtutest {

class CdTuningForm : public guitest::BoundForm
{
public:
    explicit CdTuningForm(const QString &instance = QStringLiteral("CD1"),
                          const QList<guitest::FakeTag> &tags = guitest::cd::tags());

    // Makes the page current (and the sub-page, when given) and lays it out.
    void showPage(const char *page, const char *subTabWidget = nullptr, int subPage = -1);
};

// The CD control's tags with some replaced (same suffix) by others.
QList<guitest::FakeTag> tagsWith(const QList<guitest::FakeTag> &replacements);

// The form made one write: one value to the tag of CD1 at the index.
void verifyOneWrite(CdTuningForm &cd, const QString &tag, int index, double value);

// Saves a grab of the widget as build/screenshots/cdtuning-<page>.png.
void saveScreenshot(QWidget *widget, const QString &page);

} // namespace cdtutest

#endif // CDTUNING_CDTUNINGFIXTURE_H
