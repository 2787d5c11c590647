/*
 * Shows a tag's array as a table of text cells, combo boxes or check boxes and writes edits back.
 * UserUpdate takes each delivery, calls buildTable when it is larger than the cache, merges it
 * into m_cache and has showCells draw the cells concerned. Edits go the other way, through
 * ItemChanged, CurrentIndexChanged or StateChanged, which change m_cache before they request the
 * write. The cache starts at getIndex(), so element k of it is tag element getIndex() + k. A
 * second name can deliver a row number, which either picks the one row shown or highlights a row.
 */
#include <jorvwidgets/jorvtablewidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

#include <jorvwidgets/jorvwidgetsubscription.h>

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

#include <cmath>

namespace {

// The entry of an items list a value picks: a whole number, or a bool as 0 or 1 (a link's
// state reads "disconnected" or "connected" either way). A 32-bit int is taken as its bit
// pattern, so that a status word with bit 31 set shows that bit rather than a negative number.
uint itemNumber(const QVariant &value, bool *ok)
{
    if (value.type() == QVariant::Bool) {
        *ok = true;
        return value.toBool() ? 1 : 0;
    }
    if (value.type() == QVariant::Int) {
        *ok = true;
        return uint(value.toInt());
    }
    // A double 2.0 prints as "2" and picks entry 2; 2.5, a negative number or a word clears ok.
    return value.toString().toUInt(ok, 10);
}

} // namespace

JorvTableWidget::JorvTableWidget(QWidget *parent)
    : QTableWidget(parent)
    , JorvWidgetBase(this, QPalette::Base)
{
    // Done before the connects, so it reaches none of the slots below.
    setCurrentCell(-1, -1);
    readHeaderTemplates();
    connect(this, &QTableWidget::itemChanged, this, &JorvTableWidget::ItemChanged);
    connect(this, &QTableWidget::currentCellChanged, this, &JorvTableWidget::CurrentCellChanged);
    connect(this, &QTableWidget::cellClicked, this, &JorvTableWidget::CellClicked);
    connect(this, &QTableWidget::cellPressed, this, &JorvTableWidget::CellPressed);
}

JorvTableWidget::~JorvTableWidget() = default;

JORV_DEFINE_WINDOW_SETTERS(JorvTableWidget)
JORV_DEFINE_NAMES_SETTER(JorvTableWidget)

void JorvTableWidget::setAlignment(Qt::Alignment alignment)
{
    // Kept because buildTable and the header setters apply it to cells and headers made later.
    m_alignment = alignment;
    for (int c = 0; c < columnCount(); ++c) {
        if (QTableWidgetItem *header = horizontalHeaderItem(c))
            header->setTextAlignment(int(alignment));
    }
    const QSignalBlocker blocker(this);  // an alignment is no user edit
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            if (QTableWidgetItem *cell = item(r, c))
                cell->setTextAlignment(int(alignment));
        }
    }
}

void JorvTableWidget::clearJorvTable()
{
    setRowCount(0);
    setColumnCount(0);
    // -1 makes the next buildTable note the designed size afresh, and with the cache empty any
    // delivery that has elements leads to a rebuild.
    m_designedRows = -1;
    m_designedColumns = -1;
    m_cache.clear();
}

int JorvTableWidget::nameIndexOf(const QString &tag) const
{
    // Compares endings, so a tag delivered as "plant.level" matches the name "level". The lowest
    // matching index wins.
    for (int k = 0; k < getNamesSize(); ++k) {
        if (tag.endsWith(getName(k), Qt::CaseSensitive))
            return k;
    }
    return -1;
}

int JorvTableWidget::columnsOfData() const
{
    const JorvWidgetSubscription *subscription = getJorvSubscription(0);
    // At least 1 even without a subscription, because showCells divides by this number.
    return subscription ? qMax(1, subscription->pubNbrCols()) : 1;
}

int JorvTableWidget::rowsOfData() const
{
    const JorvWidgetSubscription *subscription = getJorvSubscription(0);
    return subscription ? qMax(1, subscription->pubNbrRows()) : 1;
}

bool JorvTableWidget::twoNameMode() const
{
    // With several names and no highlighting, the table holds only the selected row, or the
    // selected column when swapped.
    return !m_indexHighlighted && getNamesSize() > 1;
}

