/*
 * Fills the form from the caller's texts, lets the user edit them, and hands them back only on
 * confirmation. GetInformation wraps the whole course: construct, run modally, then read the
 * fields.
 */
#include "mysqlconfdialog.h"

#include "ui_mysqlconfdialog.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QPushButton>

MySqlConfDialog::MySqlConfDialog(QString &host, QString &port, QString &database, QString &user,
                                 QString &password, QWidget *parent)
    : QDialog(parent), form(new Ui::MySqlConfDialog)
{
    form->setupUi(this);
    // Digits only, up to the highest TCP port (an integer validator would let 65536 and a sign
    // stand as unfinished input).
    static const QRegularExpression portNumber(
        QStringLiteral("(6553[0-5]|655[0-2][0-9]|65[0-4][0-9]{2}|6[0-4][0-9]{3}|[1-5][0-9]{4}|[0-9]{1,4})?"));
    // The whole expression is optional, so the field may be left empty. 65535 matches the first
    // branch, and 0080 the last, which allows leading zeros. The line edit owns the validator.
    form->lineEditPort->setValidator(new QRegularExpressionValidator(portNumber, form->lineEditPort));
    form->lineEditIpAddress->setText(host);
    form->lineEditPort->setText(port);
    form->lineEditDatabase->setText(database);
    form->lineEditUser->setText(user);
    form->lineEditPasswd->setText(password);
    connect(form->buttonBoxConfigDialog, &QDialogButtonBox::accepted, this, &MySqlConfDialog::slot_ok);
}

MySqlConfDialog::~MySqlConfDialog()
{
    // The form object is no QObject child and needs its own delete; the widgets it points to
    // belong to the dialog.
    delete form;
}

void MySqlConfDialog::slot_ok()
{
    // Set before accept(), so Ok() is already true when the dialog's accepted signal goes out.
    ok = true;
    accept();
}

bool MySqlConfDialog::GetInformation(QString &host, QString &port, QString &database, QString &user,
                                     QString &password, QWidget *parent)
{
    MySqlConfDialog dialog(host, port, database, user, password, parent);
    dialog.setWindowTitle(tr("MySQL Properties"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog is now hidden but still exists, so its fields can be read.
    host = dialog.form->lineEditIpAddress->text();
    port = dialog.form->lineEditPort->text();
    database = dialog.form->lineEditDatabase->text();
    user = dialog.form->lineEditUser->text();
    password = dialog.form->lineEditPasswd->text();
    return true;
}
