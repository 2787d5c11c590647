#ifndef JORV_HOSTLOG_H
#define JORV_HOSTLOG_H

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace jvl {

// The host's own lines ("jorv.host"). The handler below writes every category alike;
// QT_LOGGING_RULES filters them before they reach it ("jorv.core.peer.debug=false").
// A host line is the marker and the text streamed quoted, qCDebug(lcHost) << "jorv3:" << text:
// jorv3: "text". The stream escapes quotes, backslashes and control characters, so a text
// from outside cannot end the line early or start one of its own.
const QLoggingCategory &lcHost();

// The message handler of the host process: every qDebug, qInfo, qWarning, qCritical and
// qFatal line of every thread passes through it, stamped with date, time and level, to the
// window's log view (or its queue while the window does not exist yet), to the debug file
// when one is on, else to standard output.

// Installs the handler once for the process (qInstallMessageHandler). The debug-file
// settings must be made before, as they never change afterwards.
void InstallHostMessageHandler();
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

// Set-up before the handler is installed.
void SetLogDebugFile(const QString &relativeName);  // turns the debug file on
void SetLogWindowMode(bool windowMode);

// The window that receives lines through its appendLogMessage(QString) signal; null
// until the window's constructor has returned and again once it has been deleted.
// False, with nothing changed, for an object without that signal.
bool SetLogWindow(QObject *window);

// Takes every queued line from the front in turn, hands it to the window's log view and
// writes it to the start-up log, each followed by a line end. Runs under the log mutex.
void DrainPendingLog(QIODevice *startupLog);

// The lines still queued for the window, oldest first (a copy, taken under the lock).
QStringList PendingLogLines();

// Line forms, apart from the handler for tests.
QString LogLevelName(QtMsgType type);
QString LogDate(const QDateTime &when);
QString LogFunctionName(const char *signature);
QString LogWindowLine(const QString &date, QtMsgType type, const QString &text);
QString LogFileLine(const QString &date, QtMsgType type, const QMessageLogContext &context,
                    const QString &text);
QByteArray LogStdoutLine(const QString &date, QtMsgType type, const QMessageLogContext &context,
                         const QString &text);

} // namespace jvl

#endif // JORV_HOSTLOG_H
