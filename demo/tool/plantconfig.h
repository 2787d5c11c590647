#ifndef JORV_PLANTCONFIG_H
#define JORV_PLANTCONFIG_H

// The plant in simulation: demo/plant/ holds one file per control loop, <loop>.ini, each a
// CD control instance with the actuator driver it drives, the simulators the driver talks to
// and the forms the window docks:
//
//   [Loop]
//   title=Tasowheel actuators, Modbus RTU on TCP
//   control=CD1                ; the CD control instance whose figures are watched
//   seed=../demo.seed          ; optional, default <loop>.seed beside the file
//   [Simulators]               ; programs of build/bin, each printing "LISTENING <port>" first
//   size=1
//   1\name=LINE                ; @LINE@ in the arguments and seed lines becomes its port
//   1\program=tasowheelsim
//   1\arguments=--port 0 --zones 10   ; words separated by spaces
//   [Plugins]                  ; entries of the daemon's plug-in list, as in the host's ini
//   size=2
//   1\name=jorv3cdcontrol
//   1\instance=CD1
//   1\arguments=--mt
//   ...
//   [Window]                   ; entries of the window host's list
//   ...
//
// @PLANT_DIR@ in the arguments of simulators and plug-ins becomes the folder of the loop
// files (absolute), for files kept beside them.
//
// The plant's configuration is the loops put together: the host's ini with the lists
// "PlantPlugins" (a multi-peer instance "Peer" serving loopback, then every loop's plug-ins)
// and "PlantWindow", and one seed file of every loop's lines, the ports filled in.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {
namespace demo {

struct PlantSimulator
{
    QString name;  // "LINE"
    QString program;
    QStringList arguments;
};

struct PlantEntry
{
    QString name;
    QString instance;
    QStringList arguments;
};

struct PlantLoop
{
    QString id;  // the file's base name
    QString title;
    QString control;
    QString seedFile;  // absolute; empty when the loop seeds nothing
    QList<PlantSimulator> simulators;
    QList<PlantEntry> plugins;
    QList<PlantEntry> window;

    // "<loop>.<simulator>", the key of a simulator's port.
    QString portKey(const PlantSimulator &simulator) const { return id + QLatin1Char('.') + simulator.name; }
};

extern const char kPlantPluginList[];  // "PlantPlugins"
extern const char kPlantWindowList[];  // "PlantWindow"
extern const char kPlantSeedFile[];    // "plant.seed"

// Every <loop>.ini of the folder in loop order (by control instance, CD2 before CD10);
// false with the first fault in *error. The key files the loops name ("*.key" beside them)
// are made readable by their owner alone.
bool ReadPlantLoops(const QString &folder, QList<PlantLoop> *loops, QString *error);

// Picks loops by id ("tasowheel,lvm6"; "all" for every loop); false naming an unknown one.
bool SelectPlantLoops(const QList<PlantLoop> &loops, const QString &ids, QList<PlantLoop> *selected,
                      QString *error);

// Writes jorv3.1.ini and plant.seed into the configuration directory for the loops, with
// their simulators' ports (by portKey) and the peer port filled in; false when a port is
// missing or a file cannot be written.
bool WritePlantConfiguration(const QString &configurationPath, const QList<PlantLoop> &loops,
                             const QHash<QString, quint16> &ports, quint16 peerPort, QString *error);

} // namespace demo
} // namespace jvl

#endif // JORV_PLANTCONFIG_H
