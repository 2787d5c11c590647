#ifndef JORV_JORV3CONFIG_H
#define JORV_JORV3CONFIG_H

#include <QtCore/QModelIndex>
#include <QtCore/QStringList>
#include <QtWidgets/QMainWindow>

namespace Ui {
class Jorv3Config;
}

// The configuration manager's window: edits "storagepath", "peers" and "threaded" at the
// top of one product's ini file (<configuration path>/<product>.ini). Every read and write
// runs under the product's application name and restores the one in force before.
class Jorv3Config : public QMainWindow
{
    Q_OBJECT
public:
    explicit Jorv3Config(const QString &product, QWidget *parent = nullptr);
    ~Jorv3Config() override;

    QStringList peers() const { return m_peers; }
    void readSettings();
    void writeSettings();

public slots:
    void SlotPeerChange();
    void SlotQuit();
    void on_lineEditProduct_returnPressed();
    void on_lineEditProduct_editingFinished();
    void on_listWidgetPeers_doubleClicked(QModelIndex index);
    void on_checkBoxThreaded_clicked();
    void on_pushButtonBrowse_clicked();
    void on_lineEditPath_returnPressed();

private:
    Ui::Jorv3Config *ui;
    QStringList m_peers;
};

#endif // JORV_JORV3CONFIG_H
