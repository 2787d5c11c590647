// The help browser and the language switch of the plug-in manager window.
#include "jorvmainwindow.h"

#include "aboutbox.h"
#include "helppages.h"
#include "ui_jorvmainwindow.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QSettings>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextCursor>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStatusBar>

#include <jorvcore/settings/jorvsettings.h>

namespace jvl {

namespace {

// flagIcon puts a language name in place of %1, so "de" gives
// ":/translations/flags/de-flag-64.png", a path in the Qt resources.
const char kFlagPattern[] = ":/translations/flags/%1-flag-64.png";

// A wait cursor for the time a page loads.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. Tying the
    // pair to a scope keeps the stack even when a function returns early.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// The file names are appended straight to the target folder, so a non-empty target has to bring
// its own trailing slash: "abc/" and "a.html" give "abc/a.html", while "abc" would give
// "abca.html" one folder higher.
void JorvMainWindow::copyHelpFiles(const QString &source, const QString &target, bool plugin)
{
    const QString folder = HelpFolder();
    // Without a help folder the target alone would be taken as a path, and the files would land
    // somewhere else.
    if (folder.isEmpty())
        return;
    const QString targetFolder = folder + target;
    QDir().mkpath(targetFolder);
    // Tests the outcome instead of the result of mkpath, which also covers a plain file standing
    // at that path.
    if (!QFileInfo(targetFolder).isDir())
        return;
    logLine(1, (plugin ? QStringLiteral("tmp path for help files of this plugin: %1")
                       : QStringLiteral("tmp path for help files: %1"))
                   .arg(targetFolder));
    const QDir sourceDir(source);
    if (!sourceDir.exists())
        return;
    logLine(4, (plugin ? QStringLiteral("local resources path of this plugin: %1")
                       : QStringLiteral("internal Qt local resources path: %1/"))
                   .arg(sourceDir.absolutePath()));
    // Takes the files of the source folder itself; subfolders are not descended into.
    for (const QFileInfo &file : sourceDir.entryInfoList(QDir::Files)) {
        const QString copy = targetFolder + file.fileName();
        // QFile::copy refuses to overwrite, so an earlier copy has to go first. exists() follows
        // links and is false for a dangling one, which is why links are tested separately. Write
        // permission is added before the removal because some platforms do not delete read-only
        // files.
        if (QFileInfo(copy).exists() || QFileInfo(copy).isSymLink()) {
            QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner);
            QFile::remove(copy);
        }
        // A file that cannot be copied is skipped without a log line, and the remaining files are
        // still tried.
        if (!QFile::copy(file.filePath(), copy))
            continue;
        // QFile::copy takes over the permissions of the source, and files in the Qt resources are
        // read-only. The owner gets write access here so that a later run can replace the copy.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther);
        logLine(2, (plugin ? QStringLiteral("copied help file to plugin's tmp: %1")
                           : QStringLiteral("copied help file to tmp: %1"))
                       .arg(file.fileName()));
    }
}

// Hands ChooseHelpPage a path without language or extension, together with the current language.
// An empty result means no page was found; the path left in last is then the one named in the log
// and the warning, and the browser keeps its page.
void JorvMainWindow::actionJorvHelp()
{
    QString last;
    const QString page = ChooseHelpPage(HelpFolder() + QStringLiteral("jorv3"), m_currentLanguage, &last);
    if (page.isEmpty()) {
        logLine(1, QStringLiteral("FAILED to load help URL: %1").arg(QUrl::fromLocalFile(last).toString()));
        QMessageBox::warning(this, tr("Application"),
                             tr("Cannot read help file %1").arg(QFileInfo(last).absoluteFilePath()));
        return;
    }
    logLine(2, QStringLiteral("opening local help file: %1").arg(QFileInfo(page).absoluteFilePath()));
    WaitCursor wait;
    ui->textBrowserHtmlDocs->setSource(QUrl::fromLocalFile(page));
    // The start page begins a new history, so Back cannot lead to pages shown before it, such as
    // those of the former language after loadLanguage.
    ui->textBrowserHtmlDocs->clearHistory();
}

// Splits the link into page and fragment, so that ChooseHelpPage can pick the page for the current
// language, and joins them again afterwards. "abc/page.html#part" is looked up as "abc/page" below
// the help folder, and "part" is set on the URL of the page found.
void JorvMainWindow::setHelpHyperLink(QString helpHtml)
{
    const QString link = HelpFolder() + helpHtml;
    const int hash = link.indexOf(QLatin1Char('#'));
    QString base = hash < 0 ? link : link.left(hash);
    // The 5 is the length of ".html". A link given without the extension passes through unchanged.
    if (base.endsWith(QLatin1String(".html")))
        base.chop(5);
    QString last;
    const QString page = ChooseHelpPage(base, m_currentLanguage, &last);
    if (page.isEmpty()) {
        logLine(1, QStringLiteral("FAILED to load help URL: %1").arg(QUrl::fromLocalFile(last).toString()));
        QMessageBox::warning(this, tr("Application"),
                             tr("Cannot read jorv help file %1").arg(QFileInfo(last).absoluteFilePath()));
        return;
    }
    QUrl url = QUrl::fromLocalFile(page);
    // The fragment is set on the finished URL because fromLocalFile would treat a '#' as part of
    // the file name.
    if (hash >= 0)
        url.setFragment(link.mid(hash + 1));
    logLine(3, QStringLiteral("loading help URL: %1").arg(url.toString()));
    ui->textBrowserHtmlDocs->setSource(url);
    // Docked pages shift the help page to the right, so its index is counted from the end: with
    // two docked pages count() is 5 and the help page is at index 2.
    ui->tabWidgetJorv->setCurrentIndex(ui->tabWidgetJorv->count() - 3);
}

void JorvMainWindow::sourceChangedSlot(QUrl link)
{
    const QString text = link.toString();
    const QString folderUrl = QUrl::fromLocalFile(HelpFolder()).toString();
    QString shown;
    if (!HelpFolder().isEmpty() && text.startsWith(folderUrl))
        shown = text.mid(folderUrl.size());
    else if (text.contains(QLatin1String("/jorv3/")))
        shown = text.mid(text.indexOf(QLatin1String("/jorv3/")) + 7);
    else
        shown = text;
    m_helpAddressText = QStringLiteral(" <") + shown + QLatin1Char('>');
    ui->lineEditPluginHelpUrl->setText(m_helpAddressText);

    QTextBrowser *browser = ui->textBrowserHtmlDocs;
    // An empty document is taken as a page that failed to load, so a page that exists but has no
    // content gets the same notice.
    if (browser->document()->isEmpty()) {
        logLine(1, QStringLiteral("html help URL doesn't exist: %1").arg(text));
        QFont font = browser->font();
        font.setPointSize(16);
        font.setUnderline(false);
        browser->setFont(font);
        browser->setTextColor(Qt::red);
        browser->setPlainText(tr("\n\n\tJorv3 html help URL doesn't exist, e.g. plugin wasn't loaded before:\n\n\t") + text);
        browser->setTextInteractionFlags(Qt::NoTextInteraction);
    } else {
        // Takes back the NoTextInteraction left by a failed page; otherwise the links of the next
        // good page would not react.
        browser->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                         | Qt::LinksAccessibleByKeyboard);
    }
}