void JorvTableWidget::readHeaderTemplates()
{
    QTableWidgetItem *vertical = rowCount() > 0 ? verticalHeaderItem(0) : nullptr;
    QTableWidgetItem *horizontal = columnCount() > 0 ? horizontalHeaderItem(0) : nullptr;
    // Only the first header of each side can be a template. The pointers refer to items the table
    // owns, so they are read again after labels are set.
    m_verticalTemplate = vertical && vertical->text().contains(QLatin1Char('#')) ? vertical : nullptr;
    m_horizontalTemplate = horizontal && horizontal->text().contains(QLatin1Char('#')) ? horizontal : nullptr;
}

QStringList JorvTableWidget::numberedHeaders(QStringList list, int sectionCount) const
{
    int first = 1;
    // A single label with a number after its last # sets the first number: with getIndex() 0, "Row
    // #5" over three rows gives "Row #5", "Row #6" and "Row #7".
    if (list.size() == 1 && list.at(0).contains(QLatin1Char('#'))) {
        const int hash = list.at(0).lastIndexOf(QLatin1Char('#'));
        bool ok = false;
        const int number = list.at(0).mid(hash + 1).toInt(&ok, 10);
        if (ok) {
            first = number;
            list[0] = list.at(0).left(hash + 1);
        }
    }
    // A short list repeats: "A" and "B" over five sections give A, B, A, B, A. The list must not
    // be empty, since its length is the divisor.
    const int length = list.size();
    for (int i = length; i < sectionCount; ++i)
        list.append(list.at(i % length));
    for (QString &entry : list) {
        // Only labels ending in # are numbered, and those without one do not use up a number.
        if (entry.endsWith(QLatin1Char('#')))
            entry += QString::number(getIndex() + first++);
    }
    return list;
}

void JorvTableWidget::setColumnHeaders(QStringList list)
{
    if (list.isEmpty() || columnCount() == 0)
        return;
    setHorizontalHeaderLabels(numberedHeaders(list, columnCount()));
    readHeaderTemplates();
    setAlignment(m_alignment);
}

void JorvTableWidget::setRowHeaders(QStringList list)
{
    if (list.isEmpty() || rowCount() == 0)
        return;
    setVerticalHeaderLabels(numberedHeaders(list, rowCount()));
    readHeaderTemplates();
    setAlignment(m_alignment);
}

void JorvTableWidget::buildTable(const JorvVArray &varray)
{
    const int n = varray.size();
    const int w = getIndex();
    const int cnt = getCount();
    const int C = columnsOfData();
    const int R = rowsOfData();

    readHeaderTemplates();
    // The whole delivery replaces the cache, so its first element must already belong to
    // getIndex().
    m_cache = varray;
    // Noted once per table, before the counts change below. 0 means that the data decides the
    // size; a larger number is the form's own and is kept, except that two-name mode forces a
    // single row or column.
    if (m_designedRows == -1)
        m_designedRows = m_verticalTemplate ? 0 : rowCount();
    if (m_designedColumns == -1)
        m_designedColumns = m_horizontalTemplate ? 0 : columnCount();

    // Without a count the data's full size is used. With a count of 10 and 4 columns, (10 - 1) / 4
    // + 1 gives 3 rows, at most as many as the data has. Columns are set first because the row
    // count is worked out from them; swapped, the roles change over.
    if (!m_swap) {
        if (m_designedColumns == 0)
            setColumnCount(cnt > 0 ? qMin(cnt, C) : C);
        if (twoNameMode())
            setRowCount(1);
        else if (m_designedRows == 0)
            setRowCount(cnt > 0 ? qMin((cnt - 1) / qMax(1, columnCount()) + 1, R) : R);
    } else {
        if (m_designedRows == 0)
            setRowCount(cnt > 0 ? qMin(cnt, C) : C);
        if (twoNameMode())
            setColumnCount(1);
        else if (m_designedColumns == 0)
            setColumnCount(cnt > 0 ? qMin((cnt - 1) / qMax(1, rowCount()) + 1, R) : R);
    }

    if (m_verticalTemplate)
        setRowHeaders(QStringList{m_verticalTemplate->text()});
    if (m_horizontalTemplate)
        setColumnHeaders(QStringList{m_horizontalTemplate->text()});
    if (!m_items.isEmpty())
        setSelectionMode(QAbstractItemView::NoSelection);

    // Adds up the frame, a header and the rows, to be used only when there is no vertical scroll
    // bar to reach hidden rows.
    int height = 2 * frameWidth() + (verticalHeader()->count() > 0 ? verticalHeader()->sectionSize(0) : 0);
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            // Elements run along the rows, or down the columns when swapped. In a table of 3 rows
            // and 4 columns, row 1, column 2 is element 6, or 7 when swapped.
            const int rel = m_swap ? rowCount() * c + r : columnCount() * r + c;
            const int abs = w + rel;
            const QString cellName = objectName() + QLatin1Char('_') + QString::number(r)
                + QLatin1Char('_') + QString::number(c);
            // Cells past the end of the data get a placeholder and no editor.
            if (abs >= w + n) {
                setItem(r, c, new QTableWidgetItem(QStringLiteral("???")));
            } else if (comboMode()) {
                // The box carries its tag index, which the slot reads back later. It is connected
                // only after addItems, which makes the first entry current and would otherwise
                // signal a change.
                auto *combo = new JorvTableComboBox(abs);
                combo->addItems(m_items);
                combo->setObjectName(cellName);
                setCellWidget(r, c, combo);
                connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                        &JorvTableWidget::CurrentIndexChanged);
            } else if (m_itemsAsCheckBox) {
                auto *box = new JorvTableCheckBox(abs);
                box->setObjectName(cellName);
                box->setStyleSheet(QStringLiteral("margin-left:10px; margin-right:10px;"));
                setCellWidget(r, c, box);
                connect(box, &QCheckBox::stateChanged, this, &JorvTableWidget::StateChanged);
            } else {
                // The table takes ownership in setItem and deletes the item it replaces, so a
                // rebuild needs no cleanup of its own.
                auto *cell = new QTableWidgetItem();
                Qt::ItemFlags flags = cell->flags();
                if (m_editable)
                    flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
                else
                    flags &= ~(Qt::ItemIsSelectable | Qt::ItemIsEditable);
                cell->setFlags(flags);
                cell->setTextAlignment(int(m_alignment));
                setItem(r, c, cell);
            }
        }
        height += rowHeight(r);
    }
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        setMinimumHeight(height + 6);
}

