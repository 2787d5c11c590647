/*
 * Checks the button from received data and writes the state a click leaves behind. m_lastChecked
 * links the two: UserUpdate skips values equal to it, and nextCheckState writes only when the
 * state differs from it.
 */
#include <jorvwidgets/jorvradiobuttonwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

JorvRadioButtonWidget::JorvRadioButtonWidget(QWidget *parent)
    : QRadioButton(parent)
    , JorvWidgetBase(this, backgroundRole())
    , m_lastChecked(isChecked())
{
}

JorvRadioButtonWidget::~JorvRadioButtonWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvRadioButtonWidget)
JORV_DEFINE_NAME_SETTER(JorvRadioButtonWidget)

void JorvRadioButtonWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                       int publisherStatus, QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        const bool value = element.toBool();
        if (value != m_lastChecked) {
            m_lastChecked = value;
            setChecked(value);
        }
    }
    finishJorvUpdate(publisherStatus);
}

void JorvRadioButtonWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QRadioButton::keyPressEvent(event));
}

void JorvRadioButtonWidget::nextCheckState()
{
    // Qt calls nextCheckState for a click but not for setChecked, so a state set by UserUpdate
    // does not pass through here. The base call toggles the button and must come before
    // isChecked() is read.
    QAbstractButton::nextCheckState();
    const bool checked = isChecked();
    if (getJorvSubscription(0) && checked != m_lastChecked)
        writeJorvValue(QVariant(checked));
    m_lastChecked = checked;
}
