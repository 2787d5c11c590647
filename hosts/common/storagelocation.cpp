#include "storagelocation.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QSettings>
#include <QtWidgets/QFileDialog>

namespace jvl {

bool ChooseStorageLocation(QWidget *parent, const QString &title)
{
    CloudInstance *cloud = PropagateCloudInstance();
    const QString directory =
        QFileDialog::getExistingDirectory(parent, title, cloud->GetStorageLocation(), QFileDialog::ShowDirsOnly);
    // Falling back to the default location would open every instance on an empty
    // database at the next start.
    if (directory.isEmpty())
        return false;
    cloud->SetStorageLocation(directory + QLatin1Char('/'));
    WriteStoragePath();
    return true;
}

void WriteStoragePath()
{
    const QString location = PropagateCloudInstance()->GetStorageLocation();
    QSettings ini(GetConfigureAppIni(), QSettings::IniFormat);
    ReadIniAsUtf8(ini);
    ini.setValue(QStringLiteral("storagepath"), location.isEmpty() ? QStringLiteral("null") : location);
}

} // namespace jvl
