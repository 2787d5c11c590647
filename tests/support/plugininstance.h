#ifndef JORV_TESTSUPPORT_PLUGININSTANCE_H
#define JORV_TESTSUPPORT_PLUGININSTANCE_H

// One instance of a plug-in file of build/plugins ("jorv3cdcontrol") loaded through the real
// loader, begun at construction and ended at destruction or by unload().

#include <jorvcore/base/jorvids.h>

#include <QtCore/QStringList>

#include <memory>

namespace jvl {
class PluginInterface;
class PluginLoader;

namespace test {

class PluginInstance
{
public:
    PluginInstance(const QString &pluginFile, const QString &instance, const QStringList &arguments = {});
    ~PluginInstance();
    PluginInstance(const PluginInstance &) = delete;
    PluginInstance &operator=(const PluginInstance &) = delete;

    bool isLoaded() const;
    QString errorString() const;
    UNIQUID id() const;
    QString pluginFile() const;
    QStringList arguments() const { return m_arguments; }
    // The root object; null once the instance is unloaded.
    PluginInterface *plugin() const;

    // Waits until the plug-in's thread has handled everything queued to it so far, its
    // start routine first of all; a driver's instance with a thread of its own ("--mt")
    // until it is built.
    void waitForThread() const;
    // waitForThread, then delivers what the plug-in sent to the caller's thread. Not for
    // instances with a thread of their own: what they handle runs there; wait on their tags.
    void settle() const;
    // Ends the instance now (MainThreadUnload and the rest of the plug-in's unload).
    void unload();

private:
    std::unique_ptr<PluginLoader> m_loader;
    QStringList m_arguments;
    bool m_unloaded = false;
};

} // namespace test
} // namespace jvl

#endif // JORV_TESTSUPPORT_PLUGININSTANCE_H
