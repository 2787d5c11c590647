/*
 * Builds the window host around a shared cloud instance and a tab widget in which plug-ins dock
 * their pages. The constructor reads the settings, sets up the form, then loads the peers and the
 * listed plug-ins through loadPluginFile, which leaves the new pages in m_lastDocked for the tab
 * ordering that follows. Loaded plug-ins are kept in m_plugins; closing or destroying the window
 * unloads them, and this must happen before the cloud goes. Changes of log size, verbosity and
 * full screen are written to the ini file at once.
 */
#include "jorvmainwindow.h"

#include "hostlog.h"
#include "pluginlistpanel.h"
#include "storagelocation.h"
#include "ui_jorvmainwindow.h"

#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/historicpublication.h>
#include <jorvlib/conversions.h>
#include <jorvlib/setupconfiguration.h>
#include <jorvwidgets/pluginparameters.h>
#include <jorvwidgets/pluginqlistwidgetitem.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabBar>

// Resources of a static library are registered by hand, outside any namespace.
static void initHostResources()
{
    Q_INIT_RESOURCE(jorv3);
    Q_INIT_RESOURCE(jorv3translations);
}

namespace jvl {

namespace {

// The host's icon: the file jorv3.ico of the resource folder ":/jorv3" (a resource named
// ":/jorv3/jorv3" would clash with the help folder of that name).
const char kHostIcon[] = ":/jorv3/jorv3.ico";

// The progress dialog shown while plug-ins load and unload.
void setUpProgress(QProgressDialog &progress, int maximum)
{
    // Without a cancel button the user cannot break off a load or unload half way. A minimum
    // duration of 0 shows the dialog at once, and processEvents paints it, because the caller then
    // keeps the main thread busy.
    progress.setCancelButton(nullptr);
    progress.setRange(0, maximum);
    progress.setWindowIcon(QIcon(QLatin1String(kHostIcon)));
    progress.setWindowTitle(JorvMainWindow::tr("Jorv3 - Cross Direction Control Platform"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumSize(400, 100);
    progress.setMinimumDuration(0);
    progress.show();
    QCoreApplication::processEvents();
}

// CustomizeWindowHint drops the default title bar buttons, so the dialog has a title but no close
// button.
const Qt::WindowFlags kProgressFlags = Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint;

// The "plugins" folder beside the program, or the build's plug-in folder beside bin.
QString defaultPluginFolder()
{
    // Depends on the working directory, which prepareHost has set to the program's folder. From
    // /opt/jorv3/bin it tries /opt/jorv3/bin/plugins, then /opt/jorv3/plugins; if neither is a
    // folder the first path is returned, though it does not exist.
    const QString beside = QDir::currentPath() + QStringLiteral("/plugins");
    if (QFileInfo(beside).isDir())
        return beside;
    const QString sibling = QDir::cleanPath(QDir::currentPath() + QStringLiteral("/../plugins"));
    return QFileInfo(sibling).isDir() ? sibling : beside;
}

} // namespace

// The empty parentheses after Ui::MainJorvWindow zero the form's pointers. changeEvent relies on
// this: setUpProgress processes events before setupUi has run, and a null centralwidget tells it
// that there is no form to translate yet.
JorvMainWindow::JorvMainWindow(const QString &peerPluginFile, QStringList peerDestinations, bool initialSetup,
                               QString pluginListName, bool master, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainJorvWindow()), m_pluginFolder(defaultPluginFolder()),
      m_pluginListName(pluginListName), m_startTime(QDateTime::currentDateTime())
{
    // Comes before setUpProgress, which takes the window icon from these resources.
    initHostResources();

    QProgressDialog progress(tr("loading jorv3 plugins..."), QString(), 0, 1, nullptr, kProgressFlags);
    setUpProgress(progress, 1);

    CloudInstance *cloud = PropagateCloudInstance(this);
    cloud->setGuiType(CloudInstance::Gui);
    UCON::MultiPeer::InstallAsPeerPlugin(cloud);

    SetCloudMessageAsPublisher(master, nullptr);
    cloud->DirectAlarm(QVariant(tr("Jorv3 Main Window System Started")));
    cloud->DirectMessage(QVariant(tr("Jorv3 Main Restart")));
    cloud->DirectMessage(QVariant(tr("Jorv3 Main Cloud Instance Created")));

    // Needs the cloud, as it may set the storage location there, and must come before the form is
    // filled from m_loggingEntriesMax and m_verboseLevel. Lines logged from here on also follow
    // the stored verbose level.
    readSettings();

    ui->setupUi(this);
    setWindowIcon(QIcon(QLatin1String(kHostIcon)));
    m_plugins = std::make_unique<PluginListPanel>(
        PluginListPanel::Widgets{ui->listWidgetPlugins, ui->listWidgetPluginParameters, ui->lineEditPluginFilePath,
                                 ui->lineEditPluginUniqueId, ui->lineEditPluginInstance, ui->lineEditPluginDescription});
    // The spin boxes get their stored values before their valueChanged signals are connected
    // below, so filling them does not run the slots that write the settings back.
    ui->spinBoxLoggingEntriesMax->setValue(m_loggingEntriesMax);
    ui->plainTextEditLogging->setMaximumBlockCount(m_loggingEntriesMax);
    ui->spinBoxVerboseLevel->setValue(m_verboseLevel);
    ui->labelVerboseLevel->setText(QStringLiteral("Jorv3 ") + ui->labelVerboseLevel->text());
    m_baseTitle = QStringLiteral("Jorv3 ") + windowTitle() + QStringLiteral(" <") + m_pluginListName + QLatin1Char('>');
    setWindowTitle(m_baseTitle);

    copyHelpFiles(QStringLiteral(":/jorv3/jorv3/"), QString(), false);

    connect(ui->action_Load, &QAction::triggered, this, &JorvMainWindow::loadPlugin);
    connect(ui->action_Unload, &QAction::triggered, this, &JorvMainWindow::unloadPlugin);
    connect(ui->action_Save, &QAction::triggered, this, &JorvMainWindow::savePluginList);
    connect(ui->action_Properties, &QAction::triggered, this, &JorvMainWindow::actionProperties);
    connect(ui->action_Quit, &QAction::triggered, this, &JorvMainWindow::actionQuit);
    connect(ui->action_JorvHelp, &QAction::triggered, this, &JorvMainWindow::actionJorvHelp);
    connect(ui->action_PrintHelp, &QAction::triggered, this, &JorvMainWindow::actionPrintHelp);
    connect(ui->action_LanguageHowTo, &QAction::triggered, this, &JorvMainWindow::actionLanguageHowTo);
    connect(ui->action_OpcDaServerHowTo, &QAction::triggered, this, &JorvMainWindow::actionOpcDaServerHowTo);
    connect(ui->action_AboutJorv, &QAction::triggered, this, &JorvMainWindow::actionAboutJorv);
    connect(ui->spinBoxLoggingEntriesMax, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &JorvMainWindow::loggingEntriesMaxChanged);
    connect(ui->spinBoxVerboseLevel, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &JorvMainWindow::verboseLevelChanged);
    connect(ui->textBrowserHtmlDocs, &QTextBrowser::anchorClicked, this, &JorvMainWindow::anchorClickedSlot);
    connect(ui->textBrowserHtmlDocs, &QTextBrowser::sourceChanged, this, &JorvMainWindow::sourceChangedSlot);
    connect(ui->textBrowserHtmlDocs, &QTextBrowser::backwardAvailable, this, &JorvMainWindow::backwardAvailableSlot);
    connect(ui->textBrowserHtmlDocs, &QTextBrowser::forwardAvailable, this, &JorvMainWindow::forwardAvailableSlot);
    connect(this, &JorvMainWindow::appendLogMessage, ui->plainTextEditLogging, &QPlainTextEdit::appendPlainText);
    ui->pushButtonPluginHelpBackward->setEnabled(false);
    ui->pushButtonPluginHelpForward->setEnabled(false);

    // With initialSetup, clearSave runs before pluginList() is called, so the entries loaded below
    // are those left after the clearing. The storage location is set to "null" in the cloud before
    // WriteStoragePath is called.
    SetupConfiguration pluginList(m_pluginListName);
    if (initialSetup) {
        pluginList.clearSave();
        cloud->SetStorageLocation(QStringLiteral("null"));
        WriteStoragePath();
        initialSetup = false;
    }
    const QList<PluginA> entries = pluginList.pluginList();

    progress.setMaximum(peerDestinations.size() + entries.size());
    QCoreApplication::processEvents();
    int step = 0;
    // Processing events keeps the dialog painted while the main thread loads, but other events run
    // here too. A stop signal can reach the callback in RunWindowHost at this point; its window
    // pointer is still null, so it only sets a flag that is checked after the constructor returns.
    auto advance = [&] {
        progress.setValue(++step);
        QCoreApplication::processEvents();
    };

    // Each destination gets its own load of the same peer file under the same instance name; the
    // single argument tells them apart. Empty destinations are skipped.
    if (!peerPluginFile.isEmpty()) {
        logLine(1, tr("loading %1 jorv3 multipeer plugins:").arg(peerDestinations.size()) + QLatin1Char(' ')
                       + peerPluginFile);
        for (const QString &destination : qAsConst(peerDestinations)) {
            if (destination.isEmpty())
                continue;
            loadPluginFile(peerPluginFile, QStringLiteral("CloudInstance"), QStringList{destination}, PeerItem);
            cloud->DirectMessage(QVariant(tr("Peer Connection") + destination));
            advance();
        }
    }
    if (!entries.isEmpty()) {
        logLine(1, tr("loading %1 regular jorv3 plugins..").arg(entries.size()));
        // Maps "instance.name" to the pages the plug-in docked. m_lastDocked must be copied right
        // after each load, since the next loadPluginFile call clears it. arrangePagesAsListed
        // builds the same key from the ini file, so both places must keep the same format.
        QHash<QString, QWidgetList> docked;
        for (const PluginA &entry : entries) {
            loadPluginFile(entry.name, entry.instance, entry.arguments, PluginItem);
            docked.insert(entry.instance + QLatin1Char('.') + entry.name, m_lastDocked);
            cloud->DirectMessage(QVariant(tr("Jorv3 Plugin") + entry.name + entry.instance));
            advance();
        }
        arrangePagesAsListed(docked);
    }

    // Selects the first operation page, or tab 0 when there is none. This runs after the pages
    // were rearranged, so the index is the final one.
    int current = 0;
    for (int i = 0; i < ui->tabWidgetJorv->count(); ++i) {
        if (isOperationTab(i)) {
            current = i;
            break;
        }
    }
    // The fit is asked for only when the chosen tab lies before the last three: with 5 tabs,
    // indexes 0 and 1 qualify.
    ui->tabWidgetJorv->setCurrentIndex(current);
    // Once shown, when the page's layouts have their sizes.
    if (current < ui->tabWidgetJorv->count() - 3)
        QTimer::singleShot(0, this, &JorvMainWindow::fitPageInView);

    createLanguageMenu();

    // A list that was loaded but left no more than three tabs starts the window minimised. An
    // empty list leaves the window state alone.
    if (!entries.isEmpty() && ui->tabWidgetJorv->count() <= 3)
        setWindowState(windowState() | Qt::WindowMinimized);

    connect(&m_titleTimer, &QTimer::timeout, this, &JorvMainWindow::windowTitleUpdateSlot);
    m_titleTimer.start(ScaledInterval(1000));
}

JorvMainWindow::~JorvMainWindow()
{
    m_titleTimer.stop();
    // The cloud is a child of this window: plug-ins still loaded when the event loop ended
    // without a close must end before it goes.
    m_plugins->unloadAll();
    logLine(0, QStringLiteral("shutting down, total up time: %1")
                   .arg(Conversions::Seconds2DHMS(m_startTime.secsTo(QDateTime::currentDateTime()))));
}

// A line is written when its level is not above the verbose level. At the default of 1, lines of
// level 0 and 1 appear and those of level 2 do not.
void JorvMainWindow::logLine(int level, const QString &text) const
{
    if (m_verboseLevel >= level)
        qCDebug(lcHost) << "jorv3:" << text;
}

// The QSettings object lives only for this call, and its destructor writes the change to the file,
// so nothing waits for the host to end.
void JorvMainWindow::writeSetting(const QString &key, const QVariant &value)
{
    QSettings ini(GetConfigureAppIni(), QSettings::IniFormat);
    ReadIniAsUtf8(ini);
    ini.setValue(key, value);
}

void JorvMainWindow::readSettings()
{
    QSettings ini(GetConfigureAppIni(), QSettings::IniFormat);
    ReadIniAsUtf8(ini);
    // A path that is missing, empty or begins with "null" in any letter case leaves the cloud's
    // storage location as it is.
    const QString storage = ini.value(QStringLiteral("storagepath"), QStringLiteral("null")).toString();
    if (!storage.isEmpty() && !storage.toLower().startsWith(QLatin1String("null")))
        PropagateCloudInstance()->SetStorageLocation(storage);
    m_loggingEntriesMax = ini.value(QStringLiteral("loggingEntriesMax"), 100000).toInt();
    // Only remembered here. RunWindowHost asks for it once the window is built and then calls
    // setFullScreen, which needs the plug-in tabs to be there.
    m_fullScreen = ini.value(QStringLiteral("fullscreen"), false).toBool();
    m_language = ini.value(QStringLiteral("language"), QLocale::system().name()).toString();
    m_verboseLevel = ini.value(QStringLiteral("verboseLevel"), 1).toInt();
}

// Loads one plug-in and returns true only when the loader reports it loaded. m_lastDocked is
// emptied first, so an early return cannot hand the constructor the pages of the plug-in before.
bool JorvMainWindow::loadPluginFile(const QString &file, QString instanceId, QStringList arguments, int itemType)
{
    m_lastDocked.clear();
    // A list may name a plug-in by its bare name: found as the daemon finds it.
    const QString found = PluginLoader::ResolveFileName(file);
    const QFileInfo info(found);
    if (found.isEmpty() || !info.isReadable()) {
        qCWarning(lcHost) << "jorv3:"
                          << QStringLiteral("cannot read plugin file %1 of instance <%2>%3")
                                 .arg(file, instanceId,
                                      found.isEmpty() ? QStringLiteral(": no such file in the plug-in folders")
                                                      : QStringLiteral(": ") + found);
        // The box is modal: while a list is loading, the next entry waits until the user closes
        // it.
        QMessageBox::warning(this, tr("File access to plugin"), tr("Cannot read plugin file %1").arg(file),
                             QMessageBox::Ok);
        return false;
    }
    logLine(1, QStringLiteral("loading plugin file: %1 <%2>").arg(info.fileName(), instanceId));

    // A name found in the plug-in folders stays as given, so that a saved list keeps it.
    const QString loaderFile = QFileInfo(file).isFile() ? info.absoluteFilePath() : file;
    auto *loader = new PluginLoader(instanceId, loaderFile, arguments, this);
    // Remembers the pages that exist before the load. New ones are found afterwards by widget, not
    // by index, because docking may shift the tabs: if P, Q becomes N, P, Q, only N is new
    // although P and Q have moved.
    QWidgetList pages;
    for (int i = 0; i < ui->tabWidgetJorv->count(); ++i)
        pages << ui->tabWidgetJorv->widget(i);
    loader->LoadRun();
    if (!loader->isLoaded()) {
        logLine(0, QStringLiteral("loading plugin file failed: %1").arg(info.fileName()));
        return false;
    }
    // A GUI plug-in docks its form while it loads.
    m_lastDocked.clear();
    for (int i = 0; i < ui->tabWidgetJorv->count(); ++i) {
        if (pages.contains(ui->tabWidgetJorv->widget(i)))
            continue;
        m_lastDocked << ui->tabWidgetJorv->widget(i);
        logLine(1, QStringLiteral("plugin %1 <%2> docked as page '%3'")
                           .arg(info.fileName(), instanceId, ui->tabWidgetJorv->tabText(i)));
    }
    // Only a loaded plug-in gets an item, so failed ones do not appear in the list that is
    // unloaded at the end.
    m_plugins->insertTop(new PluginQListWidgetItem(loader, itemType));

    if (PluginInterface *plugin = loader->pluginInterface()) {
        logLine(2, QStringLiteral("plugin instance object class name: %1")
                       .arg(QString::fromLatin1(plugin->metaObject()->className())));
        // The class is tested by name and the signal is connected by its text, so the compiler
        // checks neither. Renaming the class, the signal or the slot, or changing the QString
        // parameter, breaks the help link at run time only.
        if (plugin->inherits("jvl::GenericGui")) {
            logLine(2, QStringLiteral("connecting html help link slot to plugin: %1").arg(file));
            connect(plugin, SIGNAL(signal_setHelpHyperLink(QString)), this, SLOT(setHelpHyperLink(QString)));
        }
        const QString name = PluginLoader::PluginNameFromFilename(file);
        copyHelpFiles(QStringLiteral(":/") + name + QLatin1Char('/'), name + QLatin1Char('/'), true);
    }
    return true;
}

void JorvMainWindow::loadPlugin()
{
    QString file = QFileDialog::getOpenFileName(this, tr("Plugin Loader"), m_pluginFolder,
                                                QStringLiteral("Plugins (*.so *.dll)"));
    if (file.isEmpty())
        return;
    // Keeps the path relative to the program's folder when that is shorter. From /opt/jorv3/bin,
    // /opt/jorv3/plugins/libx.so (26 characters) becomes ../plugins/libx.so (18), while /usr/x.so
    // stays absolute. The relative form works because the host's working directory is the
    // program's folder.
    const QString relative = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(file);
    if (relative.length() < QFileInfo(file).absoluteFilePath().length())
        file = relative;
    const QString pluginName = PluginLoader::PluginNameFromFilename(file);
    logLine(0, QStringLiteral("loading plugin: %1 @ %2").arg(pluginName, file));

    QString instanceId;
    QStringList arguments;
    // Nothing has been loaded up to here, so refusing the arguments or the instance name needs no
    // clean-up.
    if (!PluginParameters::GetArguments(instanceId, arguments, this))
        return;
    if (!PluginListPanel::AcceptInstanceId(this, instanceId, "jorv3:"))
        return;
    // The new plug-in's texts follow the current language at once.
    if (loadPluginFile(file, instanceId, arguments, PluginItem))
        loadTranslations(m_currentLanguage, pluginName);
}

// Has no connect call in the constructor: setupUi connects it by its name, on_<object>_<signal>.
// Renaming the method or the list widget in the form would cut the connection without a compile
// error. The same holds for on_toolButtonUnloadPlugin_clicked.
void JorvMainWindow::on_listWidgetPlugins_itemPressed(QListWidgetItem *item)
{
    m_plugins->show(item);
}

void JorvMainWindow::unloadPlugin()
{
    PluginQListWidgetItem *item = m_plugins->selectedRegular();
    if (!item)
        return;
    logLine(0, QStringLiteral("unloading plugin: %1 @ %2").arg(item->getFileName(), item->getPluginName()));
    m_plugins->unloadSelected();
}

void JorvMainWindow::on_toolButtonUnloadPlugin_clicked()
{
    unloadPlugin();
}

// The dialog only chooses the name. When it is cancelled the list is still saved, under
// m_pluginListName; an entered name is used for this save and does not change m_pluginListName.
void JorvMainWindow::savePluginList()
{
    bool accepted = false;
    const QString entered = QInputDialog::getText(this, tr("Plugin Instance:"), tr("Enter Plugin Instance"),
                                                  QLineEdit::Normal, m_pluginListName, &accepted);
    m_plugins->save(accepted ? entered : m_pluginListName);
}

void JorvMainWindow::actionProperties()
{
    ChooseStorageLocation(this, tr("Enter Database Path"));
}

void JorvMainWindow::actionQuit()
{
    // close() leads to closeEvent, which calls unloadAll again, and the destructor calls it once
    // more, so unloadAll must cope with an empty list.
    m_plugins->unloadAll();
    ui->listWidgetPlugins->clear();
    close();
}

// Quit and the stop signals both end here through close(), so the unloading belongs in this method
// and not in the menu action alone. With no plug-ins left the dialog's range is 0 to 0, which Qt
// shows as a busy bar. The event is accepted in every case: a plug-in cannot keep the window open.
void JorvMainWindow::closeEvent(QCloseEvent *event)
{
    logLine(0, QStringLiteral("closing down and unloading all jorv3 plugins"));
    QProgressDialog progress(tr("unloading jorv3 plugins..."), QString(), 0, 1, nullptr, kProgressFlags);
    setUpProgress(progress, m_plugins->count());
    int step = 0;
    m_plugins->unloadAll([&] {
        progress.setValue(++step);
        QCoreApplication::processEvents();
    });
    event->accept();
}

void JorvMainWindow::loggingEntriesMaxChanged(int value)
{
    if (value == m_loggingEntriesMax)
        return;
    logLine(1, QStringLiteral("maximum number of logging entries changed: %1").arg(value));
    // A lower limit drops the oldest lines from the view at once; 0 means no limit to
    // QPlainTextEdit.
    ui->plainTextEditLogging->setMaximumBlockCount(value);
    writeSetting(QStringLiteral("loggingEntriesMax"), value);
    m_loggingEntriesMax = value;
}

void JorvMainWindow::verboseLevelChanged(int value)
{
    // Values outside 0 to 4 are ignored and not stored. The line below has level 0, so it is
    // written whichever accepted level was set before.
    if (value == m_verboseLevel || value < 0 || value > 4)
        return;
    logLine(0, QStringLiteral("jorv3 verbose level changed: %1").arg(value));
    writeSetting(QStringLiteral("verboseLevel"), value);
    m_verboseLevel = value;
}

// Moves the docked pages to the front in the order of the ini array, which is read again here. If
// the first entry docked P and the second Q and R, they end at 0, 1 and 2, and the other tabs
// follow. Entries without pages use up no position. Pages already placed lie below position, so a
// later move does not disturb them.
void JorvMainWindow::arrangePagesAsListed(const QHash<QString, QWidgetList> &docked)
{
    QSettings ini(GetConfigureAppIni(), QSettings::IniFormat);
    ReadIniAsUtf8(ini);
    ini.beginGroup(m_pluginListName);
    const int size = ini.beginReadArray(QStringLiteral("plugins"));
    int position = 0;
    for (int i = 0; i < size; ++i) {
        ini.setArrayIndex(i);
        const QString key = ini.value(QStringLiteral("instance"), QStringLiteral("null")).toString() + QLatin1Char('.')
                            + ini.value(QStringLiteral("name"), QStringLiteral("null")).toString();
        for (QWidget *page : docked.value(key)) {
            const int from = ui->tabWidgetJorv->indexOf(page);
            // Moving a tab in the tab bar moves its page as well, since QTabWidget follows the
            // bar.
            if (from >= 0)
                ui->tabWidgetJorv->tabBar()->moveTab(from, position++);
        }
    }
    ini.endArray();
    ini.endGroup();
}

// Enlarges the window so that the visible scroll areas of the current page need no scrolling. A
// full-screen or minimised window keeps its size.
void JorvMainWindow::fitPageInView()
{
    QWidget *page = ui->tabWidgetJorv->currentWidget();
    if (!page || isFullScreen() || isMinimized())
        return;
    QSize missing(0, 0);
    for (QScrollArea *area : page->findChildren<QScrollArea *>()) {
        if (!area->widget() || !area->isVisible())
            continue;
        // Takes the largest shortage of each direction over the areas, starting from 0. Contents
        // of 900x700 in a viewport of 800x720 lack 100x-20, which counts as 100x0; a second area
        // lacking 40x30 makes it 100x30.
        missing = missing.expandedTo(area->widget()->sizeHint() - area->viewport()->size());
    }
    if (missing.width() <= 0 && missing.height() <= 0)
        return;
    QSize wanted = size() + missing.expandedTo(QSize(0, 0));
    // The limit is the free screen area less the window frame: 1920x1080 with a frame of 2x30
    // allows 1918x1050. The last expandedTo keeps a window that is already larger from shrinking.
    if (const QScreen *shown = screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size() - (frameGeometry().size() - size()));
    resize(wanted.expandedTo(size()));
}

// Accepts the English word and its translation anywhere in the title, as a plug-in's tab may carry
// either.
bool JorvMainWindow::isOperationTab(int index) const
{
    const QString title = ui->tabWidgetJorv->tabText(index);
    return title.contains(QLatin1String("operation"), Qt::CaseInsensitive)
           || title.contains(tr("operation"), Qt::CaseInsensitive);
}

void JorvMainWindow::setFullScreen(bool on)
{
    if (on && !isFullScreen()) {
        logLine(1, QStringLiteral("switching window state to fullscreen for: %1").arg(m_baseTitle));
        // Only the full-screen bit is changed here and below, so a maximised window is maximised
        // again when it leaves full screen.
        setWindowState(windowState() | Qt::WindowFullScreen);
        ui->menubarJorv->hide();
        for (int i = 0; i < ui->tabWidgetJorv->count(); ++i) {
            if (!isOperationTab(i))
                ui->tabWidgetJorv->setTabEnabled(i, false);
        }
    } else if (!on && isFullScreen()) {
        logLine(1, QStringLiteral("switching window state to normal for: %1").arg(m_baseTitle));
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        ui->menubarJorv->show();
        for (int i = 0; i < ui->tabWidgetJorv->count(); ++i)
            ui->tabWidgetJorv->setTabEnabled(i, true);
    }
    // Stores the state the window really has, not the one asked for, so the next start follows it.
    // This also runs when neither branch applied.
    m_fullScreen = isFullScreen();
    writeSetting(QStringLiteral("fullscreen"), m_fullScreen);
}

// Gets only the double clicks that the child widgets leave unhandled; each switches full screen on
// or off.
void JorvMainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    setFullScreen(!isFullScreen());
    QMainWindow::mouseDoubleClickEvent(event);
}

// The timer asks far more often than the text changes, because the short format normally stops at
// minutes. Comparing with m_shownTitle avoids setting an equal title on each tick.
void JorvMainWindow::windowTitleUpdateSlot()
{
    const QString title = m_baseTitle + QStringLiteral("  ")
                          + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    if (title == m_shownTitle)
        return;
    m_shownTitle = title;
    setWindowTitle(title);
    update();
}

void JorvMainWindow::changeEvent(QEvent *event)
{
    // A language change may arrive while the constructor still processes events.
    if (event->type() == QEvent::LanguageChange && ui->centralwidget) {
        // retranslateUi puts the form's own title back, so the list name is appended anew.
        // m_baseTitle must change with it, or windowTitleUpdateSlot would bring the title of the
        // old language back.
        ui->retranslateUi(this);
        m_baseTitle = windowTitle() + QStringLiteral(" <") + m_pluginListName + QLatin1Char('>');
        setWindowTitle(m_baseTitle);
        // The form's text would name a page the browser does not show.
        if (!m_helpAddressText.isEmpty())
            ui->lineEditPluginHelpUrl->setText(m_helpAddressText);
    } else if (event->type() == QEvent::LocaleChange) {
        // A change of the system's locale loads that locale's language, not the one readSettings
        // took from the ini file.
        loadLanguage(QLocale::system().name(), QStringLiteral("*"));
    }
    QMainWindow::changeEvent(event);
}

} // namespace jvl
