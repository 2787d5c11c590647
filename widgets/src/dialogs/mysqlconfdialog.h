#ifndef JORV_MYSQLCONFDIALOG_H
#define JORV_MYSQLCONFDIALOG_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <QtWidgets/QDialog>

namespace Ui {
class MySqlConfDialog;
}

// Asks for the five settings of a MySQL connection: host address, service port, database,
// user and password (shown masked). GUI thread only.
class JORV3WIDGETS_EXPORT MySqlConfDialog : public QDialog
{
    Q_OBJECT

public:
    // Shows the five texts in the five fields.
    MySqlConfDialog(QString &host, QString &port, QString &database, QString &user, QString &password,
                    QWidget *parent = nullptr);
    ~MySqlConfDialog() override;

    // True once the user confirmed with OK.
    bool Ok() const { return ok; }

    // Runs the dialog modally. On OK copies the fields back into the five texts and returns
    // true; otherwise leaves them as they were and returns false.
    static bool GetInformation(QString &host, QString &port, QString &database, QString &user,
                               QString &password, QWidget *parent = nullptr);

public slots:
    void slot_ok();

private:
    Ui::MySqlConfDialog *form;
    bool ok = false;
};

#endif // JORV_MYSQLCONFDIALOG_H
