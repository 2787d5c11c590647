/*
 * Ties a line edit to one tag element, optionally showing a number as an item text or as a bit
 * array text. m_lastText holds the raw value rather than the displayed text, and m_lastNumber its
 * numeric form. Updates pass through showLastText; typed text is sent by writeTyped, on focus loss
 * or through UpdateJorv.
 */
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

JorvLineEditWidget::JorvLineEditWidget(QWidget *parent)
    : QLineEdit(parent)
    , JorvWidgetBase(this, backgroundRole())
    , m_lastText(text())
{
}

JorvLineEditWidget::~JorvLineEditWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvLineEditWidget)
JORV_DEFINE_NAME_SETTER(JorvLineEditWidget)

void JorvLineEditWidget::rememberText(const QString &text)
{
    m_lastText = text;
    bool ok = false;
    const uint number = text.toUInt(&ok, 10);
    if (ok)
        m_lastNumber = number;
}

void JorvLineEditWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                    int publisherStatus, QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        const QString text = jorvValueText(element);
        if (text != m_lastText) {
            m_lastText = text;
            showLastText();
        }
    }
    finishJorvUpdate(publisherStatus);
}

void JorvLineEditWidget::showLastText()
{
    bool isNumber = false;
    const uint number = m_lastText.toUInt(&isNumber, 10);
    m_lastNumber = isNumber ? number : 0;
    // With three items, "2" shows the third item, while "3" is out of range and appears as plain
    // text. A negative number fails toUInt and is shown as it is.
    if (isNumber && !m_items.isEmpty() && !m_itemsAsBitArray && number < uint(m_items.size()))
        setText(m_items.at(int(number)));
    else if (isNumber && !m_items.isEmpty() && m_itemsAsBitArray)
        setText(setBitArrayItem(number));
    else
        setText(m_lastText);
}

bool JorvLineEditWidget::writeTyped(const QString &text)
{
    QVariant value;
    if (!typedJorvValue(text, value)) {
        // Text that cannot be turned into a value is discarded by showing the last known value
        // again.
        showLastText();
        return false;
    }
    writeJorvValue(value);
    rememberText(text);
    return true;
}

// Sends the current text even if it has not changed, unlike focusOutEvent.
void JorvLineEditWidget::UpdateJorv()
{
    writeTyped(text());
}

void JorvLineEditWidget::focusOutEvent(QFocusEvent *event)
{
    const QString current = text();
    if (getJorvSubscription(0) && current != m_lastText) {
        // A read-only edit never writes; it only takes the present text as the last known one.
        if (isReadOnly())
            rememberText(current);
        else
            writeTyped(current);
    }
    QLineEdit::focusOutEvent(event);
}

void JorvLineEditWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QLineEdit::keyPressEvent(event));
    // Return (or keypad Enter) commits the text by leaving the edit.
    if (isCommitKey(event))
        clearFocus();
}

void JorvLineEditWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && !m_items.isEmpty()) {
        // The edit holds a display text, so the item is looked up again by m_lastNumber.
        if (m_itemsAsBitArray)
            setText(setBitArrayItem(m_lastNumber));
        else if (m_lastNumber < uint(m_items.size()))
            setText(m_items.at(int(m_lastNumber)));
    }
    QLineEdit::changeEvent(event);
}
