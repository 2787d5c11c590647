#ifndef JORV_SPER_H
#define JORV_SPER_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QString>

namespace jvl {

// Name info of one local publication, as the cloud's name table holds it.
struct Sper
{
    QString name;
    JORVID id = 0;
    PLUGINID pluginId = -1;
    UserDataProperty property;
};

} // namespace jvl

using jvl::Sper;

#endif // JORV_SPER_H
