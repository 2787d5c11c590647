/*
 * Gives the tree view its own two-column model and, on destruction, takes the model out of the
 * view before deleting it.
 */
#include <jorvwidgets/parsetree.h>

#include <jorvwidgets/treemodel.h>

#include <jorvcore/cloud/cloudinstance.h>

ParseTree::ParseTree(QWidget *parent)
    : QTreeView(parent), m_cloud(jvl::PropagateCloudInstance(this)),
      m_model(new TreeModel({QStringLiteral("Publications"), QStringLiteral("Publications")}, QString()))
{
    setModel(m_model);
}

ParseTree::~ParseTree()
{
    setModel(nullptr);
    delete m_model;
}
