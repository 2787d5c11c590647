/*
 * Builds the tuning form for the tests and checks what it writes back. The constructor hands the
 * plug-in name, the instance and the fake tags to BoundForm, and the helpers read the writes
 * recorded by its cd().
 */
#include "cdtuningfixture.h"

#include <jorvguitest/screenshot.h>

namespace cdtutest {

CdTuningForm::CdTuningForm(const QString &instance, const QList<guitest::FakeTag> &tags)
    : guitest::BoundForm(QStringLiteral("jorv3cdtuninggui"), instance, tags)
{
}

void CdTuningForm::showPage(const char *page, const char *subTabWidget, int subPage)
{
    BoundForm::showPage("tabWidgetCdTuning", page, QSize(1196, 1100), subTabWidget, subPage);
}

QList<guitest::FakeTag> tagsWith(const QList<guitest::FakeTag> &replacements)
{
    QList<guitest::FakeTag> tags = guitest::cd::tags();
    for (guitest::FakeTag &tag : tags) {
        // A replacement whose suffix matches no default tag is dropped silently, so it adds
        // nothing.
        for (const guitest::FakeTag &replacement : replacements) {
            if (replacement.suffix == tag.suffix)
                tag = replacement;
        }
    }
    return tags;
}

void verifyOneWrite(CdTuningForm &cd, const QString &tag, int index, double value)
{
    // A failed check leaves only this helper; the calling test runs on.
    QVERIFY(cd.cd().waitForWrites(1));
    const QList<guitest::WriteRequest> writes = cd.cd().writes();
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().name, QStringLiteral("CD1") + tag);
    QCOMPARE(writes.first().index, index);
    QCOMPARE(writes.first().values.size(), 1);
    QCOMPARE(writes.first().values.at(0).toDouble(), value);
}

void saveScreenshot(QWidget *widget, const QString &page)
{
    QVERIFY(guitest::saveScreenshot(widget, QStringLiteral("cdtuning-") + page));
}

} // namespace cdtutest
