/*
 * Builds real main windows on a temporary configuration and checks help page choice, links,
 * printing, language switching and the about text. Most tests write the ini file first, then
 * create a window that reads it, and inspect the window's child widgets by object name. The
 * configuration path, the current folder and the help folder are shared by the whole process, so
 * initTestCase sets them up before any window exists and tests that change them tidy up. Modal
 * dialogs are answered by handlers registered before the call that opens them.
 */
#include <QtTest/QtTest>

#include "aboutbox.h"
#include "helppages.h"
#include "jorvmainwindow.h"
#include "widgettestutil.h"

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>

#include <memory>

using jvl::JorvMainWindow;
using widgettest::whenModal;

// The window's help browser, its printing and its language menu.
class tst_HelpBrowser : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_programFolder; // stands for the program's folder: its "translations"

    // The settings object is destroyed on return, which writes the value to the file, so a window
    // created afterwards can read it.
    static void setLanguage(const QString &language)
    {
        QSettings ini(jvl::GetConfigureAppIni(), QSettings::IniFormat);
        ini.setValue("language", language);
    }

    // The list name appears in the window title, as in "Plugin-Verwaltung <Help>", and is also the
    // ini group that holds the list's plug-ins.
    static std::unique_ptr<JorvMainWindow> window(const QString &list = "Help")
    {
        return std::make_unique<JorvMainWindow>(QString(), QStringList(), false, list, false);
    }

    static QTextBrowser *browser(JorvMainWindow &w) { return w.findChild<QTextBrowser *>("textBrowserHtmlDocs"); }

    // Keeps the menu's order, on which extraTranslationFiles relies when it expects the added
    // language last.
    static QList<QAction *> languageActions(JorvMainWindow &w)
    {
        QList<QAction *> actions;
        for (QAction *a : w.findChild<QMenu *>("menu_Language")->actions())
            if (!a->isSeparator())
                actions << a;
        return actions;
    }

    // Null for a language without an action. The callers here trigger the result directly, so they
    // must ask for one that exists.
    static QAction *languageAction(JorvMainWindow &w, const QString &language)
    {
        for (QAction *a : languageActions(w))
            if (a->data().toString() == language)
                return a;
        return nullptr;
    }

    // Empty when no action is checked, which is what pageChoice expects for a language without a
    // translation.
    static QString checkedLanguage(JorvMainWindow &w)
    {
        for (QAction *a : languageActions(w))
            if (a->isChecked())
                return a->data().toString();
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_programFolder.isValid());
        QCoreApplication::setApplicationName("jorv3.1");
        jvl::SetConfigurePath(m_config.path());
        // Makes the temporary folder the current one, so that extraTranslationFiles can supply a
        // "translations" folder there without touching a real installation.
        QDir::setCurrent(m_programFolder.path());
        QVERIFY(!jvl::HelpFolder().isEmpty());
    }

    // Qt Test calls this after every test function and data row, so a language set by one does not
    // carry over to the next.
    void cleanup() { setLanguage("en"); }

    // The help folder is this process's own: owner-only, under a fresh random name.
    void privateHelpFolder()
    {
        const QString folder = jvl::HelpFolder();
        QVERIFY(folder.endsWith("/jorv3/"));
        QVERIFY(folder.startsWith(QDir::tempPath() + "/jorv3-help-"));
        // The trailing slash has to go first: absolutePath() of ".../jorv3-help-X/jorv3/" would be
        // that folder itself, while without the slash it is ".../jorv3-help-X", the folder whose
        // permissions matter.
        const QFileInfo parent(QFileInfo(folder.chopped(1)).absolutePath());
        QCOMPARE(parent.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                         | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        // A second call must return the same folder instead of creating another random one.
        QCOMPARE(jvl::HelpFolder(), folder);
    }

    // The page and the checked action are chosen separately. "de_DE" finds both under "de";
    // "pt_PT" has a translation but no page of its own, so the default page appears under a
    // Portuguese title; "ja_JP" has neither, so nothing is checked and the title stays English.
    void pageChoice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("title");
        QTest::newRow("German, Germany") << "de_DE" << "jorv3_de.html" << "de" << "Plugin-Verwaltung <Help>";
        QTest::newRow("Portuguese, Brazil") << "pt_BR" << "jorv3_pt_BR.html" << "pt_BR" << "Gerenciador de plugins <Help>";
        QTest::newRow("Portuguese, Portugal") << "pt_PT" << "jorv3.html" << "pt_PT" << "Gestor de plugins <Help>";
        QTest::newRow("Swedish") << "sv" << "jorv3.html" << "sv" << "Insticksprogramhanterare <Help>";
        QTest::newRow("no translation") << "ja_JP" << "jorv3.html" << "" << "Jorv3 Plugin Manager <Help>";
    }
    void pageChoice()
    {
        QFETCH(QString, language);
        QFETCH(QString, page);
        QFETCH(QString, checked);
        QFETCH(QString, title);
        setLanguage(language);
        auto w = window();
        QCOMPARE(QFileInfo(browser(*w)->source().toLocalFile()).fileName(), page);
        QCOMPARE(checkedLanguage(*w), checked);
        // Polled with the event loop running, so the title may also be set shortly after the
        // constructor returns.
        QTRY_VERIFY2(w->windowTitle().startsWith(title), qPrintable(w->windowTitle()));
        // the address stays with the page when the form is translated again
        QCOMPARE(w->findChild<QLineEdit *>("lineEditPluginHelpUrl")->text(), " <" + page + ">");

        // the same choice apart from the window
        const QString base = jvl::HelpFolder() + "jorv3";
        // The base carries neither language nor extension: for "de_DE", ".../jorv3" becomes
        // ".../jorv3_de.html".
        QCOMPARE(jvl::ChooseHelpPage(base, language), jvl::HelpFolder() + page);
    }

    void missingPage()
    {
        QString last;
        QVERIFY(jvl::ChooseHelpPage(jvl::HelpFolder() + "nosuchpage", "de_DE", &last).isEmpty());
        // After a failed search the out parameter holds the plain name without a language part,
        // although "de_DE" was asked for.
        QCOMPARE(last, jvl::HelpFolder() + "nosuchpage.html");
    }

    // A plug-in's help link with an anchor opens its page there and shows the help tab;
    // a link to a page that is not there leaves the browser where it was.
    void helpLink()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        // Listening on port 0 lets the system pick a free port. The probe is closed before the
        // window is created, because the plug-in is to listen on that same number.
        const quint16 port = probe.serverPort();
        probe.close();
        {
            // Absolute: this test's working directory is not the program's folder.
            QSettings ini(jvl::GetConfigureAppIni(), QSettings::IniFormat);
            // These keys follow the QSettings array layout: a size, then elements counted from 1.
            // The group "Link" must match the list name passed to window() below, and the block
            // ends before that call so that the file is written by then.
            ini.setValue("Link/plugins/size", 1);
            ini.setValue("Link/plugins/1/name", qEnvironmentVariable("JORV_BUILD_DIR") + "/plugins/jorv3multipeer.so");
            ini.setValue("Link/plugins/1/instance", "Peer");
            ini.setValue("Link/plugins/1/arguments", QStringList{QString("DEST=NULL:%1").arg(port)});
        }
        auto w = window("Link");
        auto *tabs = w->findChild<QTabWidget *>("tabWidgetJorv");
        // Starts on the last tab, so the later check of the index shows that the link itself
        // switched tabs.
        tabs->setCurrentIndex(tabs->count() - 1);

        w->setHelpHyperLink("multipeer/multipeer.html#client");
        // The help tab is third from the end. Counting from the end keeps the check valid when
        // plug-ins add pages in front of it.
        QCOMPARE(tabs->currentIndex(), tabs->count() - 3);
        QCOMPARE(browser(*w)->source().fragment(), QString("client"));
        QCOMPARE(QFileInfo(browser(*w)->source().toLocalFile()).fileName(), QString("multipeer.html"));
        QCOMPARE(w->findChild<QLineEdit *>("lineEditPluginHelpUrl")->text(), QString(" <multipeer/multipeer.html#client>"));

        const QUrl before = browser(*w)->source();
        bool warned = false;
        // Registered before the call, because the modal box holds up setHelpHyperLink until it is
        // accepted. The flag proves that the box really appeared; without it a silent failure
        // would pass.
        whenModal("QMessageBox", [&warned](QWidget *box) {
            warned = true;
            static_cast<QDialog *>(box)->accept();
        });
        w->setHelpHyperLink("nosuch/nosuch.html");
        QVERIFY(warned);
        QCOMPARE(browser(*w)->source(), before);

        // a link followed in the browser to a page of a plug-in that was never loaded
        w->anchorClickedSlot(QUrl::fromLocalFile(jvl::HelpFolder() + "cdcontrol/cdcontrol.html"));
        // Unlike the missing link above, a page missing after a click in the browser is reported
        // in the browser's own text.
        QVERIFY(browser(*w)->toPlainText().contains("Jorv3 html help URL doesn't exist"));
        QVERIFY(w->close());
    }

    // The printout holds the page and every page of its folder it links to, each once, in
    // name order, in the PDF file chosen in the print dialog; the status bar names it.
    void printToPdf()
    {
        auto w = window();
        w->actionJorvHelp();
        QTemporaryDir chosen;
        const QString pdf = chosen.filePath("help page.pdf");
        whenModal("QPrintDialog", [pdf](QWidget *d) {
            // No printer here: the dialog offers only a file to print to.
            if (auto *name = d->findChild<QLineEdit *>("filename"))
                name->setText(pdf);
            static_cast<QDialog *>(d)->accept();
        });
        w->actionPrintHelp();
        QVERIFY(QFileInfo(pdf).size() > 0);
        // Nothing may be left under the page's own name in the help folder, which later tests
        // share.
        QVERIFY(!QFileInfo::exists(jvl::HelpFolder() + "jorv3.pdf"));
        QCOMPARE(w->statusBar()->currentMessage(), "Help page printed to " + pdf);
        // the browser shows the page alone again
        QVERIFY(!browser(*w)->toPlainText().contains("A plug-in is a shared library"));

        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY2(text.waitForFinished(30000), "pdftotext (poppler-utils) is installed by scripts/install-deps.sh");
        const QString all = QString::fromUtf8(text.readAllStandardOutput());
        const QStringList marks = {"Jorv3 plug-in manager", "A new translation",
                                   "The OPC-DA server plug-in runs inside", "A plug-in is a shared library"};
        // Starting at -1 allows the first mark at position 0. A missing mark also gives -1, which
        // is never greater than the last position, so one comparison covers both absence and wrong
        // order.
        int at = -1;
        for (const QString &mark : marks) {
            const int next = all.indexOf(mark);
            QVERIFY2(next > at, qPrintable(mark + " in:\n" + all));
            // A page linked from several others must still be printed once.
            QCOMPARE(all.count(mark), 1);
            at = next;
        }
    }

    void printCancelled()
    {
        auto w = window();
        w->actionJorvHelp();
        whenModal("QPrintDialog", [](QWidget *d) { static_cast<QDialog *>(d)->reject(); });
        w->actionPrintHelp();
        // The help folder serves the whole process, so this also requires that printToPdf left no
        // PDF behind.
        QVERIFY(QDir(jvl::HelpFolder()).entryList({"*.pdf"}).isEmpty());
        QVERIFY(w->statusBar()->currentMessage().isEmpty());
    }

    // A file that cannot be written is said in a warning, not in the status bar.
    void printToUnwritableFile()
    {
        auto w = window();
        w->actionJorvHelp();
        QTemporaryDir chosen;
        // The parent folder does not exist, so opening the file fails whatever rights the user
        // running the test has.
        const QString pdf = chosen.filePath("no such folder/help.pdf");
        QString warning;
        whenModal("QMessageBox", [&warning](QWidget *d) {
            warning = static_cast<QMessageBox *>(d)->text();
            static_cast<QDialog *>(d)->accept();
        });
        QVERIFY(!w->printHelpToFile(pdf));
        QCOMPARE(warning, "Cannot print to " + pdf);
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(w->statusBar()->currentMessage().isEmpty());
    }

    void sameFolderLinks()
    {
        QBuffer page;
        // One link of each kind: a neighbour page twice, a bare anchor, a page with an anchor, a
        // subfolder, an empty target and a web address.
        page.setData("<html><body><a href=\"b.html\">b</a><a href=\"#x\">x</a><a href=\"a.html#y\">a</a>"
                     "<a href=\"sub/c.html\">c</a><a href=\"\">e</a><a href=\"b.html\">b</a>"
                     "<a href=\"https://example.org/\">w</a></body></html>");
        page.open(QIODevice::ReadOnly);
        QStringList lines;
        const QStringList links = jvl::SameFolderLinks(page, [&](int level, const QString &t) {
            if (level <= 2)
                lines << t;
        });
        // Only neighbours in the same folder remain, sorted and without duplicates: "a.html#y"
        // loses its anchor, and the two links to "b.html" become one.
        QCOMPARE(links, QStringList({"a.html", "b.html"}));
        // The log callback receives the link as written, with its anchor.
        QVERIFY(lines.contains(" --> href: a.html#y"));
    }

    // An extra file in the program's "translations" folder adds no second action for a
    // language the resources have, but replaces their texts; a new language gets its action.
    void extraTranslationFiles()
    {
        QDir program(m_programFolder.path());
        QVERIFY(program.mkpath("translations"));
        for (const char *file : {"jorv3_sv.qm", "jorv3_nl.qm"}) {
            // QFile::copy does not overwrite, so a leftover copy would make it fail.
            QFile::remove(program.filePath(QString("translations/") + file));
            QVERIFY(QFile::copy(QString(JORV_EXTRA_TRANSLATIONS "/") + file, program.filePath(QString("translations/") + file)));
        }
        setLanguage("en");
        auto w = window();
        QStringList languages;
        for (QAction *a : languageActions(*w))
            languages << a->data().toString();
        QCOMPARE(languages.count("sv"), 1);
        QCOMPARE(languages.size(), 16);
        QCOMPARE(languages.last(), QString("nl"));
        // The 15 languages from the resources take positions 0 to 14, the separator is at 15 and
        // "nl" follows it, which makes 16 languages once separators are skipped.
        QVERIFY(w->findChild<QMenu *>("menu_Language")->actions().at(15)->isSeparator());

        languageAction(*w, "sv")->trigger();
        // The resources' Swedish title is "Insticksprogramhanterare", as in pageChoice, so this
        // different word shows that the extra file's text won.
        QTRY_VERIFY2(w->windowTitle().startsWith("Tilläggshanterare <Help>"), qPrintable(w->windowTitle()));
        // A new settings object reads the stored value, showing that the choice was saved and not
        // just applied to the window.
        QCOMPARE(QSettings(jvl::GetConfigureAppIni(), QSettings::IniFormat).value("language").toString(), QString("sv"));
        QCOMPARE(QLocale().name(), QString("sv_SE"));

        languageAction(*w, "de")->trigger();
        QTRY_VERIFY(w->windowTitle().startsWith("Plugin-Verwaltung <Help>"));
        QCOMPARE(QFileInfo(browser(*w)->source().toLocalFile()).fileName(), QString("jorv3_de.html"));

        // the current language again reloads the main page
        browser(*w)->setSource(QUrl::fromLocalFile(jvl::HelpFolder() + "LanguageHowTo.html"));
        languageAction(*w, "de")->trigger();
        QCOMPARE(QFileInfo(browser(*w)->source().toLocalFile()).fileName(), QString("jorv3_de.html"));
        // The window is destroyed before its translation files are removed. With the files gone, a
        // window created later sees the resources' languages again.
        w.reset();
        QFile::remove(program.filePath("translations/jorv3_sv.qm"));
        QFile::remove(program.filePath("translations/jorv3_nl.qm"));
    }

    void aboutText()
    {
        const QDateTime start(QDate(2024, 3, 1), QTime(7, 5));
        // 3725 seconds are 1 h 2 min 5 s, so the second time is 08:07:05. The closing "07:05"
        // checked below is therefore the start time.
        const QString text = jvl::AboutText(start, start.addSecs(3725));
        QVERIFY(text.startsWith("The Jorv3 platform provides a reliable high\n"));
        QVERIFY(text.contains("SVN jorv3, Build 4068 of Mon, 15 Oct 2018\n"));
        QVERIFY(text.contains("jorv3core-3.4.0 + jorv3lib-3.1.2 +\n"));
        QVERIFY(text.endsWith(" 07:05"));
        // A remaining '%' would mean a placeholder that was not filled in.
        QVERIFY(!text.contains('%'));
    }
};

QTEST_MAIN(tst_HelpBrowser)
#include "tst_helpbrowser.moc"