void JorvMainWindow::anchorClickedSlot(QUrl link)
{
    logLine(1, QStringLiteral("html help anchor clicked: %1").arg(link.toString()));
    ui->textBrowserHtmlDocs->setSource(QUrl(link.toString()));
}

void JorvMainWindow::backwardAvailableSlot(bool available)
{
    logLine(2, QStringLiteral("html help backward navigation available: ") + (available ? "true" : "false"));
    ui->pushButtonPluginHelpBackward->setEnabled(available);
}

void JorvMainWindow::forwardAvailableSlot(bool available)
{
    logLine(2, QStringLiteral("html help forward navigation available: ") + (available ? "true" : "false"));
    ui->pushButtonPluginHelpForward->setEnabled(available);
}

void JorvMainWindow::actionPrintHelp()
{
    QPrinter printer;
    // The print dialog offers "<name>.pdf" as the file to print to.
    printer.setDocName(QFileInfo(ui->textBrowserHtmlDocs->source().toLocalFile()).fileName());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The result can be dropped because printHelpPage tells the user about success and failure
    // itself.
    printHelpPage(printer);
}

bool JorvMainWindow::printHelpToFile(const QString &path)
{
    QPrinter printer;
    printer.setDocName(QFileInfo(ui->textBrowserHtmlDocs->source().toLocalFile()).fileName());
    // The format is set explicitly because QPrinter derives PDF from the file name only when that
    // ends in ".pdf".
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return printHelpPage(printer);
}

