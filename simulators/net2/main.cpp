// net2sim: a Net2 server for demos on 127.0.0.1, serving the items given on the command line
// ("--item ID:PATH:TYPE:v1,v2,..."; TYPE 0 8-bit, 1 16-bit, 2 32-bit, 3 float, 4 double).
// The first line of output is "LISTENING <port>", as with the other simulators.
// With "--repeat SECONDS" the items are new again every period, as a scanner's profiles are at
// every scan, so that a polling client reads them over and over; "--noise N" moves their
// non-zero values at random by up to +-N at each repeat, so that no two scans are equal;
// "--count ID:PATH" serves a 32-bit item that counts the repeats (in tens), the QCS's heartbeat.
#include "net2simulator.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>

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
    const QCommandLineOption repeat(QStringLiteral("repeat"),
                                    QStringLiteral("Report every item as new every so many seconds (0: once)."),
                                    QStringLiteral("seconds"), QStringLiteral("0"));
    parser.addOption(port);
    parser.addOption(item);
    const QCommandLineOption noise(QStringLiteral("noise"),
                                   QStringLiteral("With --repeat, move non-zero values at random by up to +-N."),
                                   QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("With --repeat, an item ID:PATH that counts the repeats."),
                                   QStringLiteral("item"));
    parser.addOption(repeat);
    parser.addOption(noise);
    parser.addOption(count);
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
    bool repeatOk = false, noiseOk = false;
    const double seconds = parser.value(repeat).toDouble(&repeatOk);
    const double spread = parser.value(noise).toDouble(&noiseOk);
    if (!repeatOk || seconds < 0 || !noiseOk || spread < 0) {
        out << "bad repeat period '" << parser.value(repeat) << "' or noise '" << parser.value(noise) << "'" << Qt::endl;
        return 1;
    }
    sim.repeatItems(int(seconds * 1000), spread);
    QTimer counting;
    if (parser.isSet(count)) {
        const QStringList parts = parser.value(count).split(QLatin1Char(':'));
        bool idOk = false, pathOk = false;
        const qint32 id = parts.value(0).toInt(&idOk);
        const qint32 path = parts.value(1).toInt(&pathOk);
        if (parts.size() != 2 || !idOk || !pathOk || seconds <= 0) {
            out << "bad count item '" << parser.value(count) << "' (ID:PATH, with --repeat)" << Qt::endl;
            return 1;
        }
        constexpr quint8 kInt32 = 2;
        sim.setItem(id, path, kInt32, {0});
        // In tens: the noise of --noise moves it by less than a step.
        QObject::connect(&counting, &QTimer::timeout, &sim, [&sim, id, path] {
            static qint32 beats = 0;
            beats = beats < 100000000 ? beats + 10 : 10;
            sim.setItem(id, path, kInt32, {beats});
        });
        counting.start(int(seconds * 1000));
    }
    out << "LISTENING " << sim.port() << Qt::endl;
    return app.exec();
}
