#ifndef JVL_TASOWHEELPARAMETERS_H
#define JVL_TASOWHEELPARAMETERS_H

#include <QtCore/QStringList>

namespace jvl {

// The creation parameters of a Tasowheel instance, read from the argument list of Load:
//   PREFIX=<word>       tag prefix word after the instance name [TasoWheel]
//   LINKS=<n>           number of Modbus links, 1 to 8 [the number of LINK<i> entries, at
//                       least 1]; .Link.StatusBits has one bit per link for eight links
//   LINK<i>=<settings>  settings of link i, counted from 1: "device,baud,parity,data,stop"
//                       for serial RTU, "host[:port]" for RTU over TCP [COM4,19200,N,8,1]
//   SYSTEM=<type>       actuator system type, 1 to 51 [50]
//   ZONES=<n>           actuator zones, 1 to 240 [1]
//   SENSORS=<n>         purge-air pressure sensor units, 0 to 10 [0]
// A value out of range or not a number falls back to its default; lines gets one line for
// each such word and each word not understood (words after a gap in LINK<i> among them).
struct TasoWheelParameters
{
    static const int kMaxLinks = 8;

    QString prefixWord = QStringLiteral("TasoWheel");
    QStringList linkSettings{QStringLiteral("COM4,19200,N,8,1")};  // one per link, at least one
    int actuatorSystem = 50;
    int nbrZones = 1;
    int nbrSensors = 0;

    static QString defaultLinkSettings() { return QStringLiteral("COM4,19200,N,8,1"); }
    static TasoWheelParameters FromArguments(const QStringList &arguments, QStringList *lines = nullptr);
};

} // namespace jvl

#endif // JVL_TASOWHEELPARAMETERS_H
