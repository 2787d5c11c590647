/*
 * Carries a publication's data along with a list row. The two constructors fill different fields,
 * and the rest keep their defaults. Assignment replaces the row's data and the fields but leaves
 * the item in the list it belongs to.
 */
#include <jorvwidgets/pubqlistwidgetitem.h>

namespace jvl {

// Here the name becomes the row's text, and the field called name stays empty. With a parent the
// item is appended to that list, which then owns it; without one the caller owns it.
PubQListWidgetItem::PubQListWidgetItem(QString name, PLUGINID pluginId, JORVID entryId,
                                       UserDataProperty property, JorvVArray values, QListWidget *parent)
    : QListWidgetItem(name, parent, ItemType), pluginId(pluginId), entryId(entryId), property(property),
      values(values)
{
}

// Text and name are separate here. Both ids stay 0 and values stays default-constructed until the
// item's user sets them.
PubQListWidgetItem::PubQListWidgetItem(QString text, QString name, UserDataProperty property,
                                       QListWidget *parent)
    : QListWidgetItem(text, parent, ItemType), property(property), name(name)
{
}

// QListWidgetItem's own copy takes neither the item type nor a list: the type is given
// again and the data copied by assignment.
PubQListWidgetItem::PubQListWidgetItem(const PubQListWidgetItem &other)
    : QListWidgetItem(nullptr, ItemType), pluginId(other.pluginId), entryId(other.entryId),
      property(other.property), values(other.values), name(other.name)
{
    QListWidgetItem::operator=(other);
}

// QListWidgetItem cannot be moved: its part is copied, the fields are moved.
PubQListWidgetItem::PubQListWidgetItem(PubQListWidgetItem &&other)
    : QListWidgetItem(nullptr, ItemType), pluginId(other.pluginId), entryId(other.entryId),
      property(std::move(other.property)), values(std::move(other.values)), name(std::move(other.name))
{
}

PubQListWidgetItem &PubQListWidgetItem::operator=(const PubQListWidgetItem &other)
{
    QListWidgetItem::operator=(other);
    pluginId = other.pluginId;
    entryId = other.entryId;
    property = other.property;
    values = other.values;
    name = other.name;
    return *this;
}

PubQListWidgetItem &PubQListWidgetItem::operator=(PubQListWidgetItem &&other)
{
    // The base part and the ids are copied, so the source keeps its row text and ids, while its
    // property, values and name are left in a moved-from state.
    QListWidgetItem::operator=(other);
    pluginId = other.pluginId;
    entryId = other.entryId;
    property = std::move(other.property);
    values = std::move(other.values);
    name = std::move(other.name);
    return *this;
}

PubQListWidgetItem::~PubQListWidgetItem() = default;

} // namespace jvl
