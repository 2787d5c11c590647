#ifndef JORV_TOOLPLUGIN_H
#define JORV_TOOLPLUGIN_H

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QPointer>

namespace jvl {

class ToolWindow;

// The root object of a tool plug-in with a window per instance (the tag browser, the tag
// logger). The concrete class adds the plug-in metadata and makes the window.
//
// Windows are made in the host's main thread by MainThreadLoad, only in a host with a
// window (GUI type 1), and placed as hostdock.h says; MainThreadUnload deletes them. The
// cloud's notices of local names (and of peers' names, when asked for) arrive in the
// plug-in's own thread and go to the windows as queued signals: a notice with id -1 to every
// window, the replay after an instance's Load to that instance's window only (each window
// drops notices for another id). Without a window nothing is forwarded.
class ToolPlugin : public PluginInterface
{
    Q_OBJECT
public:
    // name: the log prefix ("frontend"); remoteNames: whether peers' names are forwarded.
    ToolPlugin(const char *name, bool remoteNames);
    // Windows still open belong to their host page or go with MainThreadUnload.
    ~ToolPlugin() override;

    bool Load(UNIQUID id, QString instance, QStringList arguments) override;
    bool Unload(UNIQUID id) override;
    bool MainThreadLoad(UNIQUID id, QString instance, QStringList arguments) override;
    bool MainThreadUnload(UNIQUID id) override;
    void UserRemotePublication(UNIQUID id, QString src, QString name, UserDataProperty property,
                               bool status) override;
    void UserNewPublication(UNIQUID id, QString name, PLUGINID pluginId, JORVID entryId,
                            UserDataProperty property, bool status) override;

    const char *logPrefix() const { return m_logPrefix.constData(); }

signals:
    // data: the name's current values (columns x rows of them), empty when the cloud has none.
    void signal_UserNewPublication(UNIQUID uniqueId, QString name, PLUGINID pluginId, JORVID entryId,
                                   UserDataProperty property, JorvVArray data, bool status);
    void signal_UserNewRemotePublication(UNIQUID uniqueId, QString src, QString name, UserDataProperty property,
                                         bool status);

protected:
    // The window of one instance, without parent; null when it cannot be made.
    virtual ToolWindow *createWindow(UNIQUID id, const QString &instance, const QStringList &arguments) = 0;
    // The lines added to the cloud's messages by Load and MainThreadLoad.
    virtual QString childThreadMessage(UNIQUID id) = 0;
    virtual QString mainThreadMessage(UNIQUID id) = 0;

private:
    // Under the mutex: a window exists and the notice is for all or for one of them.
    bool forwards(UNIQUID id) const;

    const QByteArray m_logPrefix;
    const bool m_remoteNames;
    mutable QMutex m_mutex;
    // By instance id; guarded, since a host window that goes first takes its pages along.
    QMap<UNIQUID, QPointer<ToolWindow>> m_windows;
};

} // namespace jvl

#endif // JORV_TOOLPLUGIN_H