void JorvTableWidget::showCells(int start, int m)
{
    const int w = getIndex();
    const int C = columnsOfData();
    const bool twoNames = twoNameMode();
    for (int b = start; b < start + m; ++b) {
        // start and b are tag indexes; those outside the cache are passed over, so callers need
        // not trim their range.
        if (b < w || b >= w + m_cache.size())
            continue;
        // With C = 4, element 6 goes to row 1, column 2, or to row 2, column 1 when swapped.
        const int rel = b - w;
        int row = m_swap ? rel % C : rel / C;
        int column = m_swap ? rel / C : rel % C;
        // The table has just one row or column here, so the position across it is always 0; the
        // caller limits the range to the selected part.
        if (twoNames) {
            if (m_swap)
                column = 0;
            else
                row = 0;
        }
        if (row >= rowCount() || column >= columnCount())
            continue;
        const QVariant &e = m_cache.at(rel);
        if (comboMode()) {
            bool ok = false;
            // The table's signal blocker does not cover the boxes, so this can call
            // CurrentIndexChanged. For a value that names an entry, it finds the same number in
            // the cache and writes nothing.
            const int value = e.toInt(&ok);
            if (auto *combo = dynamic_cast<JorvTableComboBox *>(cellWidget(row, column)); combo && ok)
                combo->setCurrentIndex(value);
        } else if (m_itemsAsCheckBox) {
            if (auto *box = dynamic_cast<JorvTableCheckBox *>(cellWidget(row, column)))
                box->setChecked(e.toBool());
        } else if (QTableWidgetItem *cell = item(row, column)) {
            QString text;
            bool isNumber = false;
            const uint u = itemNumber(e, &isNumber);
            // Tried in order: empty text, an item picked by number, a bit list, then the plain
            // value. A number beyond the items falls through to the plain value; when
            // jorvValueText clears show, the cell keeps its old text.
            bool show = true;
            if (e.toString().isEmpty())
                text = QString();
            else if (isNumber && !m_items.isEmpty() && !m_itemsAsBitArray && u < uint(m_items.size()))
                text = m_items.at(int(u));
            else if (isNumber && !m_items.isEmpty() && m_itemsAsBitArray)
                text = setBitArrayItem(u);
            else
                text = jorvValueText(e, &show);
            if (show) {
                cell->setText(text);
                cell->setToolTip(text);
            }
        }
    }
}

