/*
 * Fills a list with one row per array element and sends an edited row back as its text. UserUpdate
 * drops the current row before it sets texts, which makes ItemChanged ignore them. A user edit
 * goes through CurrentRowChanged, which notes the row, and then ItemChanged, which writes it and
 * clears the current row again.
 */
#include <jorvwidgets/jorvlistwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>

JorvListWidget::JorvListWidget(QWidget *parent)
    : QListWidget(parent)
    , JorvWidgetBase(this, QPalette::Base)
{
    setCurrentRow(-1);
    connect(this, &QListWidget::itemChanged, this, &JorvListWidget::ItemChanged);
    connect(this, &QListWidget::currentRowChanged, this, &JorvListWidget::CurrentRowChanged);
}

JorvListWidget::~JorvListWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvListWidget)
JORV_DEFINE_NAME_SETTER(JorvListWidget)

QPixmap JorvListWidget::markerIcon(int widgetIndex, int position)
{
    QPixmap marker(16, 12);
    marker.fill(position % 10 == 0 ? QColor(Qt::yellow) : QColor(Qt::lightGray));
    QPainter painter(&marker);
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("Sans Serif"), 8));
    // The label keeps at most two digits: widget index 95 and position 10 give 105 % 100, drawn as
    // 5.
    painter.drawText(QPoint(1, 10), QString::number((widgetIndex + position) % 100));
    return marker;
}

void JorvListWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                int publisherStatus, QVariant)
{
    // Status -1, or status 0 with a zero result from checkJorvUpdate, leaves the rows as they are.
    if (publisherStatus == -1 || (publisherStatus == 0 && checkJorvUpdate(varray, index) == 0)) {
        finishJorvUpdate(publisherStatus);
        return;
    }
    const int n = varray.size();
    setCurrentRow(-1);  // the text changes below are not user edits

    // Only status 1 rebuilds the rows; other updates change texts in the rows already there.
    if (publisherStatus == 1) {
        clear();
        for (int k = 1; k <= n; ++k) {
            auto *item = new QListWidgetItem(QIcon(markerIcon(getIndex(), k)), QString(), this);
            if (!m_readOnly)
                item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    }

    // With getIndex() 5, four elements at index 3 first ask for rows -2 and -1, which do not exist
    // and are skipped; varray.at(2) then lands in row 0.
    for (int i = index; i < index + n; ++i) {
        QListWidgetItem *row = item(i - getIndex());
        if (!row)
            continue;
        const QVariant &element = varray.at(i - index);
        if (element.type() == QVariant::List) {
            QString text = QCoreApplication::translate("JorvListWidget", "Matrix ");
            for (const QVariant &value : element.toList())
                text += QLatin1Char('[') + value.toString() + QLatin1Char(']');
            row->setText(text);
        } else if (element.type() == QVariant::StringList) {
            QString text = QCoreApplication::translate("JorvListWidget", "StringList ");
            for (const QString &value : element.toStringList())
                text += QLatin1Char('[') + value + QLatin1Char(']');
            row->setText(text);
        } else {
            // When jorvValueText clears ok, the row keeps its earlier text.
            bool ok = true;
            const QString text = jorvValueText(element, &ok);
            if (ok)
                row->setText(text);
        }
    }
    finishJorvUpdate(publisherStatus);
}

void JorvListWidget::CurrentRowChanged(int newRow)
{
    m_editRow = newRow;
}

void JorvListWidget::ItemChanged(QListWidgetItem *item)
{
    if (!getJorvSubscription(0) || currentRow() < 0 || currentRow() != m_editRow)
        return;
    if (!m_readOnly)
        writeJorvValue(QVariant(item->text()), getIndex() + currentRow());
    // Both are reset even when read-only, so the next edit needs a newly chosen row.
    m_editRow = -1;
    setCurrentRow(-1);
}

void JorvListWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QListWidget::keyPressEvent(event));
}
