/*
 * Runs a program and turns its output into batches of lines, followed by its exit code. RunProcess
 * and WriteLine only emit signals; the constructor's connections carry them to the creating
 * thread, where the slots drive one QProcess kept for later runs. Standard output goes out as it
 * arrives, standard error at the end.
 */
#include <jorvcore/plugins/pluginprocessspur.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>

#include <QtCore/QDebug>
#include <QtCore/QProcess>
#include <QtCore/QTextStream>

namespace jvl {

static const int kStartTimeoutMs = 30000;

// Splits output into lines without their line ends; a last piece without a line end is
// a line of its own.
static QStringList splitLines(QByteArray data)
{
    // Empty data gives an empty list, which the callers take as nothing to report; "a\n\nb" gives
    // "a", an empty line and "b".
    QStringList lines;
    QTextStream stream(&data, QIODevice::ReadOnly);
    while (!stream.atEnd())
        lines << stream.readLine();
    return lines;
}

PluginProcessSpur::PluginProcessSpur(UNIQUID uniqueId, const QString &prefix,
                                     const QVariant &userData, QObject *parent)
    : QThread(parent), m_uniqueId(uniqueId), m_prefix(prefix), m_userData(userData)
{
    RegisterJorvMetaTypes();
    start(QThread::InheritPriority);
    while (!isRunning())
        QThread::yieldCurrentThread();
    // The receiver lives in the creating thread, so an emit there runs the slot at once and an
    // emit elsewhere is queued.
    connect(this, &PluginProcessSpur::PRSigRunCmd, this, &PluginProcessSpur::PRSlotRunCmd);
    connect(this, &PluginProcessSpur::PRSigWrite, this, &PluginProcessSpur::PRSlotWrite);
}

PluginProcessSpur::~PluginProcessSpur()
{
    if (m_process) {
        // A program that still runs is ended here; its end is no longer reported.
        disconnect(m_process, nullptr, this, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            // Without the disconnect above, finished would fire inside this wait and call
            // slot_endCompile during destruction.
            m_process->kill();
            m_process->waitForFinished();
        }
        delete m_process;
        m_process = nullptr;
    }
    // Destroying a running QThread aborts the process; an owner that forgot to end the
    // thread must not take the host down with it.
    if (isRunning()) {
        quit();
        wait();
    }
}

void PluginProcessSpur::RunProcess(const QString &program, const QStringList &arguments,
                                   const QString &workingDir)
{
    emit PRSigRunCmd(program, arguments, workingDir);
}

void PluginProcessSpur::WriteLine(const QString &text)
{
    emit PRSigWrite(text);
}

void PluginProcessSpur::PRSlotRunCmd(QString cmd, QStringList Parameters, QString workingDir)
{
    // Created and connected once; connecting again at a later run would make one finish emit
    // SignalExit twice.
    if (!m_process) {
        m_process = new QProcess(this);
        // The lambda drops the exit status; with this as its context, the destructor's disconnect
        // removes it too.
        connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [this](int exitCode, QProcess::ExitStatus) { slot_endCompile(exitCode); });
        connect(m_process, &QProcess::readyReadStandardOutput, this, &PluginProcessSpur::slot_endln);
    }
    if (!workingDir.isEmpty())
        m_process->setWorkingDirectory(workingDir);
    m_process->start(cmd, Parameters, QIODevice::ReadWrite);
    if (!m_process->waitForStarted(ScaledInterval(kStartTimeoutMs))) {
        qCDebug(lcPlugins).noquote() << "Process Not Started" << LogSafeText(cmd);
        PropagateCloudInstance()->DirectAlarm(
            QVariant(QStringLiteral("PluginProcessSpur::PRSlotRunCmd: Process Not Started")));
    }
}

void PluginProcessSpur::PRSlotWrite(QString output)
{
    if (m_process)
        m_process->write(output.toLatin1());
}

void PluginProcessSpur::slot_endCompile(int exitCode)
{
    // Takes what slot_endln has not read yet; reading empties the buffer, so no line is sent
    // twice.
    const QStringList out = splitLines(m_process->readAllStandardOutput());
    if (!out.isEmpty())
        emit SignalLineInput(m_uniqueId, m_prefix, m_userData, out);
    const QStringList err = splitLines(m_process->readAllStandardError());
    if (!err.isEmpty())
        emit SignalFinishedError(m_uniqueId, m_prefix, m_userData, err);
    // Sent after both outputs, so the lines of this run are emitted before a receiver can ask for
    // the next.
    emit SignalExit(exitCode);
}

void PluginProcessSpur::slot_endln()
{
    const QStringList out = splitLines(m_process->readAllStandardOutput());
    if (!out.isEmpty())
        emit SignalLineInput(m_uniqueId, m_prefix, m_userData, out);
}

void PluginProcessSpur::slot_endlnError()
{
    // This public slot can be called before the first run has created the process.
    if (!m_process)
        return;
    const QStringList err = splitLines(m_process->readAllStandardError());
    if (!err.isEmpty())
        emit SignalFinishedError(m_uniqueId, m_prefix, m_userData, err);
}

} // namespace jvl
