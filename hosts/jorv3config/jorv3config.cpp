/*
 * Shows and edits the storage path, the peer list and the threaded flag of one product in that
 * product's ini file. The product field selects the file: each read or write opens a
 * ProductSettings for the name in it and closes it when done. readSettings fills the widgets and
 * m_peers, and writeSettings stores from them. The constructor reads before it writes, so stored
 * values survive and absent ones get defaults. A change of the peers or the flag is written and
 * then read back.
 */
#include "jorv3config.h"

#include "jorv3configlogging.h"
#include "peerconfigdialog.h"
#include "ui_jorv3config.h"

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QDebug>
#include <QtCore/QSettings>
#include <QtWidgets/QFileDialog>

namespace {

// Opens the product's ini file under the product's application name for the life of the
// object, then restores the name in force before.
class ProductSettings
{
public:
    // The name in force is saved in the initialiser, before SetConfigureApp replaces it. Objects
    // must not be copied, because each destructor deletes m_settings.
    explicit ProductSettings(const QString &product) : m_previous(jvl::GetConfigureApp())
    {
        jvl::SetConfigureApp(product);
        m_settings = new QSettings(jvl::GetConfigureAppIni(), QSettings::IniFormat);
        jvl::ReadIniAsUtf8(*m_settings);
    }
    ~ProductSettings()
    {
        // Deleting the QSettings writes its pending changes to the file.
        delete m_settings;
        jvl::SetConfigureApp(m_previous);
    }
    QSettings *operator->() const { return m_settings; }

private:
    QString m_previous;
    QSettings *m_settings;
};

} // namespace

Jorv3Config::Jorv3Config(const QString &product, QWidget *parent) : QMainWindow(parent), ui(new Ui::Jorv3Config)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Jorv3 ") + windowTitle());
    ui->lineEditProduct->setText(product);
    // readSettings uses the field's text as the default, so a product without a stored path shows
    // "null".
    ui->lineEditPath->setText(QStringLiteral("null"));
    readSettings();
    connect(ui->action_Platform_Connections, &QAction::triggered, this, &Jorv3Config::SlotPeerChange);
    connect(ui->action_Quit, &QAction::triggered, this, &Jorv3Config::SlotQuit);
    writeSettings();
}

Jorv3Config::~Jorv3Config()
{
    delete ui;
}

void Jorv3Config::readSettings()
{
    ProductSettings ini(ui->lineEditProduct->text());
    ui->lineEditPath->setText(ini->value(QStringLiteral("storagepath"), ui->lineEditPath->text()).toString());
    m_peers = ini->value(QStringLiteral("peers"), QStringList()).toStringList();
    // writeSettings stores an empty peer list as the word "null"; it reads back as a list of one
    // entry, which is dropped here.
    if (!m_peers.isEmpty() && m_peers.first() == QLatin1String("null"))
        m_peers.removeFirst();
    ui->listWidgetPeers->clear();
    // Row 0 is a heading, so the first peer is in row 1.
    ui->listWidgetPeers->addItem(QStringLiteral("Peer Connections"));
    ui->listWidgetPeers->addItems(m_peers);
    qCDebug(jvl::lcJorv3Config).noquote() << "jorv3config:" << "peer list:" << m_peers;
    ui->labelPeers->setText(QStringLiteral("Configuration tool for %1").arg(ui->lineEditProduct->text()));
    ui->checkBoxThreaded->setChecked(ini->value(QStringLiteral("threaded"), false).toBool());
}

void Jorv3Config::writeSettings()
{
    ProductSettings ini(ui->lineEditProduct->text());
    ini->setValue(QStringLiteral("storagepath"), ui->lineEditPath->text());
    ini->setValue(QStringLiteral("peers"), m_peers.isEmpty() ? QVariant(QStringLiteral("null")) : QVariant(m_peers));
    ini->setValue(QStringLiteral("threaded"), ui->checkBoxThreaded->isChecked());
}

void Jorv3Config::SlotPeerChange()
{
    QString address = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("4801");
    // The dialog edits a copy, so m_peers is unchanged when editPeers returns false.
    QStringList connections = m_peers;
    if (!editPeers(address, port, connections, this))
        return;
    m_peers = connections;
    writeSettings();
    readSettings();
}

void Jorv3Config::SlotQuit()
{
    close();
}

void Jorv3Config::on_lineEditProduct_returnPressed()
{
    readSettings();
}

void Jorv3Config::on_lineEditProduct_editingFinished()
{
    readSettings();
}

void Jorv3Config::on_listWidgetPeers_doubleClicked(QModelIndex)
{
    SlotPeerChange();
}

void Jorv3Config::on_checkBoxThreaded_clicked()
{
    writeSettings();
    readSettings();
}

void Jorv3Config::on_pushButtonBrowse_clicked()
{
    const QString directory = QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), ui->lineEditPath->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (directory.isEmpty())
        return;
    ui->lineEditPath->setText(directory);
    writeSettings();
}

void Jorv3Config::on_lineEditPath_returnPressed()
{
    writeSettings();
}
