#ifndef JORV_PLUGINPROCESSSPUR_H
#define JORV_PLUGINPROCESSSPUR_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/jorv3core_global.h>

#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QVariant>

QT_BEGIN_NAMESPACE
class QProcess;
QT_END_NAMESPACE

namespace jvl {

// Runs one outside program at a time for a plug-in, feeds its standard input and hands
// its output back line by line. The unique id, prefix and user data come back with every
// batch of output, so one slot can serve several runners.
//
// Threading: the object and its QProcess live in the thread that created the runner and
// are served by that thread's event loop (the QThread started at construction only runs
// an idle event loop). RunProcess and WriteLine may be called from any thread; calls from
// another thread are queued to the creating thread. RunProcess blocks the creating thread
// until the program has started (at most 30 s, scaled).
class JORV3CORE_EXPORT PluginProcessSpur : public QThread
{
    Q_OBJECT
public:
    explicit PluginProcessSpur(UNIQUID uniqueId, const QString &prefix, const QVariant &userData,
                               QObject *parent = nullptr);
    // Deletes the process (ending a program that still runs) and ends the thread.
    ~PluginProcessSpur() override;

    // Starts program with arguments; an empty workingDir keeps the current one (or the
    // one set by an earlier run). Ask for the next run only after SignalExit.
    void RunProcess(const QString &program, const QStringList &arguments,
                    const QString &workingDir = QString());
    // Writes text as Latin-1 to the program's standard input, exactly as given: no line
    // end is added. Nothing is written before the first run.
    void WriteLine(const QString &text);

signals:
    void PRSigRunCmd(QString cmd, QStringList Parameters, QString workingDir);
    void PRSigWrite(QString output);
    void SignalLineInput(UNIQUID UniqueID, QString Prefix, QVariant UserData, QStringList stdouts);
    // Standard error, delivered once the program has finished.
    void SignalFinishedError(UNIQUID UniqueID, QString Prefix, QVariant UserData, QStringList stderrs);
    void SignalExit(int exitcode);

public slots:
    void PRSlotRunCmd(QString cmd, QStringList Parameters, QString workingDir);
    void PRSlotWrite(QString output);
    void slot_endCompile(int exitCode);
    void slot_endln();
    void slot_endlnError();

private:
    UNIQUID m_uniqueId;
    QString m_prefix;
    QProcess *m_process = nullptr; // owned, created at the first run
    QVariant m_userData;
};

} // namespace jvl

#endif // JORV_PLUGINPROCESSSPUR_H
