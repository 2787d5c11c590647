#ifndef JORV_STORAGELOCATION_H
#define JORV_STORAGELOCATION_H

#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace jvl {

// Asks for the folder of the instance databases, starting at the current one. A chosen
// folder (with a trailing "/") becomes the cloud's storage location and is written as
// "storagepath"; a cancelled dialog changes nothing, so the instances keep their
// databases. True when the location changed.
bool ChooseStorageLocation(QWidget *parent, const QString &title);

// Writes the cloud's storage location as "storagepath" of the host's ini file, "null"
// when it is empty.
void WriteStoragePath();

} // namespace jvl

#endif // JORV_STORAGELOCATION_H
