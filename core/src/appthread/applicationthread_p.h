#ifndef JORV_APPLICATIONTHREAD_P_H
#define JORV_APPLICATIONTHREAD_P_H

#include "applicationthread.h"

#include <QtCore/QObject>
#include <QtCore/QThread>

namespace jvl {

// The two operations behind PopulateCloud and CloseCloud; one process-wide object.
class ThreadInstance : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void OpenApp(ApplicationFunction function, void *data);
    void CloseApp();
};

// The application thread: creates the application, runs the caller's function and the event
// loop, and deletes the application at the end. One process-wide object.
class VQThread : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;

protected:
    void run() override;

public slots:
    // Runs directly in the application thread while the event loop ends.
    void aboutToQuit();
};

} // namespace jvl

#endif // JORV_APPLICATIONTHREAD_P_H
