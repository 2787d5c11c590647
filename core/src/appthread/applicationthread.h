#ifndef JORV_APPLICATIONTHREAD_H
#define JORV_APPLICATIONTHREAD_H

// A Qt application for a process whose main program is not a Qt program: the core's classes
// need an application object and a running event loop. PopulateCloud creates both in a
// thread that the core starts and runs the caller's function there once the application
// exists; CloseCloud ends them. Everything the function creates lives in the application
// thread, which acts as the process's Qt main thread.
//
// A process calls PopulateCloud once and CloseCloud once after it; neither has a time-out.

#include <jorvcore/jorv3core_global.h>

namespace jvl {
namespace USER_APP {

enum Placement {
    Created = 0,   // the application exists; its event loop has not started yet
    Quitting = 1,  // the application's event loop is ending
};

} // namespace USER_APP

// Called in the application thread, once with Created and once with Quitting.
typedef void (*ApplicationFunction)(void *data, USER_APP::Placement placement);

// Returns once the application exists and function (which may be null) has run with Created.
JORV3CORE_EXPORT void PopulateCloud(ApplicationFunction function, void *data);
// Asks the event loop to exit; returns once function has run with Quitting, the loop has
// ended and the application object is deleted.
JORV3CORE_EXPORT void CloseCloud();

} // namespace jvl

#endif // JORV_APPLICATIONTHREAD_H
