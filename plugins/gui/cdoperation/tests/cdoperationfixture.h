#ifndef CDOPERATION_CDOPERATIONFIXTURE_H
#define CDOPERATION_CDOPERATIONFIXTURE_H

// The operation form as an operator gets it: the plug-in loaded by the real loader into a
// stand-in of the window host, under the instance name of a fake CD control that publishes
// every tag the form binds.

#include <jorvguitest/boundform.h>
#include <jorvguitest/cdcontroltags.h>

#include <QtCore/QString>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWidget>

#include <memory>

namespace cdoptest {

// The CD control's tags that every test publishes, with their default sizes.
using guitest::cd::Databoxes;
using guitest::cd::filled;
using guitest::cd::Zones;
using guitest::choose;
using guitest::makeHost;
using guitest::sendMouse;

class CdOperationForm : public guitest::BoundForm
{
public:
    explicit CdOperationForm(const QString &instance = QStringLiteral("CD1"));

    // Makes the page current (and the sub-page, when given) and lays it out.
    void showPage(const char *page, const char *subTabWidget = nullptr, int subPage = -1);
};

// A test case whose functions share one host and one form bound to CD1; the writes one
// function caused are forgotten before the next.
class SharedFormTestCase : public QObject
{
    Q_OBJECT
protected:
    CdOperationForm &ui() { return *m_cd; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

private:
    std::unique_ptr<guitest::TestHostWindow> m_host;
    std::unique_ptr<CdOperationForm> m_cd;
};

// Saves a grab of the widget as build/screenshots/cdoperation-<page>.png.
void saveScreenshot(QWidget *widget, const QString &page);

} // namespace cdoptest

#endif // CDOPERATION_CDOPERATIONFIXTURE_H
