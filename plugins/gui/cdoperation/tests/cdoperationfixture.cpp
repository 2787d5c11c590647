#include "cdoperationfixture.h"

#include <jorvguitest/screenshot.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStackedWidget>

namespace cdoptest {

CdOperationForm::CdOperationForm(const QString &instance)
    : m_publisher(std::make_unique<guitest::FakePublisher>(instance))
{
    m_publisher->publish(cdControlTags());
    m_gui = std::make_unique<guitest::GuiPluginInstance>(QStringLiteral("jorv3cdoperationgui"), instance);
    if (!m_gui->isLoaded())
        qWarning("jorv3cdoperationgui not loaded: %s", qPrintable(m_gui->errorString()));
    m_publisher->settle();
}

CdOperationForm::~CdOperationForm()
{
    m_gui.reset();
    m_publisher.reset();
}

QWidget *CdOperationForm::form() const
{
    return m_gui->widget();
}

void CdOperationForm::showPage(const char *page, const char *subTabWidget, int subPage)
{
    // the host shows the form's page of its own tab widget
    QWidget *child = form();
    for (QWidget *parent = child->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(parent))
            stack->setCurrentWidget(child);
    }
    auto *tabs = find<QTabWidget>("tabWidgetCdOperation");
    tabs->setCurrentWidget(find<QWidget>(page));
    if (subTabWidget)
        find<QTabWidget>(subTabWidget)->setCurrentIndex(subPage);
    form()->window()->resize(1166, 1019);
    QApplication::processEvents();
}

void CdOperationForm::publish(const char *suffix, const JorvVArray &values, int index)
{
    m_publisher->update(QString::fromLatin1(suffix), values, index);
    m_publisher->settle();
}

void SharedFormTestCase::initTestCase()
{
    m_host = makeHost();
    m_cd = std::make_unique<CdOperationForm>();
    m_cd->showPage("tabOverview");
}

void SharedFormTestCase::cleanupTestCase()
{
    m_cd.reset();
    m_host.reset();
}

void SharedFormTestCase::init()
{
    m_cd->cd().clearWrites();
}

std::unique_ptr<guitest::TestHostWindow> makeHost()
{
    auto host = std::make_unique<guitest::TestHostWindow>();
    host->resize(1200, 1100);
    host->show();
    return host;
}

void saveScreenshot(QWidget *widget, const QString &page)
{
    QVERIFY(guitest::saveScreenshot(widget, QStringLiteral("cdoperation-") + page));
}

void choose(QComboBox *combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void sendMouse(QWidget *target, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPoint point = pos.toPoint();
    QMouseEvent event(type, point, target->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace cdoptest