void JorvTableWidget::highlightSelectedRow()
{
    // Leaving early when the row is already highlighted also keeps the highlight colour from being
    // saved as the brush to restore.
    if (m_cache.isEmpty() || !m_indexHighlighted || m_selectedRow == m_highlightedRow
        || m_selectedRow < 0 || m_selectedRow >= rowCount() || comboMode() || m_itemsAsCheckBox)
        return;
    // The old row is restored first, because the loop after it overwrites m_savedBrush. Rows that
    // no longer exist are skipped.
    if (m_highlightedRow >= 0 && m_highlightedRow < rowCount()) {
        for (int c = 0; c < columnCount(); ++c) {
            if (QTableWidgetItem *cell = item(m_highlightedRow, c))
                cell->setBackground(m_savedBrush);
        }
    }
    for (int c = 0; c < columnCount(); ++c) {
        if (QTableWidgetItem *cell = item(m_selectedRow, c)) {
            m_savedBrush = cell->background();
            cell->setBackground(QBrush(m_indexColor, Qt::SolidPattern));
        }
    }
    m_highlightedRow = m_selectedRow;
}

void JorvTableWidget::UserUpdate(const QString &name, JorvVArray &varray, int index,
                                 int publisherStatus, QVariant)
{
    const int k = nameIndexOf(name);
    // Texts set from an update are no user edits: ItemChanged must not write them back.
    const QSignalBlocker blocker(this);
    const bool usable = k >= 0 && getJorvSubscription(k) && publisherStatus != -1;
    // Only status 0 updates of the first name are put to checkJorvUpdate; a row number from
    // another name is taken whatever its index.
    const bool windowed = !(usable && k == 0 && publisherStatus == 0 && checkJorvUpdate(varray, index) == 0);
    if (usable && windowed) {
        const int w = getIndex();
        if (k == 1 && varray.size() == 1) {
            bool ok = false;
            const int row = varray.at(0).toInt(&ok);
            if (ok)
                m_selectedRow = row;
        }
        if (k == 0 && publisherStatus == 1 && index < w) {
            // A first delivery comes whole; align it so that cache element k is the tag
            // element at widget index + k.
            JorvVArray aligned;
            // With w = 3 and ten elements from index 0, the first three are dropped and seven
            // remain, starting at index 3.
            for (int i = w - index; i < varray.size(); ++i)
                aligned.append(varray.at(i));
            varray = aligned;
            index = w;
        }
        if (k == 0) {
            // Only a delivery larger than the cache rebuilds the table; a smaller one is merged
            // into the existing cells.
            if (varray.size() >= 1 && varray.size() > m_cache.size())
                buildTable(varray);
            // Copies only the overlap: with w = 10 and five cached elements, four elements from
            // index 8 cover 8 to 11, so varray.at(2) and at(3) go to cache positions 0 and 1.
            const int end = qMin(index + varray.size(), w + m_cache.size());
            for (int i = qMax(index, w); i < end; ++i)
                m_cache[i - w] = varray.at(i - index);
        }
        const int n = varray.size();
        if (getJorvSubscription(0) && !m_cache.isEmpty()) {
            const int C = columnsOfData();
            int start = index;
            int m = n;
            // A new row number redraws that whole row from the cache, as the delivery itself
            // carries no cell data.
            if (!m_indexHighlighted && k == 1) {
                start = m_selectedRow * C;
                m = C;
            } else if (!m_indexHighlighted && twoNameMode()) {
                // Cuts the delivery down to the selected row: with C = 4 and row 2, twelve
                // elements from index 0 leave start 8 and m 4. If the delivery starts after that
                // row, m is not positive and nothing is drawn.
                start = qMax(index, m_selectedRow * C);
                m = qMin(n, C * (m_selectedRow + 1) - start);
            }
            showCells(start, m);
        }
        highlightSelectedRow();
    }
    if (k == 0)
        finishJorvUpdate(publisherStatus);
    else
        update();
}

void JorvTableWidget::CellClicked(int row, int column)
{
    // The clicked cell is the fixed end of a later range; extending the selection by keyboard
    // moves the current cell but not this one.
    m_clickedRow = row;
    m_clickedColumn = column;
}

void JorvTableWidget::CellPressed(int row, int column)
{
    // Pressing another cell gives up the old fixed end; pressing the same one again keeps it, so a
    // drag can start there.
    if (row != m_clickedRow || column != m_clickedColumn) {
        m_clickedRow = -1;
        m_clickedColumn = -1;
    }
}

void JorvTableWidget::CurrentCellChanged(int currentRow, int currentColumn, int, int)
{
    m_currentRow = currentRow;
    m_currentColumn = currentColumn;
}

