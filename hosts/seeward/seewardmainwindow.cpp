/*
 * Ties the viewer's window to this process's cloud. The constructor prepares the cloud, connects
 * its publication signals, adds the peer connection points and then loads the saved plug-in list,
 * so the slots are in place before peers and plug-ins start to publish. Each publication slot
 * keeps a map from name to row and replaces or drops rows through it. Plug-ins enter through
 * loadPluginFile and are then held in the panel, which unloads them on request, on close and in
 * the destructor.
 */
#include "seewardmainwindow.h"

#include "aboutbox.h"
#include "peeraddress.h"
#include "pluginlistpanel.h"
#include "publicationqlistwidgetitem.h"
#include "seewardlogging.h"
#include "storagelocation.h"
#include "ui_seewardwindow.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/historicpublication.h>
#include <jorvlib/setupconfiguration.h>
#include <jorvwidgets/pluginparameters.h>
#include <jorvwidgets/pluginqlistwidgetitem.h>

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

// Resources of a static library are registered by hand, outside any namespace.
static void initSeewardResources()
{
    Q_INIT_RESOURCE(seeward);
}

namespace jvl {

namespace {
// Name of the list loaded at start, and the name under which savePluginList saves unless the user
// enters another.
const char kStandardPlugins[] = "StandardPlugins";
} // namespace

// main has already changed to the program's folder, so the current path taken here makes that
// folder the starting point of the file dialog in loadPlugin.
JorvMainWindow::JorvMainWindow(QStringList destinations, QDir directory, bool initialSetup, bool master,
                               QWidget *parent)
    : QMainWindow(parent), ui(new Ui::SeewardWindow()), m_cloud(PropagateCloudInstance(this)),
      m_startDirectory(QDir::currentPath()), m_startTime(QDateTime::currentDateTime()), m_directory(directory)
{
    // Comes before setupUi and the about boxes, which can then find pictures under ":/seeward/".
    initSeewardResources();
    m_cloud->setGuiType(CloudInstance::Gui);
    UCON::MultiPeer::InstallAsPeerPlugin(m_cloud);
    readStoragePath();
    ui->setupUi(this);
    // The panel is handed widgets that setupUi creates, so it cannot be built earlier.
    m_plugins = std::make_unique<PluginListPanel>(
        PluginListPanel::Widgets{ui->listWidgetPlugins, ui->listWidgetPluginParameters, ui->lineEditPluginFilePath,
                                 ui->lineEditPluginUniqueId, ui->lineEditPluginInstance, ui->lineEditPluginDescription});

    // These connections are matched by text at run time: a changed name or argument type still
    // compiles, but the connect fails and the list stays empty. Signal, slot and both strings must
    // change together.
    connect(m_cloud, SIGNAL(SignalLocalPublicationStatus(QString, PLUGINID, JORVID, UserDataProperty, bool)), this,
            SLOT(SlotLocalPublicationStatus(QString, PLUGINID, JORVID, UserDataProperty, bool)));
    connect(m_cloud, SIGNAL(SignalRemotePublicationStatus(QString, QString, UserDataProperty, bool)), this,
            SLOT(SlotRemotePublicationStatus(QString, QString, UserDataProperty, bool)));

    SetCloudMessageAsPublisher(master, parent);
    m_cloud->DirectAlarm(QVariant(tr("Seeward Main Window System Started")));
    m_cloud->DirectMessage(QVariant(tr("Seeward Main Restart")));
    m_cloud->DirectMessage(QVariant(tr("Seeward Main Cloud Instance Created")));
    m_windowTitleText = windowTitle();

    connect(ui->action_Load, &QAction::triggered, this, &JorvMainWindow::loadPlugin);
    connect(ui->action_Unload, &QAction::triggered, this, &JorvMainWindow::unloadPlugin);
    connect(ui->action_Save, &QAction::triggered, this, &JorvMainWindow::savePluginList);
    connect(ui->action_JorvHelp, &QAction::triggered, this, &JorvMainWindow::actionJorvHelp);
    connect(ui->action_PrintHelp, &QAction::triggered, this, &JorvMainWindow::actionPrintHelp);
    connect(ui->action_LanguageHowTo, &QAction::triggered, this, &JorvMainWindow::actionLanguageHowTo);
    connect(ui->action_AboutJorv, &QAction::triggered, this, &JorvMainWindow::actionAboutJorv);
    connect(ui->action_AboutQT, &QAction::triggered, this, &JorvMainWindow::actionAboutQT);
    connect(ui->action_Properties, &QAction::triggered, this, &JorvMainWindow::actionProperties);
    connect(ui->action_Global_Messages, &QAction::triggered, this, &JorvMainWindow::actionGlobalHolder);

    SetupConfiguration pluginList{QLatin1String(kStandardPlugins)};
    // Shows the holder state that results from the call above. setChecked does not emit triggered,
    // so actionGlobalHolder is not run by it.
    ui->action_Global_Messages->setChecked(m_cloud->amiMsgAlarmHolder());

    if (!destinations.isEmpty()) {
        // Peer support is switched on only if at least one destination was given; otherwise the
        // window stays with local publications.
        m_cloud->EnablePeerPossibilities();
        for (const QString &destination : qAsConst(destinations)) {
            if (destination.isEmpty())
                continue;
            QString why;
            // The check runs on what PeerArgument makes of this one destination, while the cloud
            // receives the whole "DEST=" argument. A refused destination is logged and skipped,
            // and the remaining ones are still tried.
            if (!IsValidPeerDestination(UCON::MultiPeer::PeerArgument({destination}), &why)) {
                qCWarning(lcSeeward).noquote() << "seeward:" << QStringLiteral("peer destination '%1' refused: %2").arg(LogSafeText(destination), why);
                continue;
            }
            m_cloud->AddPeerConnectionPoint(destination);
        }
    }

    if (initialSetup) {
        // An initial setup empties the saved list and loads nothing. The storage location becomes
        // "null", the word that readStoragePath takes as no path.
        pluginList.clearSave();
        m_cloud->SetStorageLocation(QStringLiteral("null"));
        WriteStoragePath();
    } else {
        for (const PluginA &entry : pluginList.pluginList())
            loadPluginFile(entry.name, entry.instance, entry.arguments, PluginListPanel::PluginItem);
    }
}

// After a normal close this is the second call of unloadAll, the first being in closeEvent, so
// unloadAll must cope with having nothing left to unload.
JorvMainWindow::~JorvMainWindow()
{
    // The cloud is a child of this window: plug-ins still loaded when the event loop ended
    // without a close must end before it goes.
    m_plugins->unloadAll();
}

void JorvMainWindow::readStoragePath()
{
    QSettings ini(GetConfigureAppIni(), QSettings::IniFormat);
    ReadIniAsUtf8(ini);
    const QString storage = ini.value(QStringLiteral("storagepath"), QStringLiteral("null")).toString();
    // A missing key reads as "null" and, like a stored "NULL", leaves the cloud's storage location
    // as it was.
    if (!storage.toLower().contains(QLatin1String("null")))
        m_cloud->SetStorageLocation(storage);
}

bool JorvMainWindow::loadPluginFile(const QString &file, QString instance, QStringList arguments, int itemType)
{
    // A list may name a plug-in by its bare name: found as the daemon and the window host find it.
    const QString found = PluginLoader::ResolveFileName(file);
    const QFileInfo info(found);
    if (found.isEmpty() || !info.isReadable()) {
        qCWarning(lcSeeward).noquote() << QStringLiteral("cannot read plugin file %1 of instance <%2>")
                                              .arg(LogSafeText(file), LogSafeText(instance));
        // The box is modal: while the constructor loads the saved list, the next entry waits until
        // the user has dismissed it.
        QMessageBox::warning(this, tr("File access to plugin"), tr("Cannot read plugin file %1").arg(file),
                             QMessageBox::Ok);
        return false;
    }
    qCDebug(lcSeeward).noquote() << "loading plugin file:" << LogSafeText(info.fileName())
                                 << QStringLiteral("<%1>").arg(LogSafeText(instance));
    // A name found in the plug-in folders stays as given, so that a saved list keeps it.
    const QString loaderFile = QFileInfo(file).isFile() ? info.absoluteFilePath() : file;
    // The window is the loader's parent. A path that names an existing file is made absolute, so
    // it no longer depends on the current folder.
    auto *loader = new PluginLoader(instance, loaderFile, arguments, this);
    // Runs before the row is made, so the row is built on a loader that has already tried to load.
    loader->LoadRun();
    m_plugins->insertTop(new PluginQListWidgetItem(loader, itemType));
    return true;
}

void JorvMainWindow::SlotLocalPublicationStatus(QString Name, PLUGINID PluginId, JORVID EntryId,
                                                UserDataProperty property, bool status)
{
    // take() yields null for an unknown name, and deleting null does nothing. Deleting a row also
    // removes it from the widget. A name reported twice with status true thus has one row, moved
    // to the top; a later false leaves none.
    delete m_localItems.take(Name);
    if (!status)
        return;
    // Ids 3 and 7 give the source "local 3 7 ", so the tool tip starts with "local 3 7 :".
    auto *item = new PublicationQListWidgetItem(Name, QStringLiteral("local %1 %2 ").arg(PluginId).arg(EntryId),
                                                property);
    ui->listWidgetLocal->insertItem(0, item);
    m_localItems.insert(Name, item);
}

void JorvMainWindow::SlotRemotePublicationStatus(QString src_ip_port, QString Name, UserDataProperty property,
                                                 bool status)
{
    // Same steps as for local names but on a separate map, so one name can stand in both lists.
    delete m_remoteItems.take(Name);
    if (!status)
        return;
    auto *item = new PublicationQListWidgetItem(Name, src_ip_port, property);
    ui->listWidgetRemote->insertItem(0, item);
    m_remoteItems.insert(Name, item);
}

void JorvMainWindow::loadPlugin()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Module Loader"), m_startDirectory,
                                                      QStringLiteral("Plugins(*.so *.dll)"));
    if (file.isEmpty())
        return;
    QString instance;
    QStringList arguments;
    // Nothing is created until the file, the parameters and the instance id are all settled;
    // leaving at any of these steps keeps the plug-in list unchanged.
    if (!PluginParameters::GetArguments(instance, arguments, this))
        return;
    if (!PluginListPanel::AcceptInstanceId(this, instance, "seeward:"))
        return;
    loadPluginFile(file, instance, arguments, PluginListPanel::PluginItem);
}

