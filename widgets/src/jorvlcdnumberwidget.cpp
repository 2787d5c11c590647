/*
 * Feeds a numeric tag element to an LCD display, redrawing only when the number has moved
 * noticeably from the one last shown. Values that do not convert to a number are ignored.
 */
#include <jorvwidgets/jorvlcdnumberwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

#include <QtCore/QtMath>

JorvLCDNumberWidget::JorvLCDNumberWidget(QWidget *parent)
    : QLCDNumber(parent)
    , JorvWidgetBase(this, backgroundRole())
    , m_lastValue(value())
{
}

JorvLCDNumberWidget::~JorvLCDNumberWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvLCDNumberWidget)
JORV_DEFINE_NAME_SETTER(JorvLCDNumberWidget)

void JorvLCDNumberWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                     int publisherStatus, QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        bool ok = false;
        const double value = element.toDouble(&ok);
        // Compared with the last shown value, so small steps add up: after 20, 20.0000008 is
        // skipped but 20.0000012 is shown. NaN fails the comparison and is never stored.
        if (ok && qAbs(value - m_lastValue) > 1e-6) {
            m_lastValue = value;
            display(value);
        }
    }
    finishJorvUpdate(publisherStatus);
}

void JorvLCDNumberWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QLCDNumber::keyPressEvent(event));
}
