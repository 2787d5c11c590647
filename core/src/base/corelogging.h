#ifndef JORV_CORELOGGING_H
#define JORV_CORELOGGING_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QLoggingCategory>

namespace jvl {

// Logging categories of the core, one per subsystem; plug-ins may log through them too
// (qCWarning(jvl::lcPeer) << ...). Every level of every category is on by default; the
// rules of QT_LOGGING_RULES or QLoggingCategory::setFilterRules switch them, for example
// "jorv.core.peer.debug=false" or "jorv.core.*=false". The host's message handler writes
// their lines like any other.
JORV3CORE_EXPORT const QLoggingCategory &lcTags();      // "jorv.core.tags"
JORV3CORE_EXPORT const QLoggingCategory &lcDelivery();  // "jorv.core.delivery"
JORV3CORE_EXPORT const QLoggingCategory &lcCloud();     // "jorv.core.cloud"
JORV3CORE_EXPORT const QLoggingCategory &lcPlugins();   // "jorv.core.plugins"
JORV3CORE_EXPORT const QLoggingCategory &lcPeer();      // "jorv.core.peer"
JORV3CORE_EXPORT const QLoggingCategory &lcSettings();  // "jorv.core.settings"

} // namespace jvl

#endif // JORV_CORELOGGING_H
