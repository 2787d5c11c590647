#ifndef JORV_JORVWORKER_H
#define JORV_JORVWORKER_H

// Plain exported functions with which a process that is not a Qt program starts a
// stand-alone loader (StandLoader) on a thread of its own and exchanges one worker object
// with it. Any thread may call them.

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QtGlobal>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

// The worker interface of the plug-in that registers it; opaque here.
class JorvInterface;

// A thread function: takes the parameter, returns an exit code.
typedef quint32 (*JorvThreadFunction)(void *parameter);
// A started thread. Stays valid for the life of the process.
typedef QThread *JorvThreadHandle;

// The one registered worker: stored, read and cleared under one lock; null until registered.
JORV3LIB_EXPORT void RegisterJorvWorker(JorvInterface *worker);
JORV3LIB_EXPORT JorvInterface *RequestJorvWorker();
JORV3LIB_EXPORT void UnRegisterJorvWorker();

// Starts a StandLoader of the plug-in list "SpecialPlugins" on a new thread and waits until
// the started side calls JorvStarted, at most 30 s (scaled by the time scale). False at
// once while another start holds the handshake, that is until a JorvStarted has released
// it; else whether the thread exists. text has no effect on the loader.
JORV3LIB_EXPORT bool StartJorvThread(const char *text);
// The started side's part of the handshake: releases a start that holds it; takes it when
// none does.
JORV3LIB_EXPORT void JorvStarted();

// Starts a thread that runs function(parameter) and stores its id (never 0) in threadId
// when that is not null. priority uses the Windows thread priority levels: -15 idle, -2
// lowest, -1 below normal, 0 normal (left alone), 1 above normal, 2 highest, 15 time
// critical; values between are rounded towards normal.
JORV3LIB_EXPORT JorvThreadHandle newThread(JorvThreadFunction function, void *parameter, int priority,
                                           quint32 *threadId);
// The thread function of StartJorvThread: runs a StandLoader (no arguments, the parameter
// as its text, the list "SpecialPlugins", no parent) until its event loop ends; returns 0.
JORV3LIB_EXPORT quint32 threadStart(void *parameter);

#endif // JORV_JORVWORKER_H
