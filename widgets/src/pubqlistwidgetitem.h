#ifndef JORV_PUBQLISTWIDGETITEM_H
#define JORV_PUBQLISTWIDGETITEM_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtWidgets/QListWidgetItem>

namespace jvl {

// A publication in a tool's list: the text is what the list shows (usually the tag
// name); the fields carry the tag's ids, property, a copy of its values and a second
// name for the item's user, who writes them. No update logic of its own. GUI thread only.
class JORV3WIDGETS_EXPORT PubQListWidgetItem : public QListWidgetItem
{
public:
    static constexpr int ItemType = QListWidgetItem::UserType; // 1000

    PubQListWidgetItem(QString name, PLUGINID pluginId, JORVID entryId, UserDataProperty property,
                       JorvVArray values, QListWidget *parent = nullptr);
    PubQListWidgetItem(QString text, QString name, UserDataProperty property,
                       QListWidget *parent = nullptr);
    PubQListWidgetItem(const PubQListWidgetItem &other);
    PubQListWidgetItem(PubQListWidgetItem &&other);
    PubQListWidgetItem &operator=(const PubQListWidgetItem &other);
    PubQListWidgetItem &operator=(PubQListWidgetItem &&other);
    ~PubQListWidgetItem() override;

    PLUGINID pluginId = 0;
    JORVID entryId = 0;
    UserDataProperty property;
    JorvVArray values;
    QString name;
};

} // namespace jvl

#endif // JORV_PUBQLISTWIDGETITEM_H