void JorvTableWidget::writeCache(int lowest, int highest)
{
    // Needs 0 <= lowest <= highest < m_cache.size(). The values go out as one block, and lowest is
    // turned back into a tag index.
    JorvVArray values;
    for (int d = lowest; d <= highest; ++d)
        values.append(m_cache.at(d));
    if (JorvWidgetSubscription *subscription = getJorvSubscription(0))
        subscription->RequestUpdate(values, getIndex() + lowest);
}

void JorvTableWidget::ItemChanged(QTableWidgetItem *cellItem)
{
    // Accepts only a change to the cell that is current both in the table and in the position
    // noted by CurrentCellChanged. Other text changes are not taken for user edits.
    if (!getJorvSubscription(0) || m_cache.isEmpty() || currentColumn() < 0 || currentRow() < 0
        || currentColumn() != m_currentColumn || currentRow() != m_currentRow
        || cellItem != item(m_currentRow, m_currentColumn))
        return;

    const int C = columnsOfData();
    const QList<QTableWidgetItem *> selected = selectedItems();
    const bool onClickedCell = m_currentRow == m_clickedRow && m_currentColumn == m_clickedColumn;
    bool ramp = false;
    // A ramp needs the clicked cell at one end of the selection and the edited cell at the other,
    // in either order.
    if (!onClickedCell && selected.size() >= 2) {
        auto isAt = [](const QTableWidgetItem *cell, int row, int column) {
            return cell->row() == row && cell->column() == column;
        };
        const QTableWidgetItem *first = selected.first();
        const QTableWidgetItem *last = selected.last();
        ramp = (isAt(first, m_clickedRow, m_clickedColumn) && isAt(last, m_currentRow, m_currentColumn))
            || (isAt(last, m_clickedRow, m_clickedColumn) && isAt(first, m_currentRow, m_currentColumn));
    }
    const QVariant::Type type = getJorvSubscription(0)->pubType();
    const bool numeric = type == QVariant::Int || type == QVariant::UInt || type == QVariant::Double;

    auto arrayIndexOf = [&](const QTableWidgetItem *cell) {
        // The reverse of the mapping in showCells. In two-name mode the visible row stands for
        // m_selectedRow: with C = 4 and row 2 selected, column 1 is element 9.
        int d = m_swap ? cell->column() * C + cell->row() : cell->row() * C + cell->column();
        if (twoNameMode())
            d += m_selectedRow * C;
        return d;
    };

    // Start values that leave highest below lowest when no selected cell lies in the cache, in
    // which case nothing is written.
    int lowest = 1000000;
    int highest = -1000000;
    int edited = -1;
    QVariant typed;
    const bool refused = !typedJorvValue(cellItem->text(), typed);
    if (refused) {
        // Nothing is written: every cell shows what the tag holds again.
        const QSignalBlocker blocker(this);
        showCells(getIndex(), m_cache.size());
    }
    for (const QTableWidgetItem *cell : refused ? QList<QTableWidgetItem *>() : selected) {
        const int d = arrayIndexOf(cell);
        if (d < 0 || d >= m_cache.size())
            continue;
        // Without a numeric ramp, every selected cell takes the typed value; with one, only the
        // edited cell does and the rest are worked out below.
        if (!(ramp && numeric) || cell == cellItem) {
            m_cache[d] = typed;
            edited = d;
        }
        lowest = qMin(lowest, d);
        highest = qMax(highest, d);
    }

    if (highest >= lowest) {
        // Read from the cache after the typed value went in, so one end already holds the new
        // number. If an end is not a number, no ramp is made.
        bool okA = false, okZ = false, okV = false;
        const double a = m_cache.at(lowest).toDouble(&okA);
        const double z = m_cache.at(highest).toDouble(&okZ);
        const double v = edited >= 0 ? m_cache.at(edited).toDouble(&okV) : 0.0;
        if (ramp && numeric && okA && okZ && okV) {
            // The cells between the ends are interpolated by position: from 10 at element 2 to a
            // typed 30 at element 6, element 4 becomes 10 + 2 / 4 * 20 = 20. The end cells
            // themselves are left alone.
            for (const QTableWidgetItem *cell : selected) {
                const int f = arrayIndexOf(cell);
                double value;
                if (lowest < f && f < edited)
                    value = a + double(f - lowest) / double(edited - lowest) * (v - a);
                else if (edited < f && f < highest)
                    value = v + double(f - edited) / double(highest - edited) * (z - v);
                else
                    continue;
                // Integers round halves upwards: 2.5 -> 3, -2.5 -> -2.
                if (type == QVariant::Double)
                    m_cache[f] = QVariant(value);
                else if (type == QVariant::Int)
                    m_cache[f] = QVariant(int(std::floor(value + 0.5)));
                else
                    m_cache[f] = QVariant(uint(std::floor(value + 0.5)));
            }
        }
        // The whole span is sent, so unselected elements inside it are written with their cached
        // values.
        writeCache(lowest, highest);
    }

    if (m_currentRow != m_clickedRow || m_currentColumn != m_clickedColumn) {
        m_clickedRow = -1;
        m_clickedColumn = -1;
    }
    // Ends the edit: later text changes are ignored until a cell becomes current again.
    m_currentRow = -1;
    m_currentColumn = -1;
    setCurrentCell(-1, -1);
}

