// tasowheelsim: a line of Tasowheel slave controllers on loopback RTU over TCP or on a
// pseudo-terminal, until stopped (SIGINT, SIGTERM). Actuators move toward their setpoints.
//
//   tasowheelsim [--port n | --pty | --serial device] [--zones n] [--sensors n]
//                [--slaves list] [--unlocked] [--firmware x.yy] [--speed %/s] [--ramp a-b] [--log]
//
// --zones actuators (default 1) and --sensors pressure sensors (default 0) answer to the
// slave ids 1, 2, ... in that order unless --slaves lists them ("1-8,12,247"). --port 0
// (the default) picks a free port. The first line of output is "LISTENING <port>" or
// "PTY <path>"; with --log every request follows as one line. --ramp starts the actuators on
// a ramp from a to b % of travel across the line instead of all at 50 %. --help says so.

#include "tasowheelsimulator.h"

#include <simulatorcommandline.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// "1-8,12" -> 1 2 3 4 5 6 7 8 12; false for anything else or an id outside 1 to 247.
bool ParseSlaves(const std::string &text, std::vector<int> *ids)
{
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char *end = nullptr;
        const long first = strtol(item.c_str(), &end, 10);
        long last = first;
        if (*end == '-')
            last = strtol(end + 1, &end, 10);
        if (item.empty() || *end != '\0' || first < 1 || last > 247 || last < first)
            return false;
        for (long id = first; id <= last; ++id)
            ids->push_back(int(id));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    using jvl::TasoWheelSimulator;
    using jvl::sim::CommandLine;
    using jvl::sim::Endpoint;
    Endpoint endpoint;
    double zones = 1;
    double sensors = 0;
    std::vector<int> slaves;
    bool unlocked = false;
    double firmware = 4.06;
    double speed = 10.0;
    bool ramp = false;
    double rampFrom = 50.0;
    double rampTo = 50.0;
    bool log = false;

    CommandLine line("tasowheelsim",
                     "[--port n | --pty | --serial device] [--zones n] [--sensors n] [--slaves list] "
                     "[--unlocked] [--firmware x.yy] [--speed %/s] [--ramp a-b] [--log]",
                     "A line of Tasowheel slave controllers on loopback RTU over TCP, a pty or a terminal\n"
                     "until SIGINT or SIGTERM; its actuators move toward their setpoints. The units answer\n"
                     "to the slave ids 1, 2, ... (actuators first, then sensors) unless --slaves lists them.\n"
                     "The first line of output is \"LISTENING <port>\" or \"PTY <path>\".");
    line.endpointOptions(&endpoint, "RTU over TCP");
    auto number = &CommandLine::number;
    line.option("--zones", CommandLine::Required, "n", "actuators, 0 to 240 (default 1)", number(0, 240, &zones));
    line.option("--sensors", CommandLine::Required, "n", "purge-air pressure sensors, 0 to 10 (default 0)",
                number(0, 10, &sensors));
    line.option("--slaves", CommandLine::Required, "list",
                "slave ids of the units in order, as \"1-8,12,247\" (default 1, 2, ...)",
                [&](const std::string &text) { return ParseSlaves(text, &slaves); });
    line.option("--unlocked", CommandLine::None, "", "starts with the setup registers open (default: locked)",
                [&](const std::string &) { return unlocked = true; });
    line.option("--firmware", CommandLine::Required, "x.yy", "firmware version the units report (default 4.06)",
                number(0, 255.99, &firmware));
    line.option("--speed", CommandLine::Required, "%/s",
                "travel speed of the actuators in % of travel per second (default 10; 0 or less: at once)",
                number(-1, 1e6, &speed));
    line.option("--ramp", CommandLine::Required, "a-b",
                "starts the actuators on a ramp from a to b % of travel across the line (default: all at 50 %)",
                [&](const std::string &text) { return ramp = CommandLine::parseRange(text, 0, 100, &rampFrom, &rampTo); });
    line.option("--log", CommandLine::None, "", "prints every request as one line after the first",
                [&](const std::string &) { return log = true; });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;

    TasoWheelSimulator sim;
    const int units = int(zones) + int(sensors);
    if (units < 1 || (!slaves.empty() && int(slaves.size()) != units)) {
        fprintf(stderr, "tasowheelsim: %d units need as many slave ids\n", units);
        return 2;
    }
    const int major = int(firmware);
    const int minor = int((firmware - major) * 100 + 0.5);
    for (int u = 0; u < units; ++u) {
        sim.addUnit(slaves.empty() ? u + 1 : slaves[size_t(u)],
                    u < int(zones) ? TasoWheelSimulator::Kind::Actuator : TasoWheelSimulator::Kind::PressureSensor);
        sim.setRegisterLockOpen(u, unlocked);
        sim.setFirmware(u, major, minor);
    }
    for (int u = 0; ramp && u < int(zones); ++u)
        sim.setPosition(u, zones > 1 ? rampFrom + (rampTo - rampFrom) * u / (zones - 1) : rampFrom);
    sim.setSpeed(speed);
    if (log) {
        sim.setRequestLog([](const TasoWheelSimulator::Request &r) {
            printf("slave %d function %d address 0x%04X count %d%s\n", r.slave, r.function, r.address, r.count,
                   r.answered ? "" : " (no answer)");
            fflush(stdout);
        });
    }
    if (!sim.open(endpoint))
        return line.fail("cannot serve", sim.errorString());
    return line.serve(sim.transport().announcement(), [&sim] { sim.stop(); });
}
