// qnxroutersim: a QNX data router on loopback until it is stopped (SIGINT, SIGTERM).
//
//   qnxroutersim --listen [port] | --connect port
//                [--article name:type:count ...] [--heartbeat ms] [--silent]
//
// --listen serves bridge clients on 127.0.0.1 (port 0 or none: a free one); --connect
// dials a listening bridge on 127.0.0.1. Each --article offers an article of that value
// type code and element count; --silent leaves subscriptions unanswered. The first line
// of output is "LISTENING <port>" or "CONNECTING <port>"; then one line per message
// received: its command and length. --help says so.

#include "qnxroutersimulator.h"

#include <simulatorcommandline.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

int main(int argc, char **argv)
{
    using jvl::sim::CommandLine;
    CommandLine line("qnxroutersim", "--listen [port] | --connect port [--article name:type:count] "
                                     "[--heartbeat ms] [--silent]",
                     "A QNX data router on 127.0.0.1 until SIGINT or SIGTERM; one of --listen and --connect\n"
                     "is needed. The first line of output is \"LISTENING <port>\" or \"CONNECTING <port>\";\n"
                     "then one line per message received: its command and length.");
    QCoreApplication app(argc, argv);
    jvl::QnxRouterSimulator router;
    bool listen = false;
    bool dial = false;
    quint16 port = 0;
    const struct { const char *name; const char *help; } modes[] = {
        {"--listen", "serves bridge clients on 127.0.0.1 (no port or 0: a free one)"},
        {"--connect", "dials a listening bridge on 127.0.0.1 at that port"}};
    for (const auto &m : modes) {
        const char *mode = m.name;
        line.option(mode, CommandLine::Optional, "port", m.help, [&, mode](const std::string &value) {
            (mode == std::string("--listen") ? listen : dial) = true;
            if (!value.empty())
                port = QString::fromStdString(value).toUShort();
            return true;
        });
    }
    line.option("--article", CommandLine::Required, "name:type:count",
                "offers an article of that value type code and element count (none by default); "
                "repeatable",
                [&](const std::string &value) {
        const QStringList f = QString::fromStdString(value).split(QLatin1Char(':'));
        if (f.size() != 3)
            return false;
        router.addArticle(f.at(0), f.at(1).toInt(), f.at(2).toInt(), jvl::QnxRouterSimulator::Offer::Header,
                          f.at(1).toInt() == 5 ? 16 : 0);
        return true;
    });
    line.option("--heartbeat", CommandLine::Required, "ms",
                "sends a heartbeat every ms milliseconds (default 0: none)", [&](const std::string &value) {
        router.setHeartbeatPeriod(QString::fromStdString(value).toInt());
        return true;
    });
    line.option("--silent", CommandLine::None, "", "leaves subscriptions unanswered (default: answered)",
                [&](const std::string &) {
        router.setAnswerSubscriptions(false);
        return true;
    });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;
    if (listen == dial || (dial && port == 0))
        return line.usageError();

    QTextStream out(stdout);
    if (listen) {
        if (!router.listen(port))
            return line.fail("cannot listen", "127.0.0.1:" + std::to_string(port));
        if (!line.announce("LISTENING " + std::to_string(router.port())))
            return 1;
    } else {
        router.connectTo(port);
        if (!line.announce("CONNECTING " + std::to_string(port)))
            return 1;
    }
    QObject::connect(&router, &jvl::QnxRouterSimulator::messageReceived, [&out](const QByteArray &m) {
        out << (m.isEmpty() ? QStringLiteral("(empty)") : QString(QLatin1Char(m.at(0)))) << " " << m.size()
            << Qt::endl;
    });
    // Queued, so that a stop before the loop runs is not lost.
    line.onStop([&app] { QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection); });
    return app.exec();
}
