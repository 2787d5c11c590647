#ifndef JORV_HOSTBANNER_H
#define JORV_HOSTBANNER_H

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {

// The three texts of the start-up banner, each logged after the marker "jorv3:".
QStringList HostBannerTexts(const QString &compilerText);

// The relative name of the debug file for a start at the given time:
// "yyyy-MM-dd_hh-mm_debug.log", under "logging/" when that folder exists in startDirectory
// or can be created there.
QString HostDebugFileName(const QDateTime &start, const QString &startDirectory);

} // namespace jvl

#endif // JORV_HOSTBANNER_H
