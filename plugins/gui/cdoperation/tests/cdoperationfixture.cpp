/*
 * Puts the form on one page at a fixed size and shares it, with its host window, among the
 * functions of a test case, clearing the recorded writes before each function.
 */
#include "cdoperationfixture.h"

#include <jorvguitest/screenshot.h>

namespace cdoptest {

CdOperationForm::CdOperationForm(const QString &instance)
    : guitest::BoundForm(QStringLiteral("jorv3cdoperationgui"), instance, guitest::cd::tags())
{
}

void CdOperationForm::showPage(const char *page, const char *subTabWidget, int subPage)
{
    BoundForm::showPage("tabWidgetCdOperation", page, QSize(1166, 1019), subTabWidget, subPage);
}

void SharedFormTestCase::initTestCase()
{
    m_host = makeHost();
    m_cd = std::make_unique<CdOperationForm>();
    m_cd->showPage("tabOverview");
}

void SharedFormTestCase::cleanupTestCase()
{
    // The form goes before the host it was created after.
    m_cd.reset();
    m_host.reset();
}

void SharedFormTestCase::init()
{
    m_cd->cd().clearWrites();
}

void saveScreenshot(QWidget *widget, const QString &page)
{
    // A failed QVERIFY leaves only this helper; the calling test function runs on.
    QVERIFY(guitest::saveScreenshot(widget, QStringLiteral("cdoperation-") + page));
}

} // namespace cdoptest