// Connected by setupUi through its name, as is the unload button's slot below.
void JorvMainWindow::on_listWidgetPlugins_itemPressed(QListWidgetItem *item)
{
    m_plugins->show(item);
}

void JorvMainWindow::unloadPlugin()
{
    m_plugins->unloadSelected();
}

void JorvMainWindow::on_toolButtonUnloadPlugin_clicked()
{
    unloadPlugin();
}

void JorvMainWindow::savePluginList()
{
    bool accepted = false;
    const QString entered = QInputDialog::getText(this, tr("Enter Plugin Instance"), tr("Plugin Instance:"),
                                                  QLineEdit::Normal, QLatin1String(kStandardPlugins), &accepted);
    // Cancelling the dialog still saves, under "StandardPlugins". A list saved under another name
    // is not loaded by this window's constructor.
    m_plugins->save(accepted ? entered : QLatin1String(kStandardPlugins));
}

// The viewer carries no help browser: its help actions do nothing.
void JorvMainWindow::actionJorvHelp()
{
}

void JorvMainWindow::actionPrintHelp()
{
}

void JorvMainWindow::actionLanguageHowTo()
{
}

void JorvMainWindow::actionAboutJorv()
{
    ShowAboutBox(this, tr("About Jorv"), windowIcon(), QPixmap(QStringLiteral(":/seeward/seeward_about.jpg")),
                 m_startTime);
}

void JorvMainWindow::actionAboutQT()
{
    const QPixmap qtIcon(QStringLiteral(":/seeward/qt.png"));
    QMessageBox box(this);
    box.setWindowTitle(tr("About Qt"));
    box.setWindowIcon(QIcon(qtIcon));
    box.setIconPixmap(qtIcon);
    box.setInformativeText(tr("Qt Version running is ") + QStringLiteral(QT_VERSION_STR));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void JorvMainWindow::actionProperties()
{
    ChooseStorageLocation(this, tr("Enter Database Path"));
}

void JorvMainWindow::actionGlobalHolder()
{
    // A checkable action changes its state before it emits triggered, so isChecked() already gives
    // the user's new choice.
    SetCloudMessageAsPublisher(ui->action_Global_Messages->isChecked(), this);
}

void JorvMainWindow::closeEvent(QCloseEvent *event)
{
    // Plug-ins are unloaded before the close is accepted, while the event loop is still running.
    m_plugins->unloadAll();
    event->accept();
}

} // namespace jvl
