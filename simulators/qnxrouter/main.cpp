// qnxroutersim: a QNX data router on loopback until it is stopped (SIGINT, SIGTERM).
//
//   qnxroutersim --listen [port] | --connect port
//                [--article name:type:count ...] [--heartbeat ms] [--silent]
//
// --listen serves bridge clients on 127.0.0.1 (port 0 or none: a free one); --connect
// dials a listening bridge on 127.0.0.1. Each --article offers an article of that value
// type code and element count; --silent leaves subscriptions unanswered. The first line
// of output is "LISTENING <port>" or "CONNECTING <port>"; then one line per message
// received: its command and length.

#include "qnxroutersimulator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

#include <csignal>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: qnxroutersim --listen [port] | --connect port "
                           "[--article name:type:count] [--heartbeat ms] [--silent]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });

    jvl::QnxRouterSimulator router;
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    bool listen = false;
    bool dial = false;
    quint16 port = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--"));
        if (a == QLatin1String("--listen") || a == QLatin1String("--connect")) {
            (a == QLatin1String("--listen") ? listen : dial) = true;
            if (hasValue)
                port = args.at(++i).toUShort();
        } else if (a == QLatin1String("--article") && hasValue) {
            const QStringList f = args.at(++i).split(QLatin1Char(':'));
            if (f.size() != 3)
                return usage();
            router.addArticle(f.at(0), f.at(1).toInt(), f.at(2).toInt(), jvl::QnxRouterSimulator::Offer::Header,
                              f.at(1).toInt() == 5 ? 16 : 0);
        } else if (a == QLatin1String("--heartbeat") && hasValue) {
            router.setHeartbeatPeriod(args.at(++i).toInt());
        } else if (a == QLatin1String("--silent")) {
            router.setAnswerSubscriptions(false);
        } else {
            return usage();
        }
    }
    if (listen == dial || (dial && port == 0))
        return usage();
    if (listen) {
        if (!router.listen(port)) {
            QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << "\n";
            return 1;
        }
        out << "LISTENING " << router.port() << Qt::endl;
    } else {
        router.connectTo(port);
        out << "CONNECTING " << port << Qt::endl;
    }
    QObject::connect(&router, &jvl::QnxRouterSimulator::messageReceived, [&out](const QByteArray &m) {
        out << (m.isEmpty() ? QStringLiteral("(empty)") : QString(QLatin1Char(m.at(0)))) << " " << m.size()
            << Qt::endl;
    });
    return app.exec();
}
