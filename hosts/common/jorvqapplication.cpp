/*
 * Wraps Qt's event delivery so that an exception from a handler is caught before it unwinds into
 * Qt's event loop.
 */
#include "jorvqapplication.h"

#include "hostcommonlogging.h"

#include <jorvcore/base/jmacros.h>

#include <QtCore/QDebug>

JorvQApplication::JorvQApplication(int &argc, char **argv) : QApplication(argc, argv)
{
}

bool JorvQApplication::notify(QObject *receiver, QEvent *event)
{
    // The typed handler comes first because only it can log the message.
    try {
        return QApplication::notify(receiver, event);
    } catch (const jvl::jmacros::Exception &e) {
        qCDebug(jvl::lcHostCommon).noquote() << "A jvl::jmacros::Error occurred" << e.message();
    } catch (...) {
        qCDebug(jvl::lcHostCommon) << "An unexpected error occurred" << "Not of jcoremacro::Error";
    }
    return false;
}
