// steamboxrtusim: steam-box slaves 1 .. n on one Modbus RTU line, served as RTU frames over
// TCP on 127.0.0.1 or as RTU on a terminal, until it is stopped (SIGINT, SIGTERM).
//
//   steamboxrtusim [--slaves n] [--port p | --pty | --serial device]
//                  [--set slave:register=value ...] [--failure slave:name[:code]] [--log]
//
// The first line of output is "LISTENING <port>" or "PTY <path>".

#include "steamboxrtusimulator.h"

#include <simulatorcommandline.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    using jvl::ModbusSimulator;
    using jvl::SteamboxRtuSimulator;
    using jvl::sim::CommandLine;
    using jvl::sim::Endpoint;
    double slaves = 1;
    Endpoint endpoint;
    bool log = false;
    struct Setting { int slave; int address; int value; };
    std::vector<Setting> settings;
    struct Fault { int slave; ModbusSimulator::Failure failure; int code; };
    std::vector<Fault> faults;

    CommandLine line("steamboxrtusim",
                     "[--slaves n] [--port p | --pty | --serial device] [--set slave:register=value] "
                     "[--failure slave:name[:code]] [--log]",
                     "Serves steam-box slaves 1 .. n on one Modbus RTU line: RTU frames over TCP on 127.0.0.1,\n"
                     "or RTU on a terminal. Function 16 writes and function 3 reads each slave's holding\n"
                     "registers 0 .. 4095. The first line of output is \"LISTENING <port>\" or \"PTY <path>\".");
    line.option("--slaves", CommandLine::Required, "n", "slaves on the line, ids 1 .. n (default 1, at most 247)",
                CommandLine::number(1, 247, &slaves));
    line.endpointOptions(&endpoint, "RTU frames over TCP");
    line.option("--set", CommandLine::Required, "slave:register=value",
                "presets a holding register of a slave (all 0 by default); repeatable", [&](const std::string &s) {
        const size_t colon = s.find(':');
        const size_t eq = s.find('=');
        if (colon == std::string::npos || eq == std::string::npos || eq < colon)
            return false;
        settings.push_back({atoi(s.c_str()), atoi(s.c_str() + colon + 1), atoi(s.c_str() + eq + 1)});
        return true;
    });
    line.option("--failure", CommandLine::Required, "slave:name[:code]",
                "a slave answers with a fault: none (default), no-answer, bad-checksum, wrong-slave, "
                "exception[:code] or disconnect",
                [&](const std::string &s) {
        const size_t colon = s.find(':');
        if (colon == std::string::npos)
            return false;
        std::string name = s.substr(colon + 1);
        int code = 0;
        const size_t second = name.find(':');
        if (second != std::string::npos) {
            code = atoi(name.c_str() + second + 1);
            name.resize(second);
        }
        bool ok = false;
        const ModbusSimulator::Failure failure = ModbusSimulator::failureFromName(name, &ok);
        faults.push_back({atoi(s.c_str()), failure, code});
        return ok;
    });
    line.option("--log", CommandLine::None, "", "prints every request: slave, function, address, count",
                [&](const std::string &) {
        log = true;
        return true;
    });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;

    SteamboxRtuSimulator sim{int(slaves)};
    for (const Setting &s : settings)
        sim.setRegister(s.slave, s.address, uint16_t(s.value));
    for (const Fault &f : faults)
        sim.setFailure(f.slave, f.failure, f.code);
    if (log) {
        sim.setRequestHook([](const SteamboxRtuSimulator::Request &r) {
            printf("REQUEST slave=%d function=%d address=%d count=%d\n", r.slave, r.function, r.address, r.count);
            fflush(stdout);
        });
    }
    if (!sim.open(endpoint))
        return line.fail("cannot serve", sim.errorString());
    return line.serve(sim.announcement(), [&sim] { sim.stop(); });
}
