/*
 * Couples a combo box to an index tag and an optional tag of item texts. UserUpdate finds out
 * which name a delivery belongs to and either selects an item or refreshes the texts; the two may
 * arrive in either order, so m_lastIndex keeps an index that cannot be selected yet. User choices
 * go out through CurrentIndexChanged, edited texts through focusOutEvent.
 */
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

#include <jorvwidgets/jorvwidgetsubscription.h>

JorvComboBoxWidget::JorvComboBoxWidget(QWidget *parent)
    : QComboBox(parent)
    , JorvWidgetBase(this, QPalette::Button)
{
    // The activated signal comes from user interaction only, so selecting an item in UserUpdate
    // does not write the value back.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &JorvComboBoxWidget::CurrentIndexChanged);
}

JorvComboBoxWidget::~JorvComboBoxWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvComboBoxWidget)
JORV_DEFINE_NAMES_SETTER(JorvComboBoxWidget)

void JorvComboBoxWidget::insertItems(int index, const QStringList &list)
{
    QComboBox::insertItems(index, list);
    // Qt selects the first item when an empty combo box is filled. Setting m_lastIndex again
    // undoes that; at -1 nothing is selected.
    setCurrentIndex(m_lastIndex);
}

int JorvComboBoxWidget::nameIndexOf(const QString &tag) const
{
    for (int k = 0; k < getNamesSize(); ++k) {
        const QString name = getName(k);
        // The delivered tag may be longer than the configured name, so only its end has to match;
        // if several names match, the lowest position wins.
        if (tag.endsWith(name, Qt::CaseSensitive))
            return k;
    }
    return -1;
}

void JorvComboBoxWidget::UserUpdate(const QString &name, JorvVArray &varray, int index,
                                    int publisherStatus, QVariant)
{
    const int k = nameIndexOf(name);
    if (k < 0 || !getJorvSubscription(k) || publisherStatus == -1) {
        if (k == 0)
            finishJorvUpdate(publisherStatus);
        else
            update();
        return;
    }

    if (k == 0) {
        // The first delivery is windowed too: it carries the whole array from index 0,
        // and its element 0 is not the widget's element unless the widget index is 0.
        if (checkJorvUpdate(varray, index) == 0) {
            finishJorvUpdate(publisherStatus);
            return;
        }
        bool ok = false;
        const int value = varray.isEmpty() ? 0 : varray.at(0).toInt(&ok);
        if (ok) {
            const bool textsKnown = getNamesSize() == 1 || getJorvSubscription(1);
            if (value != m_lastIndex && value >= 0 && value < count() && textsKnown)
                setCurrentIndex(value);
            // Kept even when it could not be selected: index 3 arriving at an empty box is stored,
            // and once five texts arrive the branch for name 1 selects item 3.
            m_lastIndex = value;
        }
        finishJorvUpdate(publisherStatus);
        return;
    }

    if (k == 1) {
        if (varray.size() > count()) {
            const int last = m_lastIndex;
            clear();
            for (const QVariant &text : varray)
                addItem(text.toString());
            m_lastIndex = last;
            if (last >= 0 && last < count())
                setCurrentIndex(last);
        } else {
            // A partial delivery overwrites only the items it covers. With 5 items, index 2 and 2
            // texts, end is 4 and items 2 and 3 take elements 0 and 1.
            const int end = qMin(count(), index + varray.size());
            for (int j = qMax(index, 0); j < end; ++j) {
                const QString text = varray.at(j - index).toString();
                if (itemText(j) != text)
                    setItemText(j, text);
            }
        }
    }
    update();
}

void JorvComboBoxWidget::CurrentIndexChanged(int index)
{
    if (!getJorvSubscription(0))
        return;
    if (getNamesSize() > 1 && !getJorvSubscription(1))
        return;
    if (index == -1 || index == m_lastIndex)
        return;
    // Stored before writing, so an update that brings the same index back is no change.
    m_lastIndex = index;
    m_lastText = currentText();
    writeJorvValue(QVariant(index));
}

void JorvComboBoxWidget::focusOutEvent(QFocusEvent *event)
{
    JorvWidgetSubscription *texts = getJorvSubscription(1);
    if (isEditable() && texts && currentText() != m_lastText) {
        JorvVArray values;
        values.append(QVariant(currentText()));
        texts->RequestUpdate(values, m_lastIndex);
        m_lastText = currentText();
    }
    QComboBox::focusOutEvent(event);
}

void JorvComboBoxWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QComboBox::keyPressEvent(event));
    // Losing focus runs focusOutEvent, which sends an edited text.
    if (isCommitKey(event))
        clearFocus();
}
