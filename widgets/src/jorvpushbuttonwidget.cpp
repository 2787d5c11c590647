/*
 * Turns changes of the button's down state into writes to the tag. The four mouse and key handlers
 * let Qt act first and then call CheckPushButtonState, which compares the result with m_lastDown.
 */
#include <jorvwidgets/jorvpushbuttonwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

#include <QtGui/QMouseEvent>

JorvPushButtonWidget::JorvPushButtonWidget(QWidget *parent)
    : QPushButton(parent)
    , JorvWidgetBase(this, backgroundRole())
    , m_lastDown(isDown())
{
}

JorvPushButtonWidget::~JorvPushButtonWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvPushButtonWidget)
JORV_DEFINE_NAME_SETTER(JorvPushButtonWidget)

void JorvPushButtonWidget::setEnableDownByData(bool flag)
{
    if (flag == m_enableDownByData)
        return;
    m_enableDownByData = flag;
    emit enableDownByData(flag);
}

void JorvPushButtonWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                      int publisherStatus, QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        const bool value = element.toBool();
        // setDown emits no signal and m_lastDown is left alone, so nothing is written from here.
        if (m_enableDownByData && value != isDown())
            setDown(value);
    }
    finishJorvUpdate(publisherStatus);
}

void JorvPushButtonWidget::CheckPushButtonState()
{
    const bool down = isDown();
    if (getJorvSubscription(0) && down != m_lastDown)
        writeJorvValue(QVariant(down));
    // Updated even without a subscription, so a change made meanwhile is not sent later.
    m_lastDown = down;
}

void JorvPushButtonWidget::mousePressEvent(QMouseEvent *event)
{
    QPushButton::mousePressEvent(event);
    CheckPushButtonState();
}

void JorvPushButtonWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class emits clicked() in here, so slots connected to it run before false is
    // written. A pointer dragged off the button has already raised it; the release then sends the
    // false.
    QPushButton::mouseReleaseEvent(event);
    CheckPushButtonState();
}

void JorvPushButtonWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QPushButton::keyPressEvent(event));
    CheckPushButtonState();
}

void JorvPushButtonWidget::keyReleaseEvent(QKeyEvent *event)
{
    QPushButton::keyReleaseEvent(event);
    CheckPushButtonState();
}
