#ifndef JORV_SEEWARDMAINWINDOW_H
#define JORV_SEEWARDMAINWINDOW_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtWidgets/QMainWindow>

#include <memory>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
class QPrinter;
QT_END_NAMESPACE

namespace Ui {
class SeewardWindow;
}

namespace jvl {

class CloudInstance;
class PluginListPanel;
class PublicationQListWidgetItem;

// The viewer's window: every publication that becomes master of its name in this
// process's cloud ("Local") and every name the peers report ("Remote"), beside a small
// plug-in manager. Peers are the core's built-in connection points, one per "DEST="
// argument; a serving point listens on the address and accepts only the peers that the
// host's "PeerLink" settings allow. GUI thread only; the cloud's status signals arrive
// queued from the threads that register or remove publications.
class JorvMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    JorvMainWindow(QStringList destinations, QDir directory, bool initialSetup, bool master,
                   QWidget *parent = nullptr);
    ~JorvMainWindow() override;

    // Loads one plug-in instance and lists it at the top, also when it fails to load (the
    // item then shows the failed state). False, with a warning box, for a file that
    // cannot be read.
    bool loadPluginFile(const QString &file, QString instance, QStringList arguments, int itemType = 100001);

signals:
    void printHelp(QPrinter *printer);

public slots:
    void loadPlugin();
    void unloadPlugin();
    void savePluginList();
    void actionJorvHelp();
    void actionPrintHelp();
    void actionLanguageHowTo();
    void actionAboutJorv();
    void actionAboutQT();
    void actionProperties();
    void actionGlobalHolder();
    void SlotRemotePublicationStatus(QString src_ip_port, QString Name, UserDataProperty property, bool status);
    void SlotLocalPublicationStatus(QString Name, PLUGINID PluginId, JORVID EntryId, UserDataProperty property,
                                    bool status);
    void on_listWidgetPlugins_itemPressed(QListWidgetItem *item);
    void on_toolButtonUnloadPlugin_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void readStoragePath();

    std::unique_ptr<Ui::SeewardWindow> ui;
    CloudInstance *m_cloud;
    QString m_startDirectory;
    QString m_windowTitleText;
    QDateTime m_startTime;
    QMap<QString, PublicationQListWidgetItem *> m_localItems;
    QMap<QString, PublicationQListWidgetItem *> m_remoteItems;
    QDir m_directory;
    std::unique_ptr<PluginListPanel> m_plugins;
};

} // namespace jvl

#endif // JORV_SEEWARDMAINWINDOW_H
