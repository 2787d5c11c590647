/*
 * Moves the slider to received integers and writes other value changes to the tag. Every change of
 * value arrives in sliderChange, which tells the two apart by comparing with m_lastValue.
 */
#include <jorvwidgets/jorvsliderwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

JorvSliderWidget::JorvSliderWidget(QWidget *parent)
    : QSlider(parent)
    , JorvWidgetBase(this, QPalette::Button)
    , m_lastValue(value())
{
}

JorvSliderWidget::~JorvSliderWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvSliderWidget)
JORV_DEFINE_NAME_SETTER(JorvSliderWidget)

void JorvSliderWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                  int publisherStatus, QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        bool ok = false;
        const int value = element.toInt(&ok);
        if (ok && value != m_lastValue) {
            // Stored before setValue, so a received value is never written back.
            m_lastValue = value;
            // The range has to grow before setValue, which clamps: with a maximum of 99, a
            // received 120 would become 99, differ from m_lastValue and be written back as 99.
            if (value < minimum())
                setMinimum(value);
            if (value > maximum())
                setMaximum(value);
            setValue(value);
        }
    }
    finishJorvUpdate(publisherStatus);
}

void JorvSliderWidget::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change != QAbstractSlider::SliderValueChange)
        return;
    // A setValue called from elsewhere also gets here and is written like a user's move.
    const int v = value();
    if (v == m_lastValue)
        return;
    if (m_readOnly) {
        setValue(m_lastValue);  // springs back; the second change finds the last value
        return;
    }
    writeJorvValue(QVariant(v));
    m_lastValue = v;
}

void JorvSliderWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QSlider::keyPressEvent(event));
}
