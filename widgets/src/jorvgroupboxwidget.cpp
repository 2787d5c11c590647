/*
 * Turns a tag element into the visibility of a group box. Each covered update is tested against
 * the value list; a status of -1 or an update that misses the element leaves the visibility as it
 * was.
 */
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

JorvGroupBoxWidget::JorvGroupBoxWidget(QWidget *parent)
    : QGroupBox(parent)
    , JorvWidgetBase(this, backgroundRole())
{
}

JorvGroupBoxWidget::~JorvGroupBoxWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvGroupBoxWidget)
JORV_DEFINE_NAME_SETTER(JorvGroupBoxWidget)

void JorvGroupBoxWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                    int publisherStatus, QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        QString values = m_values;
        values.remove(QLatin1Char(' '));
        // Starts from the "no match" result. For "1, 3" without inversion, element 3 matches the
        // second part and shows the box, while 2 leaves it hidden; an empty list gives m_inverted
        // itself.
        bool visible = m_inverted;
        for (const QString &part : values.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (QVariant(part) == element)
                visible = !m_inverted;
        }
        setVisible(visible);
    }
    finishJorvUpdate(publisherStatus);
}

void JorvGroupBoxWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QGroupBox::keyPressEvent(event));
}
