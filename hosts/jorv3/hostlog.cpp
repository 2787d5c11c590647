#include "hostlog.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaObject>
#include <QtCore/QMutex>

#include <cstdio>
#include <cstdlib>

namespace jvl {

Q_LOGGING_CATEGORY(lcHost, "jorv.host")

namespace {

// Process-wide log state. Nothing here may log: the mutex is not recursive.
struct LogState
{
    QMutex mutex;
    QStringList pending;
    bool windowMode = false;
    QObject *window = nullptr;
    QMetaMethod appendLogMessage; // the window's appendLogMessage(QString) signal
    bool windowCreated = false; // once set, lines are no longer queued
    bool debugFileOn = false;
    QString debugFileName;
};

LogState &state()
{
    static LogState s;
    return s;
}

// Emits the window's signal in the logging thread; the view's automatic connection
// queues a line of another thread to the main thread, with its own copy.
void emitToWindow(const LogState &s, const QString &line)
{
    s.appendLogMessage.invoke(s.window, Qt::DirectConnection, Q_ARG(QString, line));
}

} // namespace

void SetLogDebugFile(const QString &relativeName)
{
    QMutexLocker lock(&state().mutex);
    state().debugFileOn = true;
    state().debugFileName = relativeName;
}

void SetLogWindowMode(bool windowMode)
{
    QMutexLocker lock(&state().mutex);
    state().windowMode = windowMode;
}

bool SetLogWindow(QObject *window)
{
    QMetaMethod signal;
    if (window) {
        // Checked here, outside the handler: a failed invocation inside it would log
        // and wait forever on the log mutex.
        const int index = window->metaObject()->indexOfSignal("appendLogMessage(QString)");
        if (index < 0)
            return false;
        signal = window->metaObject()->method(index);
    }
    QMutexLocker lock(&state().mutex);
    state().window = window;
    state().appendLogMessage = signal;
    if (window)
        state().windowCreated = true;
    return true;
}

void DrainPendingLog(QIODevice *startupLog)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    while (!s.pending.isEmpty()) {
        const QString line = s.pending.takeFirst();
        if (s.window)
            emitToWindow(s, line);
        if (startupLog) {
            startupLog->write(line.toLocal8Bit());
            startupLog->write("\n");
        }
    }
}

QStringList PendingLogLines()
{
    QMutexLocker lock(&state().mutex);
    return state().pending;
}

QString LogLevelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("DEBUG");
    case QtInfoMsg: return QStringLiteral("INFO");
    case QtWarningMsg: return QStringLiteral("WARNING");
    case QtCriticalMsg: return QStringLiteral("CRITICAL");
    case QtFatalMsg: return QStringLiteral("FATAL");
    }
    return QString();
}

QString LogDate(const QDateTime &when)
{
    return when.toString(Qt::ISODateWithMs);
}

// The qualified function name of a signature. An MSVC signature carries its calling
// convention ("void __cdecl ns::f(int)"): the name follows the blank after it. GCC and
// Clang give "void ns::f(int)": the name follows the last blank before the "(".
QString LogFunctionName(const char *signature)
{
    if (!signature)
        return QString();
    const QString text = QString::fromLatin1(signature);
    QString rest = text;
    const int convention = text.indexOf(QLatin1String("__"));
    if (convention >= 0) {
        const int blank = text.indexOf(QLatin1Char(' '), convention);
        if (blank < 0)
            return QString();
        rest = text.mid(blank + 1);
        const int paren = rest.indexOf(QLatin1Char('('));
        return paren < 0 ? rest : rest.left(paren);
    }
    const int paren = rest.indexOf(QLatin1Char('('));
    if (paren >= 0)
        rest = rest.left(paren);
    return rest.mid(rest.lastIndexOf(QLatin1Char(' ')) + 1);
}

QString LogWindowLine(const QString &date, QtMsgType type, const QString &text)
{
    if (type == QtDebugMsg)
        return date + QLatin1Char(' ') + text;
    return date + QLatin1Char(' ') + LogLevelName(type) + QLatin1String(": ") + text;
}

QString LogFileLine(const QString &date, QtMsgType type, const QMessageLogContext &context,
                    const QString &text)
{
    if (context.file && *context.file)
        return QStringLiteral("%1 %2: %3 (%4)").arg(date, LogLevelName(type), text,
                                                   QString::fromLocal8Bit(context.file));
    return QStringLiteral("%1 %2: %3").arg(date, LogLevelName(type), text);
}

QByteArray LogStdoutLine(const QString &date, QtMsgType type, const QMessageLogContext &context,
                         const QString &text)
{
    QByteArray line;
    if (context.line >= 1) {
        const QString file = context.file ? QFileInfo(QString::fromLocal8Bit(context.file)).fileName()
                                          : QString();
        line = date.toLocal8Bit() + ' ' + LogLevelName(type).toLocal8Bit() + ": ("
               + LogFunctionName(context.function).toLocal8Bit() + ' ' + file.toLocal8Bit() + ':'
               + QByteArray::number(context.line) + ") " + text.toLocal8Bit();
    } else if (type != QtDebugMsg) {
        line = date.toLocal8Bit() + ' ' + LogLevelName(type).toLocal8Bit() + ": " + text.toLocal8Bit();
    } else {
        line = date.toLocal8Bit() + ' ' + text.toLocal8Bit();
    }
    return line + '\n';
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    LogState &s = state();
    {
        QMutexLocker lock(&s.mutex);
        const QString date = LogDate(QDateTime::currentDateTime());
        const QString windowLine = LogWindowLine(date, type, text);
        if (s.window)
            emitToWindow(s, windowLine);
        else if (s.windowMode && !s.windowCreated)
            s.pending << windowLine;
        // daemon mode, or the window is gone: the window line is dropped

        if (s.debugFileOn) {
            QFile file(s.debugFileName);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
                file.write(LogFileLine(date, type, context, text).toLocal8Bit());
                file.write("\n");
            }
        } else {
            const QByteArray line = LogStdoutLine(date, type, context, text);
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        }
    }
    if (type == QtFatalMsg)
        std::abort();
}

void InstallHostMessageHandler()
{
    qInstallMessageHandler(messageHandler);
}

} // namespace jvl
