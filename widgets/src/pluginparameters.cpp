/*
 * Gathers the arguments for a plug-in through a modal form. The parameter field is the staging
 * place: the user types into it and the two file choosers write a ready-made option there.
 * slotAddParameter then moves its text into the list widget, and GetArguments reads the list and
 * the instance field once exec has returned. Both choosers start from one ini value, which the
 * database chooser alone writes.
 */
#include <jorvwidgets/pluginparameters.h>

#include "ui_pluginparameters.h"

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QSettings>
#include <QtWidgets/QFileDialog>

namespace {

const char kDbxGroup[] = "DefaultDbxFilePath";
const char kDbxKey[] = "DbxFileDir";

// The value is the whole path the database chooser stored, not just its folder; "./" serves until
// one has been stored.
QString lastDatabaseDirectory()
{
    QSettings ini(jvl::GetConfigureAppIni(), QSettings::IniFormat);
    jvl::ReadIniAsUtf8(ini);
    ini.beginGroup(QLatin1String(kDbxGroup));
    return ini.value(QLatin1String(kDbxKey), QStringLiteral("./")).toString();
}

} // namespace

PluginParameters::PluginParameters(QWidget *parent) : QDialog(parent), ui(new Ui::PluginParameters)
{
    // setupUi creates the widgets, so it has to run before the connects below use their pointers.
    ui->setupUi(this);
    connect(ui->pushButtonAddParameter, &QPushButton::clicked, this, &PluginParameters::slotAddParameter);
    connect(ui->pushButtonDeleteParameter, &QPushButton::clicked, this, &PluginParameters::slotDeleteParameter);
    connect(ui->buttonBoxParametersClose, &QDialogButtonBox::accepted, this, &PluginParameters::slotAccepted);
}

PluginParameters::~PluginParameters()
{
    delete ui;
}

bool PluginParameters::GetArguments(QString &uniqueName, QStringList &parameters, QWidget *parent)
{
    PluginParameters dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QListWidget *list = dialog.ui->listWidgetPluginParameters;
    for (int row = 0; row < list->count(); ++row)
        parameters << list->item(row)->text();
    if (parameters.isEmpty())
        parameters << QStringLiteral("null");
    uniqueName = dialog.ui->lineEditUniquePluginInstance->text();
    if (uniqueName.isEmpty())
        uniqueName = QStringLiteral("null");
    return true;
}

void PluginParameters::slotAddParameter()
{
    const QString text = ui->lineEditPluginParameters->text();
    if (text.isEmpty())
        return;
    // The newest entry goes first: adding "a" and then "b" makes GetArguments deliver "b", "a".
    ui->listWidgetPluginParameters->insertItem(0, text);
    ui->lineEditPluginParameters->clear();
}

void PluginParameters::slotDeleteParameter()
{
    // selectedItems returns a separate list of pointers, so deleting an item, which also takes it
    // out of the widget, does not disturb the loop.
    qDeleteAll(ui->listWidgetPluginParameters->selectedItems());
}

void PluginParameters::slotAccepted()
{
    slotAddParameter();
}

void PluginParameters::on_pushButtonAddDatabaseParameters_clicked()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Open"), lastDatabaseDirectory(), tr("Files (*.db)"));
    {
        QSettings ini(jvl::GetConfigureAppIni(), QSettings::IniFormat);
        jvl::ReadIniAsUtf8(ini);
        ini.beginGroup(QLatin1String(kDbxGroup));
        ini.setValue(QLatin1String(kDbxKey), file);
    }
    ui->lineEditPluginParameters->setText(QStringLiteral("--database=") + file);
}

void PluginParameters::on_pushButtonAddParametersFile_clicked()
{
    ui->lineEditPluginParameters->clear();
    const QString file = QFileDialog::getOpenFileName(this, tr("Open Parameter File"), lastDatabaseDirectory(),
                                                      tr("Files (*)"));
    if (file.isEmpty())
        return;
    ui->lineEditPluginParameters->setText(QStringLiteral("--parameterfile=") + file);
    // Unlike the database option, which waits in the field for editing, this one goes straight
    // into the list.
    slotAccepted();
}

// Empty on purpose: the constructor connects the button to slotAddParameter, and code here would
// run in addition on the same click.
void PluginParameters::on_pushButtonAddParameter_clicked()
{
}

void PluginParameters::on_pushButtonDeleteParameter_clicked()
{
}
