#ifndef JORV_PLUGINPARAMETERS_H
#define JORV_PLUGINPARAMETERS_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

namespace Ui {
class PluginParameters;
}

// The dialog in which the user names a new plug-in instance and lists its arguments
// before a host loads it. Hosts use the static GetArguments; the dialog lives only
// inside that call. GUI thread only.
class JORV3WIDGETS_EXPORT PluginParameters : public QDialog
{
    Q_OBJECT
public:
    explicit PluginParameters(QWidget *parent = nullptr);
    ~PluginParameters() override;

    // Runs the dialog modally. On OK appends the parameter list to parameters, top row
    // first (["null"] when that leaves it empty), sets uniqueName to the instance field
    // ("null" when empty) and returns true; on Cancel returns false and changes nothing.
    static bool GetArguments(QString &uniqueName, QStringList &parameters, QWidget *parent);

public slots:
    // Inserts a non-empty parameter field at the top of the list and clears the field.
    void slotAddParameter();
    void slotDeleteParameter();
    // The same as slotAddParameter: OK takes over a parameter typed but not added.
    void slotAccepted();
    void on_pushButtonAddDatabaseParameters_clicked();
    void on_pushButtonAddParametersFile_clicked();
    // Connected by name; the buttons act through the slots above.
    void on_pushButtonAddParameter_clicked();
    void on_pushButtonDeleteParameter_clicked();

private:
    Ui::PluginParameters *ui;
};

#endif // JORV_PLUGINPARAMETERS_H
