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

// Turns the command line into a configured steam-box simulator and serves it until it is stopped.
// The option handlers only collect values in local variables; the simulator is built after
// parsing, because the number of slaves is fixed at construction and options may come in any
// order. Presets, faults, valve behaviour and the log hook are all applied before the endpoint
// opens, so the first request already meets the finished setup.
int main(int argc, char **argv)
{
    using jvl::ModbusSimulator;
    using jvl::SteamboxRtuSimulator;
    using jvl::sim::CommandLine;
    using jvl::sim::Endpoint;
    // A double because the number() handler stores its result in one; it is cast to int when the
    // simulator is built.
    double slaves = 1;
    Endpoint endpoint;
    bool log = false;
    bool follow = false;
    std::vector<ModbusSimulator::DeviceSetting> settings;
    std::vector<ModbusSimulator::DeviceFault> faults;

    CommandLine line("steamboxrtusim",
                     "[--slaves n] [--port p | --pty | --serial device] [--set slave:register=value] "
                     "[--failure slave:name[:code]] [--follow] [--log]",
                     "Serves steam-box slaves 1 .. n on one Modbus RTU line: RTU frames over TCP on 127.0.0.1,\n"
                     "or RTU on a terminal. Function 16 writes and function 3 reads each slave's holding\n"
                     "registers 0 .. 4095. The first line of output is \"LISTENING <port>\" or \"PTY <path>\".");
    // 247 is the highest address Modbus gives to a single slave.
    line.option("--slaves", CommandLine::Required, "n", "slaves on the line, ids 1 .. n (default 1, at most 247)",
                CommandLine::number(1, 247, &slaves));
    line.endpointOptions(&endpoint, "RTU frames over TCP");
    line.option("--set", CommandLine::Required, "slave:register=value",
                "presets a holding register of a slave (all 0 by default); repeatable", [&](const std::string &s) {
        // An entry is appended first and then filled in place, so a repeated option adds to the
        // list and settings are applied in the order given.
        settings.emplace_back();
        return ModbusSimulator::deviceSettingFromText(s, &settings.back());
    });
    line.option("--failure", CommandLine::Required, "slave:name[:code]",
                "a slave answers with a fault: none (default), no-answer, bad-checksum, wrong-slave, "
                "exception[:code] or disconnect",
                [&](const std::string &s) {
        faults.emplace_back();
        return ModbusSimulator::deviceFaultFromText(s, &faults.back());
    });
    line.option("--follow", CommandLine::None, "",
                "valves move: a set-point written to registers 999 .. 1006 sets position register 1999 .. 2006",
                [&](const std::string &) {
        follow = true;
        return true;
    });
    line.option("--log", CommandLine::None, "", "prints every request: slave, function, address, count",
                [&](const std::string &) {
        log = true;
        return true;
    });
    int code = 0;
    // When parsing says to stop, code holds the exit status to hand back.
    if (!line.parse(argc, argv, &code))
        return code;

    SteamboxRtuSimulator sim{int(slaves)};
    for (const ModbusSimulator::DeviceSetting &s : settings)
        sim.setRegister(s.device, s.address, uint16_t(s.value));
    // Runs after the presets; an option given twice for one slave reaches the simulator twice, in
    // command-line order.
    for (const ModbusSimulator::DeviceFault &f : faults)
        sim.setFailure(f.device, f.failure, f.code);
    sim.setValvesFollow(follow);
    if (log) {
        sim.setRequestHook([](const SteamboxRtuSimulator::Request &r) {
            printf("REQUEST slave=%d function=%d address=%d count=%d\n", r.slave, r.function, r.address, r.count);
            // Output to a pipe is normally buffered in blocks; without the flush a reading program
            // would see the requests late.
            fflush(stdout);
        });
    }
    // Fails, for example, when the port is already in use; nothing has been announced by then.
    if (!sim.open(endpoint))
        return line.fail("cannot serve", sim.errorString());
    // The callback holds sim by reference, which works because sim lives in main() until serve()
    // has returned.
    return line.serve(sim.announcement(), [&sim] { sim.stop(); });
}
