/*
 * Edits a peer list whose rows live in the list widget alone: the constructor fills it, Add and
 * Delete change it, and connections() reads it back. editPeers wraps this in one modal run and
 * copies the results out only if slot_ok has set m_okPressed.
 */
#include "peerconfigdialog.h"

#include "peeraddress.h"
#include "ui_peerconfigdialog.h"

#include <QtWidgets/QMessageBox>

PeerConfigDialog::PeerConfigDialog(QString address, QString port, QStringList connections, QWidget *parent)
    : QDialog(parent), ui(new Ui::PeerConfigDialog)
{
    // setupUi also connects the slots named on_<object>_<signal>, so the Add and Delete slots have
    // no connect call here; renaming a slot or its button breaks that link.
    ui->setupUi(this);
    ui->lineEditIpAddress->setText(address);
    ui->lineEditPort->setText(port);
    ui->listWidgetConnections->addItems(connections);
    connect(ui->buttonBoxConfigDialog, &QDialogButtonBox::accepted, this, &PeerConfigDialog::slot_ok);
}

PeerConfigDialog::~PeerConfigDialog()
{
    delete ui;
}

QString PeerConfigDialog::address() const
{
    return ui->lineEditIpAddress->text();
}

QString PeerConfigDialog::port() const
{
    return ui->lineEditPort->text();
}

QStringList PeerConfigDialog::connections() const
{
    QStringList rows;
    for (int row = 0; row < ui->listWidgetConnections->count(); ++row)
        rows << ui->listWidgetConnections->item(row)->text();
    return rows;
}

void PeerConfigDialog::slot_ok()
{
    // Set before accept() ends the modal loop, because editPeers tests this flag and not the
    // result of exec().
    m_okPressed = true;
    accept();
}

void PeerConfigDialog::on_pushButtonAdd_clicked()
{
    // A host connects to every stored peer: a row must name one it can reach.
    const QString address = ui->lineEditIpAddress->text();
    const QString port = ui->lineEditPort->text();
    if (!jvl::IsValidPeerHost(address) || !jvl::IsValidPeerPort(port)) {
        QMessageBox::warning(this, tr("Peer Properties"),
                             tr("'%1:%2' is no peer: the address must be an IP address, the port a number from 1 "
                                "to 65535.")
                                 .arg(address, port));
        return;
    }
    ui->listWidgetConnections->addItem(address + QLatin1Char(':') + port);
    ui->lineEditIpAddress->clear();
    // If OK follows an Add directly, editPeers hands back these field values: an empty address and
    // port 5051.
    ui->lineEditPort->setText(QStringLiteral("5051"));
}

void PeerConfigDialog::on_pushButtonDelete_clicked()
{
    // Deleting an item also takes it out of its list widget. selectedItems() returns a separate
    // list, so the deletions do not disturb the walk over it.
    qDeleteAll(ui->listWidgetConnections->selectedItems());
}

bool editPeers(QString &address, QString &port, QStringList &connections, QWidget *parent)
{
    PeerConfigDialog dialog(address, port, connections, parent);
    dialog.setWindowTitle(PeerConfigDialog::tr("Peer Properties"));
    dialog.exec();
    if (!dialog.okPressed())
        return false;
    address = dialog.address();
    port = dialog.port();
    connections = dialog.connections();
    return true;
}
