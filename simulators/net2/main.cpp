// net2sim: a Net2 server for demos on 127.0.0.1, serving the items given on the command line
// ("--item ID:PATH:TYPE:v1,v2,..."; TYPE 0 8-bit, 1 16-bit, 2 32-bit, 3 float, 4 double).
#include "net2simulator.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Net2 server simulator on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption item(QStringLiteral("item"), QStringLiteral("An item: ID:PATH:TYPE:v1,v2,..."),
                                  QStringLiteral("item"));
    parser.addOption(port);
    parser.addOption(item);
    parser.process(app);

    jvl::Net2Simulator sim;
    QTextStream out(stdout);
    for (const QString &given : parser.values(item)) {
        const QStringList parts = given.split(QLatin1Char(':'));
        if (parts.size() != 4) {
            out << "bad item '" << given << "'" << Qt::endl;
            return 1;
        }
        QVector<QVariant> values;
        for (const QString &v : parts.at(3).split(QLatin1Char(','), Qt::SkipEmptyParts))
            values.append(v.toDouble());
        sim.setItem(parts.at(0).toInt(), parts.at(1).toInt(), quint8(parts.at(2).toUInt()), values);
    }
    if (!sim.listen(quint16(parser.value(port).toUInt()))) {
        out << "cannot listen on 127.0.0.1:" << parser.value(port) << Qt::endl;
        return 1;
    }
    out << "net2sim listening on 127.0.0.1:" << sim.port() << Qt::endl;
    return app.exec();
}
