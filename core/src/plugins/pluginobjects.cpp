/*
 * Keeps one process-wide set of hooks behind a read-write lock; readers get a copy, so hooks run
 * without it.
 */
#include <jorvcore/pluginobjects.h>

#include <QtCore/QReadWriteLock>

namespace jvl {

namespace {
QReadWriteLock hooksLock;
PluginObjectHooks installedHooks;
} // namespace

void SetPluginObjectHooks(const PluginObjectHooks &hooks)
{
    QWriteLocker locker(&hooksLock);
    installedHooks = hooks;
}

PluginObjectHooks GetPluginObjectHooks()
{
    QReadLocker locker(&hooksLock);
    return installedHooks;
}

} // namespace jvl
