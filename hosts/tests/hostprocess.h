#ifndef JORV_HOSTPROCESS_H
#define JORV_HOSTPROCESS_H

// Helpers of the tests that run the real host program with QProcess.

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QTcpServer>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace hosttest {

// The system environment with home and XDG folders under home, so a host finds no
// settings of the user running the tests.
inline QProcessEnvironment hostEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.remove("QT_MESSAGE_PATTERN");
    return env;
}

// A program of the build (bin/<program> in JORV_BUILD_DIR) in a host environment under
// home, with home as its working folder; not started yet.
inline std::unique_ptr<QProcess> hostProcess(const QString &program, const QStringList &arguments,
                                             const QString &home)
{
    auto p = std::make_unique<QProcess>();
    p->setProgram(qEnvironmentVariable("JORV_BUILD_DIR") + "/bin/" + program);
    p->setArguments(arguments);
    p->setProcessEnvironment(hostEnvironment(home));
    p->setWorkingDirectory(home);
    return p;
}

// Starts a program that ends by itself and waits for its end; returns its exit code
// (-1000: it did not start or end within timeoutMs, -2000: it crashed) and what it wrote. The
// wait is generous: a program such as the plant's seeding takes half a minute here and longer
// on a loaded machine.
inline int runToEnd(QProcess *p, QByteArray *out, QByteArray *err = nullptr, int timeoutMs = 300000)
{
    p->start();
    if (!p->waitForStarted(20000) || !p->waitForFinished(timeoutMs))
        return -1000;
    *out = p->readAllStandardOutput();
    if (err)
        *err = p->readAllStandardError();
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2000;
}

// Waits until the standard output holds text; keeps everything read in *out.
inline bool waitForOutput(QProcess *p, const QByteArray &text, QByteArray *out, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!out->contains(text)) {
        if (p->state() == QProcess::NotRunning || timer.elapsed() > timeoutMs)
            return false;
        p->waitForReadyRead(200);
        out->append(p->readAllStandardOutput());
    }
    return true;
}

// Sends the signal (SIGTERM by default) and waits for the end; returns the exit code.
inline int stopHost(QProcess *p, QByteArray *out, int signalNumber = SIGTERM)
{
    ::kill(pid_t(p->processId()), signalNumber);
    if (!p->waitForFinished(60000))
        return -1000;
    out->append(p->readAllStandardOutput());
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2000;
}

// A host line as the host's log writes it: the marker, a blank and the text quoted as the
// debug stream quotes a string (quotes and backslashes escaped; texts with control
// characters are written out in the tests that use them).
inline QByteArray hostLine(const QString &text)
{
    QByteArray quoted = text.toLocal8Bit();
    quoted.replace("\\", "\\\\").replace("\"", "\\\"");
    return "jorv3: \"" + quoted + "\"";
}

// A loopback port that nothing listens on now.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The window host as scripts/demo.sh starts it: jorv3 on a copy of the daemon's ini in
// <configuration>/window, docking the forms of the list and joining the daemon at
// destination over the peer link, on the Qt platform given; not started yet. Null when the
// copy cannot be made.
inline std::unique_ptr<QProcess> windowHostProcess(const QString &configuration, const QString &list,
                                                   const QString &destination, const QString &platform,
                                                   const QString &home)
{
    QDir config(configuration);
    config.mkpath("window");
    QFile::remove(config.filePath("window/jorv3.1.ini"));
    if (!QFile::copy(config.filePath("jorv3.1.ini"), config.filePath("window/jorv3.1.ini")))
        return nullptr;
    auto window = hostProcess("jorv3",
                              {"-c", config.filePath("window"), "-p" + list, "DEST=" + destination,
                               "PEER=" + qEnvironmentVariable("JORV_BUILD_DIR") + "/plugins/jorv3multipeer.so"},
                              home);
    QProcessEnvironment env = window->processEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    window->setProcessEnvironment(env);
    return window;
}

// Writes the plug-in list group into an ini file in the layout hosts read: one entry
// {file, instance, arguments...} each, in order.
inline void writePluginList(const QString &iniFile, const QString &group, const QList<QStringList> &entries)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(group);
    ini.beginWriteArray("plugins");
    for (int i = 0; i < entries.size(); ++i) {
        ini.setArrayIndex(i);
        ini.setValue("name", entries[i][0]);
        ini.setValue("instance", entries[i][1]);
        ini.setValue("arguments", QStringList(entries[i].mid(2)));
    }
    ini.endArray();
    ini.endGroup();
}

} // namespace hosttest

#endif // JORV_HOSTPROCESS_H
