/*
 * Wraps a plug-in's form in a widget and keeps its title current. The constructor sets up the
 * form, stores the base title taken from it, starts the timer and binds the form last. Each tick,
 * and each language change, goes through windowTitleUpdateSlot, which compares with the last title
 * shown. Closing only asks the frame for the unload; the widget is deleted from there.
 */
#include "genericwidget.h"

#include "genericgui.h"
#include "guiform.h"
#include "guilogging.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvwidgets/jorvautoconnectwidget.h>

#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>

namespace jvl {

namespace {

const int TitlePeriodMs = 1000;

} // namespace

GenericWidget::GenericWidget(GenericGui *frame, UNIQUID id, QString instance, QWidget *parent)
    : QWidget(parent)
    , m_frame(frame)
    , m_id(id)
    , m_instance(std::move(instance))
    , m_form(CreateGuiForm())
{
    m_debugPrefix = m_frame->GetLocalPluginName().toLocal8Bit() + ':';
    qCDebug(lcGui()).noquote() << debugMsgPrefix()
                               << QStringLiteral("constructing widget of GUI plugin instance <%1>").arg(LogSafeText(m_instance));
    setObjectName(QStringLiteral("GenericWidget_%1_%2").arg(m_frame->GetLocalPluginName()).arg(m_id));
    // Must come before rebuildBaseTitle, which reads the title set here, and before findChild,
    // which looks for a child created here.
    m_form->setupUi(this);
    rebuildBaseTitle();

    connect(&m_titleTimer, &QTimer::timeout, this, &GenericWidget::windowTitleUpdateSlot);
    m_titleTimer.start(ScaledInterval(TitlePeriodMs));

    if (auto *autoConnect = findChild<JorvAutoConnectWidget *>())
        autoConnect->AutoConnect(m_frame, m_instance);
}

GenericWidget::~GenericWidget()
{
    qCDebug(lcGui()).noquote() << debugMsgPrefix()
                               << QStringLiteral("destructing widget of GUI plugin instance <%1>").arg(LogSafeText(m_instance));
    // Done here while the form's children still exist; the QWidget base destructor deletes them
    // afterwards.
    if (auto *autoConnect = findChild<JorvAutoConnectWidget *>())
        autoConnect->AutoDisconnect();
}

const char *GenericWidget::debugMsgPrefix()
{
    return m_debugPrefix.constData();
}

void GenericWidget::rebuildBaseTitle()
{
    // Call it only while the window title is the bare form title, right after setupUi or
    // retranslateUi. On a full title it would append the instance a second time.
    m_baseTitle = windowTitle() + QStringLiteral(" <") + m_instance + QLatin1Char('>');
}

void GenericWidget::windowTitleUpdateSlot()
{
    const QString title = m_baseTitle + QStringLiteral("  ")
                          + QDateTime::currentDateTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat));
    // With a short format that shows no seconds, most ticks end here and cause no repaint.
    if (title == m_lastTitle)
        return;
    m_lastTitle = title;
    setWindowTitle(title);
    update();
}

void GenericWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        qCDebug(lcGui()).noquote() << debugMsgPrefix()
                                   << QStringLiteral("changing language of GUI plugin instance <%1>").arg(LogSafeText(m_instance));
        m_form->retranslateUi(this);
        rebuildBaseTitle();
        // The translation step has put the bare form title back: set the full title again
        // even when its text is the one shown last.
        m_lastTitle.clear();
        windowTitleUpdateSlot();
    }
    QWidget::changeEvent(event);
}

void GenericWidget::closeEvent(QCloseEvent *event)
{
    qCDebug(lcGui()).noquote() << debugMsgPrefix()
                               << QStringLiteral("close event at GUI plugin instance <%1>").arg(LogSafeText(m_instance));
    // No more title updates while the widget, now closing, waits for its unload.
    m_titleTimer.stop();
    m_frame->UnloadThisPlugin(m_id);
    QWidget::closeEvent(event);
}

void GenericWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Flips the full screen bit alone, so a maximised window is still maximised when it comes
        // back.
        setWindowState(windowState() ^ Qt::WindowFullScreen);
        qCDebug(lcGui()).noquote() << debugMsgPrefix()
                                   << QStringLiteral("double-click event at GUI plugin instance <%1>").arg(LogSafeText(m_instance));
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace jvl
