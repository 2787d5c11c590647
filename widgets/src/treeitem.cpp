/*
 * Implements the tree node that TreeModel works on. Each node knows its parent, and column changes
 * made on a node run down through its whole subtree, so that rows keep the same width as the root.
 * The editing methods check their range first and return false without changing anything when it
 * does not fit.
 */
#include <jorvwidgets/treeitem.h>

TreeItem::TreeItem(const QVector<QVariant> &data, TreeItem *parent) : m_itemData(data), m_parent(parent)
{
}

// The children's parent() still names the original, so the copy's pointers hold only while the
// original keeps its children.
TreeItem::TreeItem(const TreeItem &other)
    : m_itemData(other.m_itemData), m_children(other.m_children), m_parent(other.m_parent),
      m_ownsChildren(false)
{
}

TreeItem &TreeItem::operator=(const TreeItem &other)
{
    // Without this check, self-assignment would delete the children and then keep their dangling
    // pointers.
    if (this == &other)
        return *this;
    if (m_ownsChildren)
        qDeleteAll(m_children);
    m_itemData = other.m_itemData;
    m_children = other.m_children;
    m_parent = other.m_parent;
    m_ownsChildren = false;
    return *this;
}

TreeItem::~TreeItem()
{
    if (m_ownsChildren)
        qDeleteAll(m_children);
}

TreeItem *TreeItem::child(int number) const
{
    // A number out of range gives null, which TreeModel::index relies on to refuse a missing row.
    return m_children.value(number, nullptr);
}

int TreeItem::childCount() const
{
    return m_children.count();
}

int TreeItem::columnCount() const
{
    return m_itemData.count();
}

QVariant TreeItem::data(int column) const
{
    return m_itemData.value(column);
}

TreeItem *TreeItem::parent() const
{
    return m_parent;
}

int TreeItem::childNumber() const
{
    if (m_parent)
        return m_parent->m_children.indexOf(const_cast<TreeItem *>(this));
    return 0;
}

bool TreeItem::insertChildren(int position, int count, int columns)
{
    // A position equal to the child count is allowed and appends.
    if (position < 0 || position > m_children.size())
        return false;
    for (int row = 0; row < count; ++row)
        m_children.insert(position, new TreeItem(QVector<QVariant>(columns), this));
    return true;
}

bool TreeItem::removeChildren(int position, int count)
{
    if (position < 0 || count < 0 || position + count > m_children.size())
        return false;
    for (int row = 0; row < count; ++row)
        delete m_children.takeAt(position);
    return true;
}

bool TreeItem::insertColumns(int position, int columns)
{
    if (position < 0 || position > m_itemData.size())
        return false;
    for (int column = 0; column < columns; ++column)
        m_itemData.insert(position, QVariant());
    for (TreeItem *child : qAsConst(m_children))
        child->insertColumns(position, columns);
    return true;
}

bool TreeItem::removeColumns(int position, int columns)
{
    if (position < 0 || columns < 0 || position + columns > m_itemData.size())
        return false;
    // Only this node's width is checked; the children's results are ignored.
    m_itemData.remove(position, columns);
    for (TreeItem *child : qAsConst(m_children))
        child->removeColumns(position, columns);
    return true;
}

bool TreeItem::setData(int column, const QVariant &value)
{
    if (column < 0 || column >= m_itemData.size())
        return false;
    m_itemData[column] = value;
    return true;
}
