/*
 * Builds one list row from a publication, with its origin and description in the tool tip.
 */
#include "publicationqlistwidgetitem.h"

namespace jvl {

PublicationQListWidgetItem::PublicationQListWidgetItem(QString name, QString source, UserDataProperty property)
    : QListWidgetItem(name, nullptr, QListWidgetItem::Type)
{
    // Both values go through one arg call, so a "%2" inside source stays plain text.
    setToolTip(QStringLiteral("%1:%2").arg(source, property.description));
}

PublicationQListWidgetItem::~PublicationQListWidgetItem() = default;

} // namespace jvl
