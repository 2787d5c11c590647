#ifndef JORV_JORVMAINWINDOW_H
#define JORV_JORVMAINWINDOW_H

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QTranslator>
#include <QtCore/QUrl>
#include <QtWidgets/QMainWindow>

#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QActionGroup;
class QListWidgetItem;
class QPrinter;
class QTabWidget;
QT_END_NAMESPACE

namespace Ui {
class MainJorvWindow;
}
namespace jvl {

class PluginListPanel;

// The host's main window in window mode: the plug-in manager with its log view, help
// browser and language menu. The constructor does the start-up work of a GUI host (GUI
// type, alarm and message histories, settings, peer plug-ins, the plug-in list); closing
// the window unloads every plug-in, newest first.
//
// Docking contract for GUI plug-ins: the form holds a QTabWidget named "tabWidgetJorv"
// among the window's descendants (find it with findChild<QTabWidget *>("tabWidgetJorv")
// on the window, which is the cloud's parent object). Its last three pages are the
// window's own, "html docs", "logging" and "plugins", and always stay last: a plug-in
// inserts its page at count() - 3 in the host's thread (MainThreadLoad or a queued call)
// and removes it again when it unloads. A plug-in class that inherits "jvl::GenericGui"
// gets its signal_setHelpHyperLink(QString) connected to setHelpHyperLink. Pages whose
// title holds "operation" (any case) stay usable in full-screen mode; every other page is
// disabled there.
//
// GUI thread only. Log lines of any thread reach the log view through appendLogMessage.
class JorvMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum ItemType { PluginItem = 100001, PeerItem = 100002 };

    JorvMainWindow(const QString &peerPluginFile, QStringList peerDestinations, bool initialSetup,
                   QString pluginListName, bool master, QWidget *parent = nullptr);
    ~JorvMainWindow() override;

    // Switches the locked operator view on or off and stores the state ("fullscreen").
    void setFullScreen(bool on);
    // The "fullscreen" setting as read from the host's ini file or last set.
    bool fullScreenSetting() const { return m_fullScreen; }
    QString pluginListName() const { return m_pluginListName; }
    // Writes the page shown in the help browser, followed by the pages of its folder it
    // links to, as a PDF file at path (what "Print Help Page" does for a file chosen in its
    // dialog) and says where in the status bar. False, with a warning, when the file could
    // not be written.
    bool printHelpToFile(const QString &path);

signals:
    void appendLogMessage(QString logMsg);

public slots:
    void slotLanguageChanged(QAction *action);
    void loadPlugin();
    void unloadPlugin();
    void savePluginList();
    void actionJorvHelp();
    void actionPrintHelp();
    void actionLanguageHowTo();
    void actionOpcDaServerHowTo();
    void actionAboutJorv();
    void actionProperties();
    void actionQuit();
    void loggingEntriesMaxChanged(int value);
    void verboseLevelChanged(int value);
    void anchorClickedSlot(QUrl link);
    void sourceChangedSlot(QUrl link);
    void setHelpHyperLink(QString helpHtml);
    void backwardAvailableSlot(bool available);
    void forwardAvailableSlot(bool available);
    void on_listWidgetPlugins_itemPressed(QListWidgetItem *item);
    void on_toolButtonUnloadPlugin_clicked();
    void windowTitleUpdateSlot();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool loadPluginFile(const QString &file, QString instanceId, QStringList arguments, int itemType);
    void readSettings();
    void writeSetting(const QString &key, const QVariant &value);
    // A host line ("jorv3:" and the text), written when the verbose level reaches level.
    void logLine(int level, const QString &text) const;
    bool isOperationTab(int index) const;
    // Shows the pages the list's plug-ins docked in the order the list is written (it loads
    // in key order), so that a list written form by form reads that way.
    void arrangePagesAsListed(const QHash<QString, QWidgetList> &docked);
    // Grows the window so that the scroll areas of the page in view show their whole
    // contents, as far as the screen allows: an operator's form opens without scrolling.
    void fitPageInView();

    void copyHelpFiles(const QString &source, const QString &target, bool plugin);
    // Prints the help page as printHelpToFile does, on the printer or into the file the
    // printer is set up for.
    bool printHelpPage(QPrinter &printer);
    void openLocalHelpPage(const QString &fileName);
    void createLanguageMenu();
    void loadLanguage(const QString &language, const QString &filePrefix);
    // Installs the translation files filePrefix_language.qm (or the two-letter language)
    // of both search bases, one translator per component.
    void loadTranslations(const QString &language, const QString &filePrefix);
    bool switchTranslator(QTranslator &translator, const QString &file);
    QIcon flagIcon(const QString &pathPattern, const QString &language) const;

    std::unique_ptr<Ui::MainJorvWindow> ui;
    QString m_pluginFolder;
    QString m_pluginListName;
    QWidgetList m_lastDocked;  // the pages the last loadPluginFile docked
    QString m_baseTitle;
    QString m_shownTitle;
    QTimer m_titleTimer;
    QString m_helpAddressText;
    QDateTime m_startTime;
    int m_loggingEntriesMax = 100000;
    bool m_fullScreen = false;
    QString m_language;
    int m_verboseLevel = 1;
    QActionGroup *m_languageGroup = nullptr;
    QString m_translationFolder = QStringLiteral("/translations");
    QStringList m_translationBases = {QStringLiteral(":"), QStringLiteral(".")};
    QString m_currentLanguage;
    QTranslator m_qtTranslator;
    QMap<QString, QTranslator *> m_translators;
    std::unique_ptr<PluginListPanel> m_plugins;
};

} // namespace jvl

#endif // JORV_JORVMAINWINDOW_H