// Appends the linked pages to the document in the browser, prints the whole and reloads the page
// to drop the additions. The caller sets up the printer beforehand; an output file name, if there
// is one, decides how the result is checked and reported.
bool JorvMainWindow::printHelpPage(QPrinter &printer)
{
    const QString outputFile = printer.outputFileName();
    if (outputFile.isEmpty() && printer.printerName().isEmpty()) {
        logLine(0, QStringLiteral("help page not printed: neither a printer nor a file was chosen"));
        QMessageBox::warning(this, tr("Print Help Page"), tr("Choose a printer or a file to print to."));
        return false;
    }
    WaitCursor wait;
    const QString file = ui->textBrowserHtmlDocs->source().toLocalFile();
    QString documentName = file;
    documentName.remove(HelpFolder());
    logLine(1, QStringLiteral("printing local help file: %1").arg(documentName));
    logLine(1, QStringLiteral("parsing local help file: %1, size: %2").arg(file).arg(QFileInfo(file).size()));
    logLine(1, QStringLiteral("output format: %1, output file name: %2, printer name: %3")
                   .arg(int(printer.outputFormat()))
                   .arg(outputFile, printer.printerName()));

    QStringList links;
    QFile page(file);
    // Failing to open the page costs only the linked pages: links stays empty and the document in
    // view is still printed.
    if (page.open(QIODevice::ReadOnly)) {
        links = SameFolderLinks(page, [this](int level, const QString &text) { logLine(level, text); });
    } else {
        logLine(1, QStringLiteral("error occurred while opening xml document.."));
    }
    const QString folder = QFileInfo(file).absolutePath();
    logLine(1, QStringLiteral("html file path: %1/ hrefList size: %2").arg(folder).arg(links.size()));

    // The linked pages load in a browser that is not shown, so the visible one keeps its source
    // and history while their content is collected.
    QTextBrowser hidden;
    QTextCursor end(ui->textBrowserHtmlDocs->document());
    // Only the page in view is searched for links; the pages appended here are not searched in
    // turn. The cursor goes to the end and opens a new block each time, so every page starts in
    // its own paragraph after the one before.
    for (const QString &link : qAsConst(links)) {
        hidden.setSource(QUrl::fromLocalFile(folder + QLatin1Char('/') + link));
        end.movePosition(QTextCursor::End);
        end.insertBlock();
        end.insertHtml(hidden.toHtml());
    }
    ui->textBrowserHtmlDocs->print(&printer);
    // Has to follow the printing: it restores the visible document, which until now still holds
    // the appended pages.
    ui->textBrowserHtmlDocs->reload();

    const QString where = outputFile.isEmpty() ? printer.printerName() : outputFile;
    // print() returns nothing, so the outcome is judged afterwards from the printer's state and,
    // for file output, from the file being there.
    if (printer.printerState() == QPrinter::Error || (!outputFile.isEmpty() && !QFileInfo(outputFile).isFile())) {
        logLine(0, QStringLiteral("help page NOT printed: cannot print to %1").arg(where));
        QMessageBox::warning(this, tr("Print Help Page"), tr("Cannot print to %1").arg(where));
        return false;
    }
    if (outputFile.isEmpty()) {
        logLine(1, QStringLiteral("help page sent to printer %1").arg(where));
        statusBar()->showMessage(tr("Help page sent to printer %1").arg(where));
        return true;
    }
    logLine(1, QStringLiteral("help page printed to file %1").arg(outputFile));
    statusBar()->showMessage(tr("Help page printed to %1").arg(outputFile));
    return true;
}

