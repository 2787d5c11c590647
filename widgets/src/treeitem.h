#ifndef JORV_TREEITEM_H
#define JORV_TREEITEM_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <QtCore/QList>
#include <QtCore/QVariant>
#include <QtCore/QVector>

// One node of an editable tree: a value per column and its children, which it owns.
class JORV3WIDGETS_EXPORT TreeItem
{
public:
    explicit TreeItem(const QVector<QVariant> &data, TreeItem *parent = nullptr);
    // A copy shares the children's pointers and parent; only the original deletes the
    // children, so a copy never deletes them twice.
    TreeItem(const TreeItem &other);
    TreeItem &operator=(const TreeItem &other);
    virtual ~TreeItem();

    TreeItem *child(int number) const;
    int childCount() const;
    int columnCount() const;
    QVariant data(int column) const;
    TreeItem *parent() const;
    // Position among the parent's children; 0 for the root, -1 when the parent does not
    // list this item.
    int childNumber() const;

    bool insertChildren(int position, int count, int columns);
    bool removeChildren(int position, int count);
    bool insertColumns(int position, int columns);
    bool removeColumns(int position, int columns);
    bool setData(int column, const QVariant &value);

private:
    QVector<QVariant> m_itemData;
    QList<TreeItem *> m_children;
    TreeItem *m_parent;
    bool m_ownsChildren = true;
};

#endif // JORV_TREEITEM_H
