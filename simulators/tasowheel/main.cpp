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
// a ramp from a to b % of travel across the line instead of all at 50 %.

#include "tasowheelsimulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

int Usage()
{
    fprintf(stderr, "usage: tasowheelsim [--port n | --pty | --serial device] [--zones n] [--sensors n] "
                    "[--slaves list] [--unlocked] [--firmware x.yy] [--speed %%/s] [--ramp a-b] [--log]\n");
    return 2;
}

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

bool Number(const char *text, double low, double high, double *value)
{
    char *end = nullptr;
    *value = strtod(text, &end);
    return *text && *end == '\0' && *value >= low && *value <= high;
}

// "30-66" -> 30 and 66, each within 0 to 100.
bool ParseRamp(const std::string &text, double *from, double *to)
{
    const size_t dash = text.find('-', 1);
    return dash != std::string::npos && Number(text.substr(0, dash).c_str(), 0, 100, from)
           && Number(text.substr(dash + 1).c_str(), 0, 100, to);
}

} // namespace

int main(int argc, char **argv)
{
    using jvl::TasoWheelSimulator;
    long port = 0;
    std::string serial;
    bool pty = false;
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

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        double number = 0;
        if (arg == "--port" && more && Number(argv[i + 1], 0, 65535, &number)) {
            port = long(number);
            ++i;
        } else if (arg == "--pty") {
            pty = true;
        } else if (arg == "--serial" && more) {
            serial = argv[++i];
        } else if (arg == "--zones" && more && Number(argv[i + 1], 0, 240, &zones)) {
            ++i;
        } else if (arg == "--sensors" && more && Number(argv[i + 1], 0, 10, &sensors)) {
            ++i;
        } else if (arg == "--slaves" && more && ParseSlaves(argv[i + 1], &slaves)) {
            ++i;
        } else if (arg == "--unlocked") {
            unlocked = true;
        } else if (arg == "--firmware" && more && Number(argv[i + 1], 0, 255.99, &firmware)) {
            ++i;
        } else if (arg == "--speed" && more && Number(argv[i + 1], -1, 1e6, &speed)) {
            ++i;
        } else if (arg == "--ramp" && more && ParseRamp(argv[i + 1], &rampFrom, &rampTo)) {
            ramp = true;
            ++i;
        } else if (arg == "--log") {
            log = true;
        } else {
            return Usage();
        }
    }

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

    if (!serial.empty()) {
        if (!sim.openSerial(serial)) {
            fprintf(stderr, "tasowheelsim: cannot open %s\n", sim.errorString().c_str());
            return 1;
        }
        printf("PTY %s\n", serial.c_str());
    } else if (pty) {
        const std::string path = sim.openPty();
        if (path.empty()) {
            fprintf(stderr, "tasowheelsim: cannot create a pty: %s\n", sim.errorString().c_str());
            return 1;
        }
        printf("PTY %s\n", path.c_str());
    } else {
        if (!sim.listenRtuOverTcp(uint16_t(port))) {
            fprintf(stderr, "tasowheelsim: cannot listen: %s\n", sim.errorString().c_str());
            return 1;
        }
        printf("LISTENING %u\n", sim.port());
    }
    fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        pause();
    sim.stop();
    return 0;
}