void JorvMainWindow::actionLanguageHowTo()
{
    openLocalHelpPage(QStringLiteral("LanguageHowTo.html"));
}

void JorvMainWindow::actionOpcDaServerHowTo()
{
    openLocalHelpPage(QStringLiteral("OpcDaServerHowTo.html"));
}

// A how-to page of the help folder, shown in the help browser.
void JorvMainWindow::openLocalHelpPage(const QString &fileName)
{
    // The page is taken by its exact name, with no choice by language. Testing it first leaves the
    // browser on its current page when the file cannot be read.
    const QString file = HelpFolder() + fileName;
    if (!QFileInfo(file).isReadable()) {
        QMessageBox::warning(this, tr("Application"), tr("Cannot read file %1").arg(file));
        return;
    }
    logLine(1, QStringLiteral("opening local help file: %1").arg(file));
    WaitCursor wait;
    ui->textBrowserHtmlDocs->setSource(QUrl::fromLocalFile(file));
}

void JorvMainWindow::actionAboutJorv()
{
    ShowAboutBox(this, tr("About Jorv3 - Cross Direction Control Platform"), windowIcon(),
                 QPixmap(QStringLiteral(":/jorv3/jorv3/jorv3_about.jpg")), m_startTime);
}

QIcon JorvMainWindow::flagIcon(const QString &pathPattern, const QString &language) const
{
    // Goes from the exact name to the language alone and then to the full locale name: "de_AT"
    // tries "de_AT" and then "de", while "de" ends with "de_DE".
    for (const QString &name : {language, language.left(2), QLocale(language).name()}) {
        const QIcon icon(pathPattern.arg(name));
        // A QIcon made from a missing file is not null, so the test asks for sizes and for a
        // picture that can really be drawn.
        if (!icon.availableSizes().isEmpty() && !icon.pixmap(16, 16).isNull())
            return icon;
    }
    // When no flag was found, this icon has no picture and the menu entry shows its text alone.
    return QIcon(pathPattern.arg(QLocale(language).name()));
}

void JorvMainWindow::createLanguageMenu()
{
    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    QStringList languages;
    bool first = true;
    for (const QString &base : qAsConst(m_translationBases)) {
        const QDir folder(base + m_translationFolder);
        QStringList files = folder.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        logLine(2, QStringLiteral("available translations files in language dir: %1 ").arg(folder.absolutePath())
                       + files.join(QLatin1Char(' ')));
        // The separator divides the languages of one search base from those of the next; the first
        // base gets none above it.
        if (!first && !files.isEmpty())
            ui->menu_Language->addSeparator();
        first = false;
        for (const QString &file : qAsConst(files)) {
            QString language = QFileInfo(file).completeBaseName();
            // The language is what follows the first underscore: "abc_de_AT.qm" gives "de_AT". A
            // component name must therefore not contain an underscore itself. A name without one
            // is taken whole, since indexOf then gives -1.
            language = language.mid(language.indexOf(QLatin1Char('_')) + 1);
            // Several components can have a file for the same language, but the menu shows it
            // once.
            if (languages.contains(language))
                continue;
            languages << language;
            auto *action = new QAction(flagIcon(QLatin1String(kFlagPattern), language),
                                       QLocale(language).nativeLanguageName(), this);
            action->setCheckable(true);
            action->setData(language);
            ui->menu_Language->addAction(action);
            m_languageGroup->addAction(action);
            // With "de_AT" set, a "de" entry matches by its start and a "de_AT" entry by equality.
            // If both exist, the exclusive group keeps the later match checked.
            if ((language.size() == 2 && m_language.startsWith(language))
                || (language.size() == 5 && m_language == language))
                action->setChecked(true);
        }
    }
    // The "*" makes loadLanguage do its full work even if the language equals m_currentLanguage.
    loadLanguage(m_language, QStringLiteral("*"));
    connect(m_languageGroup, &QActionGroup::triggered, this, &JorvMainWindow::slotLanguageChanged);
}

