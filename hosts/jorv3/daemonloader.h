#ifndef JORV_DAEMONLOADER_H
#define JORV_DAEMONLOADER_H

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace jvl {

class PluginLoader;

// The host's loader in daemon mode: no window, no GUI. The constructor marks the process
// as having no GUI, applies the storage location of the host's ini file and loads every
// entry of one plug-in list; the destructor unloads the CD controls first, then the rest,
// each group newest first.
//
// Lives in the main thread. Owns its loaders (also as QObject children). Threaded plug-ins
// start in their own threads; the constructor does not wait for their Load.
class DaemonLoader : public QObject
{
    Q_OBJECT
public:
    explicit DaemonLoader(const QString &pluginListName, QObject *parent = nullptr);
    ~DaemonLoader() override;

    // The loaders in the order of loading, whether or not their plug-in could be loaded.
    QList<PluginLoader *> loaders() const { return m_loaders; }

private:
    QList<PluginLoader *> m_loaders;
};

} // namespace jvl

#endif // JORV_DAEMONLOADER_H
