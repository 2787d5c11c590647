#ifndef JORV_PARSETREE_H
#define JORV_PARSETREE_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <QtWidgets/QTreeView>

namespace jvl {
class CloudInstance;
}
class TreeModel;

// A tree view of publication names over an editable TreeModel with two columns, both
// headed "Publications"; it starts empty. Owns its model. GUI thread only.
class JORV3WIDGETS_EXPORT ParseTree : public QTreeView
{
    Q_OBJECT
public:
    explicit ParseTree(QWidget *parent = nullptr);
    ~ParseTree() override;

    TreeModel *model() const { return m_model; }

private:
    jvl::CloudInstance *m_cloud;
    TreeModel *m_model;
};

#endif // JORV_PARSETREE_H
