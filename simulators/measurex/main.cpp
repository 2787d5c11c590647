// measurexsim: a Measurex QCS for demos. Listens on 127.0.0.1, waits for the link and runs a
// script of requests, one per line ("function sub-function start end [word ...]", numbers
// in hexadecimal, "#" comments), printing what each got back.
#include "measurexsimulator.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measurex QCS simulator: the master of the standard link on "
                                                    "127.0.0.1, running a script of requests."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("File of requests (default: stdin)."),
                                    QStringLiteral("file"));
    parser.addOption(port);
    parser.addOption(script);
    parser.process(app);

    jvl::MeasurexSimulator sim;
    QTextStream out(stdout);
    if (!sim.listen(quint16(parser.value(port).toUInt()))) {
        out << "cannot listen on 127.0.0.1:" << parser.value(port) << Qt::endl;
        return 1;
    }
    out << "measurexsim listening on 127.0.0.1:" << sim.port() << Qt::endl;
    if (!sim.waitForLink(600000)) {
        out << "no link connected" << Qt::endl;
        return 1;
    }
    QFile input;
    if (parser.isSet(script))
        input.setFileName(parser.value(script));
    if (parser.isSet(script) ? !input.open(QIODevice::ReadOnly) : !input.open(stdin, QIODevice::ReadOnly)) {
        out << "cannot read the script" << Qt::endl;
        return 1;
    }
    while (!input.atEnd()) {
        const QString line = QString::fromLatin1(input.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 4)
            continue;
        int n[4] = {};
        for (int i = 0; i < 4; ++i)
            n[i] = fields.at(i).toInt(nullptr, 16);
        QVector<int> words;
        for (int i = 4; i < fields.size(); ++i)
            words.append(fields.at(i).toInt(nullptr, 16));
        const auto answer = sim.request(jvl::MeasurexSimulator::requestText(n[0], n[1], n[2], n[3], words), 1000);
        out << line << " -> " << (answer.control == 0x06 ? "ACK" : answer.control == 0x15 ? "NAK" : "-") << ' '
            << QString::fromLatin1(answer.reply.mid(1, answer.reply.size() - 3)) << Qt::endl;
    }
    return 0;
}
