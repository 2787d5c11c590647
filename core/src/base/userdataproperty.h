#ifndef JORV_USERDATAPROPERTY_H
#define JORV_USERDATAPROPERTY_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace jvl {

// The description that travels with every tag name: shape, value type, text and whether
// peers are offered the tag. A plain record, copied by value everywhere.
struct JORV3CORE_EXPORT UserDataProperty
{
    qint32 columns = 0;
    qint32 rows = 0;
    qint32 type = 0;                  // a QVariant::Type number; 0 when not stated
    QString description = QStringLiteral("/");  // never empty when unset
    bool global = false;

    UserDataProperty() = default;
    UserDataProperty(QString description, int columns, int rows, int type, bool global);

    bool operator==(const UserDataProperty &other) const;
    bool operator!=(const UserDataProperty &other) const { return !(*this == other); }
};

} // namespace jvl

using jvl::UserDataProperty;

Q_DECLARE_METATYPE(jvl::UserDataProperty)

#endif // JORV_USERDATAPROPERTY_H
