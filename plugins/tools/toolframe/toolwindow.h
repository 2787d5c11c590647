#ifndef JORV_TOOLWINDOW_H
#define JORV_TOOLWINDOW_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

namespace jvl {

class PluginInterface;
class PublicationList;

// The window of one tool instance (the tag browser's, the tag logger's): carries the
// publication list of its form and takes the plug-in's name notices, each meant for every
// window (id -1) or for one. Closing it asks the host to unload the instance. Every log line
// of a window begins with debugMsgPrefix(). GUI thread only.
class ToolWindow : public QWidget
{
    Q_OBJECT
public:
    ToolWindow(PluginInterface *plugin, UNIQUID id, QString instance, QWidget *parent = nullptr);
    ~ToolWindow() override;

    UNIQUID instanceId() const { return m_id; }
    QString instanceName() const { return m_instance; }
    // The plug-in name and ":".
    virtual const char *debugMsgPrefix();

    PublicationList *publications() const { return m_publications.get(); }

public slots:
    void UserNewPublicationSlot(UNIQUID uniqueId, QString name, PLUGINID pluginid, JORVID entryId,
                                UserDataProperty property, JorvVArray values, bool status);
    // Removes every item of one plug-in; nothing connects to it yet.
    void UserLostPluginSlot(PLUGINID pluginid);
    void NewSubscribePatternSlot(const QString &text);
    void SetPatternCaseSensitivitySlot(int state);
    // A peer's name came or went; windows without a remote list ignore it.
    virtual void slot_UserNewRemotePublication(UNIQUID uniqueId, QString src, QString name,
                                               UserDataProperty property, bool status);

protected:
    // After the form's set-up: the publication list on its controls, connected to the
    // pattern field and the case check box.
    void bindPublicationList();
    // Whether the window shows that name now (its item is made current).
    virtual bool isSubscribedName(const QString &name) const = 0;
    // Whether a notice with this id is for this window.
    bool concerns(UNIQUID uniqueId) const { return uniqueId == -1 || uniqueId == m_id; }
    PluginInterface *plugin() const { return m_plugin; }
    // An object for the log: its class and address.
    static QString objectText(const QObject *object);

    void closeEvent(QCloseEvent *event) override;

private:
    PluginInterface *m_plugin;
    UNIQUID m_id;
    QString m_instance;
    QByteArray m_debugPrefix;
    std::unique_ptr<PublicationList> m_publications;
};

} // namespace jvl

#endif // JORV_TOOLWINDOW_H
