// modbussim: serves one Modbus slave over loopback TCP or a pseudo-terminal until it is
// stopped (SIGINT, SIGTERM).
//
//   modbussim --tcp [port] | --rtu-tcp [port] | --rtu [device] | --ascii [device]
//             [--slave n] [--failure none|no-answer|bad-checksum|wrong-slave|exception[:code]]
//             [--set hr|ir|co|di:address=value ...]
//
// Without a device, --rtu and --ascii create a pty and print its path. The first line of
// output is "LISTENING <port>" or "PTY <path>".

#include "modbussimulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

int Usage()
{
    fprintf(stderr, "usage: modbussim --tcp [port] | --rtu-tcp [port] | --rtu [device] | "
                    "--ascii [device] [--slave n] [--failure name[:code]] "
                    "[--set hr|ir|co|di:address=value]\n");
    return 2;
}

bool Next(int argc, char **argv, int i)
{
    return i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0;
}

} // namespace

int main(int argc, char **argv)
{
    using jvl::ModbusSimulator;
    ModbusSimulator::Framing framing = ModbusSimulator::Framing::Tcp;
    bool haveMode = false;
    std::string target;
    int slave = 1;
    ModbusSimulator::Failure failure = ModbusSimulator::Failure::None;
    int exceptionCode = 0;
    struct Setting { ModbusSimulator::Table table; int address; int value; };
    std::vector<Setting> settings;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tcp" || arg == "--rtu-tcp" || arg == "--rtu" || arg == "--ascii") {
            framing = arg == "--tcp" ? ModbusSimulator::Framing::Tcp
                    : arg == "--rtu-tcp" ? ModbusSimulator::Framing::RtuOverTcp
                    : arg == "--rtu" ? ModbusSimulator::Framing::Rtu
                                     : ModbusSimulator::Framing::Ascii;
            haveMode = true;
            if (Next(argc, argv, i))
                target = argv[++i];
        } else if (arg == "--slave" && Next(argc, argv, i)) {
            slave = atoi(argv[++i]);
        } else if (arg == "--failure" && Next(argc, argv, i)) {
            std::string name = argv[++i];
            const size_t colon = name.find(':');
            if (colon != std::string::npos) {
                exceptionCode = atoi(name.c_str() + colon + 1);
                name.resize(colon);
            }
            bool ok = false;
            failure = ModbusSimulator::failureFromName(name, &ok);
            if (!ok)
                return Usage();
        } else if (arg == "--set" && Next(argc, argv, i)) {
            const std::string s = argv[++i];
            const size_t colon = s.find(':');
            const size_t eq = s.find('=');
            if (colon == std::string::npos || eq == std::string::npos || eq < colon)
                return Usage();
            const std::string t = s.substr(0, colon);
            ModbusSimulator::Table table;
            if (t == "hr") table = ModbusSimulator::HoldingRegisters;
            else if (t == "ir") table = ModbusSimulator::InputRegisters;
            else if (t == "co") table = ModbusSimulator::Coils;
            else if (t == "di") table = ModbusSimulator::DiscreteInputs;
            else return Usage();
            settings.push_back({table, atoi(s.c_str() + colon + 1), atoi(s.c_str() + eq + 1)});
        } else {
            return Usage();
        }
    }
    if (!haveMode)
        return Usage();

    ModbusSimulator sim(slave);
    sim.setFailure(failure, exceptionCode);
    for (const auto &s : settings)
        sim.setValue(s.table, s.address, uint16_t(s.value));

    if (framing == ModbusSimulator::Framing::Tcp || framing == ModbusSimulator::Framing::RtuOverTcp) {
        if (!sim.listenTcp(framing, uint16_t(target.empty() ? 0 : atoi(target.c_str())))) {
            fprintf(stderr, "modbussim: cannot listen: %s\n", sim.errorString().c_str());
            return 1;
        }
        printf("LISTENING %u\n", sim.port());
    } else if (target.empty()) {
        const std::string path = sim.openPty(framing);
        if (path.empty()) {
            fprintf(stderr, "modbussim: cannot create a pty: %s\n", sim.errorString().c_str());
            return 1;
        }
        printf("PTY %s\n", path.c_str());
    } else {
        if (!sim.openSerial(framing, target)) {
            fprintf(stderr, "modbussim: cannot open %s\n", sim.errorString().c_str());
            return 1;
        }
        printf("PTY %s\n", target.c_str());
    }
    fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        pause();
    sim.stop();
    return 0;
}
