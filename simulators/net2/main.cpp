// net2sim: a Net2 server for demos on 127.0.0.1, serving the items given on the command line
// ("--item ID:PATH:TYPE:v1,v2,..."; TYPE 0 8-bit, 1 16-bit, 2 32-bit, 3 float, 4 double).
// The first line of output is "LISTENING <port>", as with the other simulators.
// With "--repeat SECONDS" the items are new again every period, as a scanner's profiles are at
// every scan, so that a polling client reads them over and over; "--noise N" moves their
// non-zero values at random by up to +-N at each repeat, so that no two scans are equal;
// "--count ID:PATH" serves a 32-bit item that counts the repeats (in tens), the QCS's heartbeat.
#include "net2simulator.h"

#include <simulatorcommandline.h>
#include <simulatortransport.h>

#include <QtCore/QStringList>

int main(int argc, char *argv[])
{
    using jvl::sim::CommandLine;
    CommandLine line("net2sim", "[--port n] [--item ID:PATH:TYPE:v1,v2,...] [--repeat seconds] [--noise n] [--count ID:PATH]",
                     "A Net2 server of a QCS on 127.0.0.1 until SIGINT or SIGTERM. The first line of output\n"
                     "is \"LISTENING <port>\".");
    jvl::Net2Simulator sim;
    double port = 0;
    double seconds = 0;
    double spread = 0;
    line.option("--port", CommandLine::Required, "n", "TCP on 127.0.0.1 port n (default 0: a free one)",
                CommandLine::number(0, 65535, &port));
    line.option("--item", CommandLine::Required, "ID:PATH:TYPE:v1,v2,...",
                "an item with its value type (0 8-bit, 1 16-bit, 2 32-bit, 3 float, 4 double) and values; "
                "repeatable", [&sim](const std::string &given) {
        const QStringList parts = QString::fromStdString(given).split(QLatin1Char(':'));
        bool ok[3] = {false, false, false};
        if (parts.size() != 4)
            return false;
        const int id = parts.at(0).toInt(&ok[0]);
        const int path = parts.at(1).toInt(&ok[1]);
        const uint type = parts.at(2).toUInt(&ok[2]);
        if (!ok[0] || !ok[1] || !ok[2] || type > 5)
            return false;
        QVector<QVariant> values;
        for (const QString &v : parts.at(3).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool number = false;
            values.append(v.toDouble(&number));
            if (!number)
                return false;
        }
        sim.setItem(id, path, quint8(type), values);
        return true;
    });
    line.option("--repeat", CommandLine::Required, "seconds",
                "reports every item as new every so many seconds (default 0: once)",
                CommandLine::number(0, 86400, &seconds));
    line.option("--noise", CommandLine::Required, "n",
                "with --repeat, moves non-zero values at random by up to +-n (default 0)",
                CommandLine::number(0, 1e9, &spread));
    bool counting = false;
    qint32 counterId = 0;
    qint32 counterPath = 0;
    line.option("--count", CommandLine::Required, "ID:PATH",
                "with --repeat, a 32-bit item that counts the repeats in tens (the QCS's heartbeat)",
                [&](const std::string &given) {
        const QStringList parts = QString::fromStdString(given).split(QLatin1Char(':'));
        bool idOk = false;
        bool pathOk = false;
        counterId = parts.value(0).toInt(&idOk);
        counterPath = parts.value(1).toInt(&pathOk);
        counting = parts.size() == 2 && idOk && pathOk;
        return counting;
    });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;
    if (!sim.listen(quint16(port)))
        return line.fail("cannot serve", sim.transport().errorString());
    if (counting && seconds <= 0)
        return line.usageError();
    if (counting)
        sim.countRepeats(counterId, counterPath);
    sim.repeatItems(int(seconds * 1000), spread);
    return line.serve(sim.transport().announcement(), [&sim] { sim.stop(); });
}
