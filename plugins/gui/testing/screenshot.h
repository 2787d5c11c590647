#ifndef JORV_GUITEST_SCREENSHOT_H
#define JORV_GUITEST_SCREENSHOT_H

// The pictures that form and window tests leave for the documentation.

#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace guitest {

// Saves a grab of the widget as screenshots/<name>.png in the build folder (JORV_BUILD_DIR,
// else the current folder) and logs the file; false, with a warning, when it cannot.
bool saveScreenshot(QWidget *widget, const QString &name);

} // namespace guitest

#endif // JORV_GUITEST_SCREENSHOT_H
