#ifndef JORV_PEERCONFIGDIALOG_H
#define JORV_PEERCONFIGDIALOG_H

#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

namespace Ui {
class PeerConfigDialog;
}

// The editor of a product's peer connections: an address and a port field, "&Add" and
// "&Delete", and the list of connections, each "address:port". A row is added only for a
// valid address and port.
class PeerConfigDialog : public QDialog
{
    Q_OBJECT
public:
    PeerConfigDialog(QString address, QString port, QStringList connections, QWidget *parent = nullptr);
    ~PeerConfigDialog() override;

    bool okPressed() const { return m_okPressed; }
    QString address() const;
    QString port() const;
    QStringList connections() const;

public slots:
    void slot_ok();
    void on_pushButtonAdd_clicked();
    void on_pushButtonDelete_clicked();

private:
    Ui::PeerConfigDialog *ui;
    bool m_okPressed = false;
};

// Runs the dialog, titled "Peer Properties", modally. OK copies the fields into address
// and port and the rows, top to bottom, into connections and returns true; otherwise
// nothing changes and the result is false.
bool editPeers(QString &address, QString &port, QStringList &connections, QWidget *parent);

#endif // JORV_PEERCONFIGDIALOG_H
