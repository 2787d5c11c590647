/*
 * Fills the record and compares it field by field. Equality includes the description and global
 * flag, so properties that differ only in text are unequal.
 */
#include <jorvcore/base/userdataproperty.h>

namespace jvl {

UserDataProperty::UserDataProperty(QString description_, int columns_, int rows_, int type_,
                                   bool global_)
    : columns(columns_), rows(rows_), type(type_), description(std::move(description_)),
      global(global_)
{
}

bool UserDataProperty::operator==(const UserDataProperty &other) const
{
    return columns == other.columns && rows == other.rows && type == other.type
        && description == other.description && global == other.global;
}

} // namespace jvl
