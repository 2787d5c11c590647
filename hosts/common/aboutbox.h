#ifndef JORV_ABOUTBOX_H
#define JORV_ABOUTBOX_H

#include <QtCore/QDateTime>
#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QIcon;
class QPixmap;
class QWidget;
QT_END_NAMESPACE

namespace jvl {

// The about box of the window hosts: the platform's description, the no-warranty notice,
// the versions of the libraries and the up time since start. Modal.
void ShowAboutBox(QWidget *parent, const QString &title, const QIcon &windowIcon, const QPixmap &picture,
                  const QDateTime &start);

// Its informative text, apart for tests.
QString AboutText(const QDateTime &start, const QDateTime &now);

} // namespace jvl

#endif // JORV_ABOUTBOX_H
