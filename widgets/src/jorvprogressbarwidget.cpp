/*
 * Moves the bar to each newly received integer and writes nothing back. UserUpdate compares with
 * m_lastValue, so a repeated value causes no further call to setValue.
 */
#include <jorvwidgets/jorvprogressbarwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

JorvProgressBarWidget::JorvProgressBarWidget(QWidget *parent)
    : QProgressBar(parent)
    , JorvWidgetBase(this, backgroundRole())
    , m_lastValue(value())
{
}

JorvProgressBarWidget::~JorvProgressBarWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvProgressBarWidget)
JORV_DEFINE_NAME_SETTER(JorvProgressBarWidget)

void JorvProgressBarWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                       int publisherStatus, QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        bool ok = false;
        const int value = element.toInt(&ok);
        if (ok && value != m_lastValue) {
            m_lastValue = value;
            // QProgressBar ignores a value outside its range: the bar then stays where it was,
            // though m_lastValue already holds the new number.
            setValue(value);
        }
    }
    finishJorvUpdate(publisherStatus);
}

void JorvProgressBarWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QProgressBar::keyPressEvent(event));
}
