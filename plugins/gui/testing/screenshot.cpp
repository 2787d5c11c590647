/*
 * Grabs a widget into a PNG file and logs where it went.
 */
#include "screenshot.h"

#include <QtCore/QDir>
#include <QtWidgets/QWidget>

namespace guitest {

bool saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("JORV_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // The null test comes first, since grab() needs a widget; mkpath also succeeds on an existing
    // folder.
    if (!widget || !QDir().mkpath(folder) || !widget->grab().save(file)) {
        qWarning("cannot save the screenshot %s", qPrintable(file));
        return false;
    }
    qInfo("screenshot: %s", qPrintable(file));
    return true;
}

} // namespace guitest
