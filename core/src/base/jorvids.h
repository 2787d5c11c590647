#ifndef JORV_JORVIDS_H
#define JORV_JORVIDS_H

#include <QtCore/QtGlobal>

namespace jvl {

// The plug-in that owns a publication. Plug-ins give -1, and so does the core for the
// initial values it hands a new subscription directly.
typedef qint32 PLUGINID;
// One publication: taken from the cloud's entry counter at construction, from 1, never reused.
typedef qint32 JORVID;
// One loaded plug-in instance or peer connection point: the cloud's instance counter, from 1.
typedef qint32 UNIQUID;

} // namespace jvl

using jvl::JORVID;
using jvl::PLUGINID;
using jvl::UNIQUID;

#endif // JORV_JORVIDS_H