// The translator is taken out before loading, so after a failed load it stays uninstalled and its
// texts fall back to the other translators or the source strings. Removing one that was not
// installed does no harm.
bool JorvMainWindow::switchTranslator(QTranslator &translator, const QString &file)
{
    QCoreApplication::removeTranslator(&translator);
    if (!translator.load(file))
        return false;
    QCoreApplication::installTranslator(&translator);
    return true;
}

void JorvMainWindow::loadLanguage(const QString &language, const QString &filePrefix)
{
    // Only "*" reloads the language already in force; with a single component's prefix the call
    // then does nothing.
    if (language == m_currentLanguage && filePrefix != QLatin1String("*"))
        return;
    m_currentLanguage = language;
    QLocale::setDefault(QLocale(language));
    loadTranslations(language, filePrefix);
    if (filePrefix == QLatin1String("*")) {
        switchTranslator(m_qtTranslator, QStringLiteral("qt_") + language);
        ui->menu_Language->setIcon(flagIcon(QLatin1String(kFlagPattern), language));
        logLine(1, QStringLiteral("current language switched to: %1").arg(QLocale(language).nativeLanguageName()));
    }
    // Shows the start page again in the new language, which works because m_currentLanguage was
    // set above.
    actionJorvHelp();
}

void JorvMainWindow::loadTranslations(const QString &language, const QString &filePrefix)
{
    for (const QString &base : qAsConst(m_translationBases)) {
        const QString folder = base + m_translationFolder;
        logLine(1, QStringLiteral("parsing language directory: %1").arg(folder));
        const QDir dir(folder);
        QStringList files = dir.entryList({filePrefix + QLatin1Char('_') + language + QStringLiteral(".qm")}, QDir::Files);
        // A regional language falls back to its two letters when the folder has no regional match:
        // for "de_AT", "abc_de_AT.qm" is looked for first and then "abc_de.qm".
        if (files.isEmpty() && language.size() == 5)
            files = dir.entryList({filePrefix + QLatin1Char('_') + language.left(2) + QStringLiteral(".qm")}, QDir::Files);
        for (const QString &file : qAsConst(files)) {
            logLine(2, QStringLiteral("found matching language file: %1").arg(file));
            const QString component = file.left(file.indexOf(QLatin1Char('_')));
            // The reference points into the map, so a translator created here is stored under its
            // component and reused at the next switch. If both bases hold a file for a component,
            // the later base replaces the content loaded from the earlier one.
            QTranslator *&translator = m_translators[component];
            if (!translator)
                translator = new QTranslator(this);
            switchTranslator(*translator, folder + QLatin1Char('/') + file);
        }
    }
}

void JorvMainWindow::slotLanguageChanged(QAction *action)
{
    if (!action)
        return;
    logLine(1, QStringLiteral("switching language to: %1").arg(action->data().toString()));
    // m_language is the user's choice, which is also written to the settings; m_currentLanguage is
    // the language actually loaded and is set by loadLanguage.
    m_language = action->data().toString();
    writeSetting(QStringLiteral("language"), m_language);
    loadLanguage(m_language, QStringLiteral("*"));
}

} // namespace jvl
