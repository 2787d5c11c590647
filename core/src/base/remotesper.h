#ifndef JORV_REMOTESPER_H
#define JORV_REMOTESPER_H

#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QString>

namespace jvl {

// Name info of one name a peer publishes. The peer text is whatever the peer code passes
// in (its address and port).
struct RemoteSper
{
    QString name;
    QString peer;
    UserDataProperty property;
};

} // namespace jvl

using jvl::RemoteSper;

#endif // JORV_REMOTESPER_H
