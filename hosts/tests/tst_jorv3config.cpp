/*
 * Checks the configuration tool at three levels: its option parser, the program run as a process,
 * and its window with the peer dialog. The settings path is moved to a temporary folder before the
 * other cases run, and each window case uses a product name of its own, so no case sees another's
 * ini file. A window takes its values from that file while it is built, so stored values have to
 * be written beforehand. A handler for a modal dialog is registered before the call that opens the
 * dialog, because that call does not return until the dialog is closed.
 */
#include <QtTest/QtTest>

#include "hostprocess.h"
#include "jorv3config.h"
#include "jorv3configoptions.h"
#include "modaldialogs.h"
#include "peerconfigdialog.h"

#include <jorvcore/settings/jorvsettings.h>
#include <jorvguitest/screenshot.h>

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>


using widgettest::whenModal;

class tst_Jorv3Config : public QObject
{
    Q_OBJECT
private:
    // Holds the ini files. QTemporaryDir removes its folder when the test object is destroyed.
    QTemporaryDir m_config;
    // Home folder handed to the started program, which keeps it apart from the real user's files.
    QTemporaryDir m_home;

    // The product name is the file's base name: "edit" gives edit.ini in m_config.
    QString productIni(const QString &product) const { return m_config.filePath(product + ".ini"); }

private slots:
    // Qt Test runs this slot before the others. The path must be set before the first window is
    // built, or that window would read and write ini files outside the temporary folder.
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_home.isValid());
        jvl::SetConfigurePath(m_config.path());
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("usage");
        QTest::newRow("default") << QStringList{} << "opcserver" << false;
        // With nothing after "-p" there is no value to take, so the default product stays.
        QTest::newRow("-p last") << QStringList{"-p"} << "opcserver" << false;
        QTest::newRow("-p attached") << QStringList{"-pline1"} << "line1" << false;
        QTest::newRow("-p then the product") << QStringList{"-p", "line1"} << "line1" << false;
        // The argument after "-p" is its value even when it looks like an option: the product
        // becomes "-h" and no usage is shown.
        QTest::newRow("-p then -h") << QStringList{"-p", "-h"} << "-h" << false;
        // The unknown "x" is passed over and does not stop the parser from reaching "--help".
        QTest::newRow("--help") << QStringList{"x", "--help"} << "opcserver" << true;
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        const jvl::Jorv3ConfigOptions o = jvl::ParseJorv3ConfigOptions(arguments);
        QTEST(o.product, "product");
        QTEST(o.showUsage, "usage");
    }

    void usageText()
    {
        QByteArray out;
        // The exit code must be 0 and the whole output is compared, so the description has to
        // follow the option lines directly.
        QCOMPARE(hosttest::runToEnd(hosttest::hostProcess("jorv3config", {"-h"}, m_home.path()).get(), &out), 0);
        QCOMPARE(out, QByteArray("jorv3config [options]\n   -p product Default = opcserver\n   -h --help this help menu\n")
                          + jvl::Jorv3ConfigDescriptionText().toLocal8Bit());
    }

    // A product without an ini file gets one with the defaults; the application name is
    // restored after every read and write.
    void freshIni()
    {
        const QString before = jvl::GetConfigureApp();
        Jorv3Config window("fresh");
        QCOMPARE(jvl::GetConfigureApp(), before);
        QCOMPARE(window.windowTitle(), QString("Jorv3 Peer Configuration"));
        QCOMPARE(window.findChild<QLabel *>("labelPeers")->text(), QString("Configuration tool for fresh"));
        // The file is read as plain bytes because the check is about the literal words null and
        // false that the window wrote.
        QFile file(productIni("fresh"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("storagepath=null\n"), text.constData());
        QVERIFY(text.contains("peers=null\n"));
        QVERIFY(text.contains("threaded=false\n"));
    }

    void peersRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("rows");
        // Row 0 is the list's heading. A first entry of exactly "null" means no peer and is
        // dropped, while "NULL" is kept as an ordinary entry because the comparison is
        // case-sensitive.
        QTest::newRow("null alone") << "null" << QStringList{"Peer Connections"};
        QTest::newRow("null first") << "null, 10.0.0.1:4801" << QStringList{"Peer Connections", "10.0.0.1:4801"};
        QTest::newRow("NULL stays") << "NULL, 10.0.0.1:4801"
                                    << QStringList{"Peer Connections", "NULL", "10.0.0.1:4801"};
        QTest::newRow("two peers") << "a:1, b:2" << QStringList{"Peer Connections", "a:1", "b:2"};
    }
    void peersRead()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, rows);
        {
            // The block closes the file, which flushes it before the window reads it.
            QFile file(productIni("read"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // QSettings splits an unquoted ini value at its commas, so "a:1, b:2" is read as a
            // list of two strings.
            file.write("[General]\npeers=" + stored.toUtf8() + "\nthreaded=true\nstoragepath=/data\n");
        }
        Jorv3Config window("read");
        auto *list = window.findChild<QListWidget *>("listWidgetPeers");
        QStringList shown;
        for (int row = 0; row < list->count(); ++row)
            shown << list->item(row)->text();
        QCOMPARE(shown, rows);
        QVERIFY(window.findChild<QCheckBox *>("checkBoxThreaded")->isChecked());
        QCOMPARE(window.findChild<QLineEdit *>("lineEditPath")->text(), QString("/data"));
    }

    // The dialog adds a row only for a valid address and port, then offers port 5051;
    // OK stores the rows; an empty list is stored as "null".
    void editPeers()
    {
        // Without the old file the window starts with the defaults, that is, with no peers.
        QFile::remove(productIni("edit"));
        Jorv3Config window("edit");
        whenModal("PeerConfigDialog", [](QWidget *d) {
            QCOMPARE(d->windowTitle(), QString("Peer Properties"));
            auto *address = d->findChild<QLineEdit *>("lineEditIpAddress");
            auto *port = d->findChild<QLineEdit *>("lineEditPort");
            QCOMPARE(address->text(), QString("127.0.0.1"));
            QCOMPARE(port->text(), QString("4801"));
            auto *add = d->findChild<QPushButton *>("pushButtonAdd");
            add->click();
            QCOMPARE(port->text(), QString("5051"));
            // The field may still return the dots between the empty number groups, so they are
            // removed before the check.
            QVERIFY(address->text().remove('.').isEmpty());
            // an empty address is refused with a warning, the list stays
            bool warned = false;
            // The warning opens inside add->click(), so this nested handler must exist before the
            // click and must close the box for the click to return.
            whenModal("QMessageBox", [&warned](QWidget *box) {
                warned = true;
                static_cast<QDialog *>(box)->accept();
            });
            add->click();
            QVERIFY(warned);
            address->setText("10.1.2.3");
            // Port 0 is refused although the address is valid. The address is not typed again for
            // 4802, so a refusal must leave it in the field. The count of 2 below confirms that
            // neither refused attempt added a row.
            port->setText("0");
            whenModal("QMessageBox", [](QWidget *box) { static_cast<QDialog *>(box)->accept(); });
            add->click();
            port->setText("4802");
            add->click();
            auto *rows = d->findChild<QListWidget *>("listWidgetConnections");
            QCOMPARE(rows->count(), 2);
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        window.SlotPeerChange();
        QCOMPARE(window.peers(), QStringList({"127.0.0.1:4801", "10.1.2.3:4802"}));
        QCOMPARE(QSettings(productIni("edit"), QSettings::IniFormat).value("peers").toStringList(),
                 QStringList({"127.0.0.1:4801", "10.1.2.3:4802"}));

        // cancel changes nothing; deleting every row stores "null"
        whenModal("PeerConfigDialog", [](QWidget *d) {
            // The rows are cleared in the dialog alone; the window's peers change on OK, so both
            // are still there after Cancel.
            d->findChild<QListWidget *>("listWidgetConnections")->clear();
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        window.SlotPeerChange();
        QCOMPARE(window.peers().size(), 2);
        whenModal("PeerConfigDialog", [](QWidget *d) {
            auto *rows = d->findChild<QListWidget *>("listWidgetConnections");
            // Delete works on the whole selection, so one click empties both rows.
            rows->selectAll();
            d->findChild<QPushButton *>("pushButtonDelete")->click();
            QCOMPARE(rows->count(), 0);
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        window.SlotPeerChange();
        QVERIFY(window.peers().isEmpty());
        QFile file(productIni("edit"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("peers=null\n"));

        // The box starts unchecked, as the default is false. One click must bring true into the
        // file without a separate save.
        window.findChild<QCheckBox *>("checkBoxThreaded")->click();
        QCOMPARE(QSettings(productIni("edit"), QSettings::IniFormat).value("threaded").toBool(), true);
    }

    void browseCancelKeepsThePath()
    {
        Jorv3Config window("browse");
        // Setting the text from code does not count as an edit by the user, so writeSettings is
        // called to store the path before the dialog is cancelled.
        window.findChild<QLineEdit *>("lineEditPath")->setText("/srv/jorv");
        window.writeSettings();
        whenModal("QFileDialog", [](QWidget *d) { static_cast<QDialog *>(d)->reject(); });
        window.findChild<QPushButton *>("pushButtonBrowse")->click();
        QCOMPARE(QSettings(productIni("browse"), QSettings::IniFormat).value("storagepath").toString(),
                 QString("/srv/jorv"));
    }

    void screenshot()
    {
        {
            // The block ends the QSettings object, which writes pending values to the file before
            // the window is built.
            QSettings ini(productIni("opcserver"), QSettings::IniFormat);
            ini.setValue("peers", QStringList{"10.1.1.20:4801", "10.1.1.21:4801"});
            ini.setValue("storagepath", "/var/lib/jorv3");
            ini.setValue("threaded", true);
        }
        Jorv3Config window("opcserver");
        window.show();
        // The picture is taken after the window is on screen, since an unexposed window may not
        // have been painted yet.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(guitest::saveScreenshot(&window, "jorv3config"));
    }
};

QTEST_MAIN(tst_Jorv3Config)
#include "tst_jorv3config.moc"
