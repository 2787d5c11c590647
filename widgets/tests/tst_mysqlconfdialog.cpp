// The MySQL connection dialog, offscreen: what it shows, what it hands back on OK and what
// it leaves alone on Cancel.
#include <jorvguitest/screenshot.h>
#include <jorvwidgets/mysqlconfdialog.h>

#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

struct Settings
{
    QString host = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("3306");
    QString database = QStringLiteral("trends");
    QString user = QStringLiteral("logger");
    QString password = QStringLiteral("secret");
};

// Gives null when the dialog has no line edit with that object name. The tests use the result
// without a check, so the names passed here must match the child names exactly.
QLineEdit *field(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLineEdit *>(QLatin1String(name));
}

// Runs `act` on the modal dialog once it is shown.
void whenShown(std::function<void(MySqlConfDialog *)> act)
{
    // A zero timer fires only once an event loop runs, and here that is the loop of the modal
    // dialog. So whenShown() has to come before the GetInformation() call, which does not return
    // until the dialog is answered. The lambda keeps its own copy of `act`, since this function
    // has returned by then.
    QTimer::singleShot(0, [act] {
        auto *dialog = qobject_cast<MySqlConfDialog *>(QApplication::activeModalWidget());
        // A failing QVERIFY returns from this lambda only: the failure is recorded and `act` is
        // skipped, but the test function itself carries on.
        QVERIFY(dialog);
        act(dialog);
    });
}

} // namespace

class tst_MySqlConfDialog : public QObject
{
    Q_OBJECT

private slots:
    void showsTheGivenTextsWithThePasswordMasked();
    void okHandsBackTheEditedTexts();
    void cancelKeepsTheArguments_data();
    void cancelKeepsTheArguments();
    void portTakesFiveDigitsUpTo65535_data();
    void portTakesFiveDigitsUpTo65535();
};

void tst_MySqlConfDialog::showsTheGivenTextsWithThePasswordMasked()
{
    Settings s;
    MySqlConfDialog dialog(s.host, s.port, s.database, s.user, s.password);
    QCOMPARE(dialog.objectName(), QStringLiteral("MySqlConfDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("MySQL Configuration"));
    QCOMPARE(field(&dialog, "lineEditIpAddress")->text(), s.host);
    QCOMPARE(field(&dialog, "lineEditPort")->text(), s.port);
    QCOMPARE(field(&dialog, "lineEditDatabase")->text(), s.database);
    QCOMPARE(field(&dialog, "lineEditUser")->text(), s.user);
    QCOMPARE(field(&dialog, "lineEditPasswd")->text(), s.password);
    QCOMPARE(field(&dialog, "lineEditPasswd")->echoMode(), QLineEdit::Password);
    QCOMPARE(field(&dialog, "lineEditIpAddress")->inputMask(), QStringLiteral("000.000.000.000"));
    // Ok() must be false until the OK button has been used; building the dialog alone does not
    // count as consent.
    QVERIFY(!dialog.Ok());

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(guitest::saveScreenshot(&dialog, QStringLiteral("mysql-connection-dialog")));
}

void tst_MySqlConfDialog::okHandsBackTheEditedTexts()
{
    Settings s;
    bool titled = false;
    whenShown([&titled](MySqlConfDialog *dialog) {
        // The result is stored and checked after the dialog has closed. A failing check in here
        // would leave the lambda before the click on OK, and the modal dialog would stay open. The
        // title also differs from the one a directly built dialog has.
        titled = dialog->windowTitle() == QLatin1String("MySQL Properties");
        field(dialog, "lineEditIpAddress")->setText(QStringLiteral("10.1.2.3"));
        field(dialog, "lineEditPort")->setText(QStringLiteral("13306"));
        field(dialog, "lineEditDatabase")->setText(QStringLiteral("other"));
        field(dialog, "lineEditUser")->setText(QStringLiteral("someone"));
        field(dialog, "lineEditPasswd")->setText(QStringLiteral("changed"));
        // The click ends the modal loop, so it has to follow the edits.
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // The arguments serve as input and output: the dialog starts with the values of `s`, and after
    // OK the same five strings hold the edited texts.
    QVERIFY(MySqlConfDialog::GetInformation(s.host, s.port, s.database, s.user, s.password));
    QVERIFY(titled);
    QCOMPARE(s.host, QStringLiteral("10.1.2.3"));
    QCOMPARE(s.port, QStringLiteral("13306"));
    QCOMPARE(s.database, QStringLiteral("other"));
    QCOMPARE(s.user, QStringLiteral("someone"));
    QCOMPARE(s.password, QStringLiteral("changed"));
}

void tst_MySqlConfDialog::cancelKeepsTheArguments_data()
{
    // Both ways out without OK are covered: false clicks the Cancel button, true closes the
    // window.
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("cancel") << false;
    QTest::newRow("close") << true;
}

void tst_MySqlConfDialog::cancelKeepsTheArguments()
{
    QFETCH(bool, closeWindow);
    Settings s;
    whenShown([closeWindow](MySqlConfDialog *dialog) {
        // The fields are changed first, so that a dialog copying its texts back regardless of the
        // answer would be caught.
        field(dialog, "lineEditUser")->setText(QStringLiteral("someone"));
        field(dialog, "lineEditPasswd")->setText(QStringLiteral("changed"));
        if (closeWindow)
            dialog->close();
        else
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    QVERIFY(!MySqlConfDialog::GetInformation(s.host, s.port, s.database, s.user, s.password));
    // A second, untouched Settings supplies the expected defaults.
    const Settings unchanged;
    QCOMPARE(s.host, unchanged.host);
    QCOMPARE(s.port, unchanged.port);
    QCOMPARE(s.database, unchanged.database);
    QCOMPARE(s.user, unchanged.user);
    QCOMPARE(s.password, unchanged.password);
}

void tst_MySqlConfDialog::portTakesFiveDigitsUpTo65535_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("highest port") << QStringLiteral("65535") << QStringLiteral("65535");
    QTest::newRow("default") << QStringLiteral("3306") << QStringLiteral("3306");
    // The limit works key by key: 6553 is accepted, the last 6 would make 65536 and is refused,
    // and the digits before it stay.
    QTest::newRow("above the highest") << QStringLiteral("65536") << QStringLiteral("6553");
    QTest::newRow("six digits") << QStringLiteral("123456") << QStringLiteral("12345");
    // A refused key does not end the input: after 80 the letter is dropped and the following 8 is
    // still taken, which gives 808.
    QTest::newRow("letters") << QStringLiteral("80a8") << QStringLiteral("808");
    QTest::newRow("signs") << QStringLiteral("-+80") << QStringLiteral("80");
    QTest::newRow("blanks") << QStringLiteral("8 0") << QStringLiteral("80");
}

void tst_MySqlConfDialog::portTakesFiveDigitsUpTo65535()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Settings s;
    MySqlConfDialog dialog(s.host, s.port, s.database, s.user, s.password);
    QLineEdit *port = field(&dialog, "lineEditPort");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    port->setFocus();
    // The dialog opens with 3306 in the field. It is selected and deleted first, otherwise the
    // typed digits would join the old ones.
    port->selectAll();
    QTest::keyClick(port, Qt::Key_Delete);
    // Puts the cursor at the start without selecting anything, so typing begins at the first
    // position.
    port->home(false);
    // Real key events are sent because setText() is not checked by a line edit's validator, while
    // each key press is.
    QTest::keyClicks(port, typed);
    QCOMPARE(port->text(), shown);
}

QTEST_MAIN(tst_MySqlConfDialog)
#include "tst_mysqlconfdialog.moc"
