/*
 * Shows a received number in the spin box and writes changes made in it back to the tag. Both
 * directions share m_lastValue, while m_applyingUpdate tells valueChangedSlot that a change came
 * from UserUpdate.
 */
#include <jorvwidgets/jorvnumericwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

#include <QtCore/QtMath>

JorvNumericWidget::JorvNumericWidget(QWidget *parent)
    : QDoubleSpinBox(parent)
    , JorvWidgetBase(this, QPalette::Button)
    , m_lastValue(value())
{
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &JorvNumericWidget::valueChangedSlot);
}

JorvNumericWidget::~JorvNumericWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvNumericWidget)
JORV_DEFINE_NAME_SETTER(JorvNumericWidget)

void JorvNumericWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                   int publisherStatus, QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        bool ok = false;
        const double value = element.toDouble(&ok);
        if (ok && qAbs(value - m_lastValue) > 1e-6) {
            m_lastValue = value;
            // A value outside the range is shown clamped; the clamped value is not written
            // back, so a display never changes a configuration tag by itself.
            m_applyingUpdate = true;
            // setValue emits valueChanged before it returns, so the flag has to be set around
            // exactly this call.
            setValue(value);
            m_applyingUpdate = false;
        }
    }
    finishJorvUpdate(publisherStatus);
}

void JorvNumericWidget::valueChangedSlot(double value)
{
    if (m_applyingUpdate)
        return;
    // Half a unit of the last shown decimal: with two decimals the threshold is 0.005, so after a
    // received 1.234 a change to 1.24 is written, but one to 1.23 would count as rounding.
    const double threshold = 0.5 * std::pow(0.1, decimals());
    if (qAbs(m_lastValue - value) <= threshold)
        return;
    writeJorvValue(QVariant(value));
    m_lastValue = value;
}

void JorvNumericWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QDoubleSpinBox::keyPressEvent(event));
}
