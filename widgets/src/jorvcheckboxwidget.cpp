/*
 * Keeps a check box in step with one tag element, read either as a boolean or, with a watchdog
 * time, as a counter. Incoming values are compared with m_lastValue in UserUpdate, and clicks
 * arrive in nextCheckState, which writes back in boolean mode only. Inversion is applied just
 * between the logical value and the check mark, so m_lastValue and written values stay uninverted.
 */
#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

#include <jorvcore/base/timescale.h>

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>

JorvCheckBoxWidget::JorvCheckBoxWidget(QWidget *parent)
    : QCheckBox(parent)
    , JorvWidgetBase(this, backgroundRole())
    , m_lastValue(isChecked() ? 1 : 0)
{
}

JorvCheckBoxWidget::~JorvCheckBoxWidget() = default;

int JorvCheckBoxWidget::watchdogTime() const
{
    return m_watchdog ? m_watchdogInterval : 0;
}

JORV_DEFINE_WINDOW_SETTERS(JorvCheckBoxWidget)
JORV_DEFINE_NAME_SETTER(JorvCheckBoxWidget)

bool JorvCheckBoxWidget::watchdogActive() const
{
    return m_watchdog && m_watchdogInterval != 0;
}

void JorvCheckBoxWidget::showLogical(bool value)
{
    // With inversion set, a logical true gives true != true, so the box is shown unchecked.
    setChecked(value != m_inverted);
}

void JorvCheckBoxWidget::setInverted(bool inverted)
{
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    showLogical(m_lastValue != 0);
    update();
}

void JorvCheckBoxWidget::setWatchdogTime(int watchdogTime)
{
    if (m_watchdog && watchdogTime == 0) {
        disconnect(m_watchdog, &QTimer::timeout, this, &JorvCheckBoxWidget::watchdogTimeout);
        delete m_watchdog;
        m_watchdog = nullptr;
    }
    if (!m_watchdog && watchdogTime != 0) {
        m_watchdog = new QTimer(this);
        m_watchdog->setSingleShot(true);
        connect(m_watchdog, &QTimer::timeout, this, &JorvCheckBoxWidget::watchdogTimeout);
    }
    m_watchdogInterval = m_watchdog ? watchdogTime : 0;
    if (m_watchdog) {
        m_watchdog->setInterval(jvl::ScaledInterval(watchdogTime));
        // Stopping drops a period already running under the old interval. The widget then starts
        // as not alive with counter 0, so a first counter of 0 is no change and does not light it.
        m_watchdog->stop();
        showLogical(false);
        m_lastValue = 0;
    }
}

void JorvCheckBoxWidget::watchdogTimeout()
{
    showLogical(false);
}

void JorvCheckBoxWidget::UserUpdate(const QString &, JorvVArray &varray, int index, int publisherStatus,
                                    QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        if (watchdogActive()) {
            bool ok = false;
            const int counter = element.toInt(&ok);
            // Starting a running timer restarts its period. For counters 7, 7, 8 the first 7 and
            // the 8 start it and the repeated 7 does not, so a stalled counter lets it run out.
            if (ok && counter != m_lastValue) {
                m_lastValue = counter;
                m_watchdog->start();
                showLogical(true);
            }
        } else {
            const bool value = element.toBool();
            if (value != (m_lastValue != 0)) {
                m_lastValue = value ? 1 : 0;
                showLogical(value);
            }
        }
    }
    finishJorvUpdate(publisherStatus);
}

void JorvCheckBoxWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QCheckBox::keyPressEvent(event));
}

void JorvCheckBoxWidget::nextCheckState()
{
    // The base class has already toggled the mark here, so a read-only box must be set back from
    // the timer or from m_lastValue.
    QCheckBox::nextCheckState();
    const bool value = isChecked() != m_inverted;
    if (m_readOnly) {
        if (watchdogActive())
            setChecked(m_watchdog->isActive() != m_inverted);
        else
            setChecked((m_lastValue != 0) != m_inverted);
        return;
    }
    if (watchdogActive()) {
        if (value)
            m_watchdog->start();
        return;
    }
    if (getJorvSubscription(0) && value != (m_lastValue != 0))
        writeJorvValue(QVariant(value));
    m_lastValue = value ? 1 : 0;
}
