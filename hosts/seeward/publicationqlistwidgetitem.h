#ifndef JORV_PUBLICATIONQLISTWIDGETITEM_H
#define JORV_PUBLICATIONQLISTWIDGETITEM_H

#include <jorvcore/base/userdataproperty.h>

#include <QtWidgets/QListWidgetItem>

namespace jvl {

// A publication in the viewer's Local or Remote list: the text is the tag name, the tool
// tip "<source>:<description>", where the source names the publisher (plug-in and entry
// ids of a local one, the peer of a remote one).
class PublicationQListWidgetItem : public QListWidgetItem
{
public:
    PublicationQListWidgetItem(QString name, QString source, UserDataProperty property);
    ~PublicationQListWidgetItem() override;
};

} // namespace jvl

#endif // JORV_PUBLICATIONQLISTWIDGETITEM_H
