// measurexsim: a Measurex QCS for demos. Listens on 127.0.0.1, waits for the link and runs a
// script of requests, one per line ("function sub-function start end [word ...]", numbers
// in hexadecimal, "#" comments), printing what each got back.
#include "measurexsimulator.h"

#include <simulatorcommandline.h>
#include <simulatortransport.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTextStream>

#include <atomic>

// Sets up the simulator, announces its port and then works through the script one line at a time,
// waiting for each answer before reading on. A stop ends either loop without an error.
int main(int argc, char *argv[])
{
    using jvl::sim::CommandLine;
    CommandLine line("measurexsim", "[--port n] [--script file]",
                     "A Measurex QCS, the master of the standard link, on 127.0.0.1: waits for the link,\n"
                     "then runs a script of requests, one a line (\"function sub-function start end\n"
                     "[word ...]\", hexadecimal, \"#\" comments), printing what each got back. The first\n"
                     "line of output is \"LISTENING <port>\".");
    QCoreApplication app(argc, argv);
    double port = 0;
    std::string script;
    line.option("--port", CommandLine::Required, "n", "TCP on 127.0.0.1 port n (default 0: a free one)",
                CommandLine::number(0, 65535, &port));
    line.option("--script", CommandLine::Required, "file", "the requests (default: stdin)",
                [&script](const std::string &file) {
        script = file;
        // An empty name is refused because an empty script stands for stdin further down.
        return !file.empty();
    });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;

    jvl::MeasurexSimulator sim;
    if (!sim.listen(quint16(port)))
        return line.fail("cannot serve", sim.transport().errorString());
    if (!line.announce(sim.transport().announcement()))
        return 1;
    std::atomic<bool> stopped{false};
    line.onStop([&stopped] { stopped = true; });
    // The wait is cut into short turns so that a stop is noticed while no link has come up.
    while (!sim.waitForLink(200)) {
        if (stopped)
            return 0;
    }
    QFile input;
    if (!script.empty())
        input.setFileName(QString::fromStdString(script));
    if (!script.empty() ? !input.open(QIODevice::ReadOnly) : !input.open(stdin, QIODevice::ReadOnly))
        return line.fail("cannot read the script", script.empty() ? "stdin" : script);
    QTextStream out(stdout);
    while (!stopped && !input.atEnd()) {
        // Everything from the first "#" on is cut off, so a line holding only a comment becomes
        // empty and is skipped below for having fewer than four fields.
        const QString text = QString::fromLatin1(input.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 4)
            continue;
        int n[4] = {};
        // Base 16 without a prefix, so "10" means 16. A field that is no hexadecimal number counts
        // as 0.
        for (int i = 0; i < 4; ++i)
            n[i] = fields.at(i).toInt(nullptr, 16);
        QVector<int> words;
        for (int i = 4; i < fields.size(); ++i)
            words.append(fields.at(i).toInt(nullptr, 16));
        const auto answer = sim.request(jvl::MeasurexSimulator::requestText(n[0], n[1], n[2], n[3], words), 1000);
        // 0x06 and 0x15 are the ASCII codes of ACK and NAK; any other control value prints "-".
        // The reply is shown without its first byte and its last two, so one of 10 bytes prints 7.
        // Qt::endl also flushes, which lets a reader on a pipe follow each request.
        out << text << " -> " << (answer.control == 0x06 ? "ACK" : answer.control == 0x15 ? "NAK" : "-") << ' '
            << QString::fromLatin1(answer.reply.mid(1, answer.reply.size() - 3)) << Qt::endl;
    }
    return 0;
}