void JorvTableWidget::CurrentIndexChanged(int value)
{
    auto *combo = dynamic_cast<JorvTableComboBox *>(sender());
    if (!combo)
        return;
    const int i = combo->tagIndex();
    const int rel = i - getIndex();
    if (rel < 0 || rel >= m_cache.size())
        return;
    bool ok = false;
    const int e = m_cache.at(rel).toInt(&ok);
    if (!ok)
        return;
    // A read-only box is set back to the cached entry. That signals once more, but the second call
    // finds the entry already current, so it stops there.
    if (!m_editable) {
        combo->setCurrentIndex(e);
        combo->update();
    } else if (e != value) {
        // The cache is changed before the request, so that an update bringing the same value back
        // finds no difference.
        m_cache[rel] = QVariant(value);
        if (JorvWidgetSubscription *subscription = getJorvSubscription(0))
            subscription->RequestUpdate(QVariant(value), i);
    }
}

void JorvTableWidget::StateChanged(int state)
{
    auto *box = dynamic_cast<JorvTableCheckBox *>(sender());
    if (!box)
        return;
    const int i = box->tagIndex();
    const int rel = i - getIndex();
    if (rel < 0 || rel >= m_cache.size())
        return;
    // Any state other than fully checked counts as false.
    const bool checked = state == Qt::Checked;
    const bool e = m_cache.at(rel).toBool();
    // Works as in CurrentIndexChanged: setting the old state back signals again, and the repeat
    // changes nothing.
    if (!m_editable) {
        box->setChecked(e);
        box->update();
    } else if (e != checked) {
        m_cache[rel] = QVariant(checked);
        if (JorvWidgetSubscription *subscription = getJorvSubscription(0))
            subscription->RequestUpdate(QVariant(checked), i);
    }
}

void JorvTableWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QAbstractItemView::keyPressEvent(event));
}

void JorvTableWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Headers are fetched again so that numbering starts from their present texts.
        readHeaderTemplates();
        if (m_verticalTemplate)
            setRowHeaders(QStringList{m_verticalTemplate->text()});
        if (m_horizontalTemplate)
            setColumnHeaders(QStringList{m_horizontalTemplate->text()});
        if (!m_items.isEmpty()) {
            // Setting the translated texts would otherwise emit itemChanged.
            const QSignalBlocker blocker(this);
            for (int r = 0; r < rowCount(); ++r) {
                for (int c = 0; c < columnCount(); ++c) {
                    // Same element order as in buildTable; positions past the cache hold
                    // placeholders and are left alone.
                    const int build = m_swap ? r + rowCount() * c : c + columnCount() * r;
                    if (build >= m_cache.size())
                        continue;
                    if (auto *combo = dynamic_cast<JorvTableComboBox *>(cellWidget(r, c))) {
                        // Entries are renamed in place, which keeps the chosen index; the shorter
                        // of the two lists sets the limit.
                        for (int j = 0; j < combo->count() && j < m_items.size(); ++j)
                            combo->setItemText(j, m_items.at(j));
                    } else if (!dynamic_cast<JorvTableCheckBox *>(cellWidget(r, c))) {
                        bool ok = false;
                        const uint u = itemNumber(m_cache.at(build), &ok);
                        QTableWidgetItem *cell = item(r, c);
                        // Cells whose value is not a whole number show no item text, so there is
                        // nothing to translate.
                        if (!ok || !cell)
                            continue;
                        if (m_itemsAsBitArray)
                            cell->setText(setBitArrayItem(u));
                        else if (u < uint(m_items.size()))
                            cell->setText(m_items.at(int(u)));
                    }
                }
            }
        }
    }
    QTableWidget::changeEvent(event);
}
