/*
 * Presents a tree of TreeItem nodes to Qt's views. Each index carries its node in the internal
 * pointer, and getItem turns it back into the node, or into the root for an invalid index, so
 * top-level rows need no special case. The root is never shown as a row: its values are the column
 * headers, and its width sets the width of new rows. Structural edits go through the begin and end
 * calls, which keep views and persistent indexes in step with the nodes.
 */
#include <jorvwidgets/treemodel.h>

#include <jorvwidgets/treeitem.h>

TreeModel::TreeModel(const QStringList &headers, const QString &data, QObject *parent)
    : QAbstractItemModel(parent)
{
    QVector<QVariant> rootData;
    for (const QString &header : headers)
        rootData << header;
    // The root must exist before the text is parsed, because setupModelData takes the column count
    // from it. No row notifications are needed there, since no view can be attached during
    // construction.
    m_rootItem = new TreeItem(rootData);
    setupModelData(data.split(QLatin1Char('.')), m_rootItem);
}

TreeModel::~TreeModel()
{
    delete m_rootItem;
}

int TreeModel::columnCount(const QModelIndex &) const
{
    return m_rootItem->columnCount();
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return getItem(index)->data(index.column());
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEditable | QAbstractItemModel::flags(index);
}

// Relies on index and parent storing a TreeItem in each index they create.
TreeItem *TreeModel::getItem(const QModelIndex &index) const
{
    if (index.isValid()) {
        if (auto *item = static_cast<TreeItem *>(index.internalPointer()))
            return item;
    }
    return m_rootItem;
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_rootItem->data(section);
    return QVariant();
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 has children, so a parent index in another column yields nothing. This matches
    // parent, which creates its indexes in column 0.
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    TreeItem *childItem = getItem(parent)->child(row);
    if (!childItem)
        return QModelIndex();
    return createIndex(row, column, childItem);
}

bool TreeModel::insertColumns(int position, int columns, const QModelIndex &)
{
    // With no columns to add, the last column given to beginInsertColumns would lie before the
    // first, so the notifications are skipped. The row and remove methods do the same.
    if (columns <= 0)
        return m_rootItem->insertColumns(position, columns);
    beginInsertColumns(QModelIndex(), position, position + columns - 1);
    const bool success = m_rootItem->insertColumns(position, columns);
    endInsertColumns();
    return success;
}

bool TreeModel::insertRows(int position, int rows, const QModelIndex &parent)
{
    TreeItem *parentItem = getItem(parent);
    if (rows <= 0)
        return parentItem->insertChildren(position, rows, m_rootItem->columnCount());
    beginInsertRows(parent, position, position + rows - 1);
    const bool success = parentItem->insertChildren(position, rows, m_rootItem->columnCount());
    endInsertRows();
    return success;
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeItem *parentItem = getItem(index)->parent();
    // Top-level items have the root as their parent, and the root is expressed as an invalid
    // index.
    if (!parentItem || parentItem == m_rootItem)
        return QModelIndex();
    // The row is the parent's own place among its siblings, found by a linear search in
    // childNumber.
    return createIndex(parentItem->childNumber(), 0, parentItem);
}

bool TreeModel::removeColumns(int position, int columns, const QModelIndex &)
{
    if (columns <= 0)
        return m_rootItem->removeColumns(position, columns);
    beginRemoveColumns(QModelIndex(), position, position + columns - 1);
    const bool success = m_rootItem->removeColumns(position, columns);
    endRemoveColumns();
    // Rows without any column could not be shown, so they are removed along with the last column.
    if (m_rootItem->columnCount() == 0)
        removeRows(0, rowCount());
    return success;
}

bool TreeModel::removeRows(int position, int rows, const QModelIndex &parent)
{
    TreeItem *parentItem = getItem(parent);
    if (rows <= 0)
        return parentItem->removeChildren(position, rows);
    // Must come before the deletion: it lets views and persistent indexes let go of rows whose
    // nodes, with their subtrees, are about to be destroyed.
    beginRemoveRows(parent, position, position + rows - 1);
    const bool success = parentItem->removeChildren(position, rows);
    endRemoveRows();
    return success;
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    return getItem(parent)->childCount();
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // An invalid index leads to the root with column -1, which TreeItem::setData rejects, so
    // headers cannot be changed this way.
    const bool result = getItem(index)->setData(index.column(), value);
    if (result)
        emit dataChanged(index, index);
    return result;
}

bool TreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (role != Qt::EditRole || orientation != Qt::Horizontal)
        return false;
    const bool result = m_rootItem->setData(section, value);
    if (result)
        emit headerDataChanged(orientation, section, section);
    return result;
}

// Keeps a stack of open parents with the indentation of each one's children. "A. B.C" gives A at
// the top, B (1 blank) under A, and C (0 blanks) back at the top.
void TreeModel::setupModelData(const QStringList &lines, TreeItem *parent)
{
    QList<TreeItem *> parents{parent};
    QList<int> indentations{0};

    for (const QString &line : lines) {
        int position = 0;
        // Only blanks count as depth; trimmed then strips other white space, such as leading tabs
        // or line breaks.
        while (position < line.length() && line.at(position) == QLatin1Char(' '))
            ++position;
        const QString content = line.mid(position).trimmed();
        if (content.isEmpty())
            continue;
        // Empty parts are skipped, so two tabs in a row act as one and cannot leave a column
        // blank.
        const QStringList columnStrings = content.split(QLatin1Char('\t'), Qt::SkipEmptyParts);

        if (position > indentations.last()) {
            // The last child of the current parent becomes the new parent.
            if (parents.last()->childCount() > 0) {
                parents << parents.last()->child(parents.last()->childCount() - 1);
                indentations << position;
            }
        } else {
            // An indentation between two levels falls back to the shallower one: after A at 0 and
            // B at 4, an item at 2 closes B's level and becomes a sibling of A.
            while (position < indentations.last() && parents.count() > 1) {
                parents.pop_back();
                indentations.pop_back();
            }
        }

        TreeItem *top = parents.last();
        top->insertChildren(top->childCount(), 1, m_rootItem->columnCount());
        TreeItem *item = top->child(top->childCount() - 1);
        // Parts beyond the header count are dropped, because setData refuses columns the item does
        // not have.
        for (int column = 0; column < columnStrings.size(); ++column)
            item->setData(column, columnStrings[column]);
    }
}
