// cpxsim: Festo CPX-FB36 valve terminals, one per zone group, each on a loopback TCP port,
// until it is stopped (SIGINT, SIGTERM).
//
//   cpxsim [--groups n] [--port base] [--set group:word=value ...] [--failure group:name[:code]] [--follow] [--log]
//
// The first line of output is "LISTENING <port of group 0> <port of group 1> ...".

#include "cpxsimulator.h"

#include <simulatorcommandline.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The options are first collected and then applied, since --groups may come after a --set or
// --failure that names a group. The simulator is fully set up before it listens, so the first
// request already meets the presets, faults and log.
int main(int argc, char **argv)
{
    using jvl::CpxSimulator;
    using jvl::ModbusSimulator;
    using jvl::sim::CommandLine;
    // Doubles because CommandLine::number fills a double; they are converted once the range has
    // been checked.
    double groups = 1;
    double basePort = 0;
    bool log = false;
    bool follow = false;
    std::vector<ModbusSimulator::DeviceSetting> settings;
    std::vector<ModbusSimulator::DeviceFault> faults;

    CommandLine line("cpxsim",
                     "[--groups n] [--port base] [--set group:word=value] [--failure group:name[:code]] [--follow] [--log]",
                     "Serves Festo CPX-FB36 terminals over Modbus TCP on 127.0.0.1, one per zone group:\n"
                     "function 16 writes the output registers from 40001, function 3 reads the input registers\n"
                     "from 45392 (and the outputs back from 40001). The first line of output is\n"
                     "\"LISTENING <port> ...\", one port per group.");
    line.option("--groups", CommandLine::Required, "n", "terminals, one per zone group (default 1, at most 32)",
                CommandLine::number(1, 32, &groups));
    // The limit of 65000 leaves room for the ports that follow: 32 groups end at 65031, still a
    // 16-bit port.
    line.option("--port", CommandLine::Required, "base",
                "port of group 0, the others following (default 0: free ports)", CommandLine::number(0, 65000, &basePort));
    line.option("--set", CommandLine::Required, "group:word=value",
                "presets an input register word (0 from 45392) of a group's terminal (all 0 by default); repeatable",
                [&](const std::string &s) {
        // The entry is added first so that the parser has a place to fill; a repeated option adds
        // another one.
        settings.emplace_back();
        return ModbusSimulator::deviceSettingFromText(s, &settings.back());
    });
    line.option("--failure", CommandLine::Required, "group:name[:code]",
                "a group's terminal answers with a fault: none (default), no-answer, bad-checksum, wrong-slave, "
                "exception[:code] or disconnect",
                [&](const std::string &s) {
        faults.emplace_back();
        return ModbusSimulator::deviceFaultFromText(s, &faults.back());
    });
    line.option("--follow", CommandLine::None, "",
                "the steam valves move: a zone whose solenoid valve is open takes the converter's word as its "
                "position input",
                [&](const std::string &) {
        follow = true;
        return true;
    });
    line.option("--log", CommandLine::None, "", "prints every request: group, unit, function, address, count",
                [&](const std::string &) {
        log = true;
        return true;
    });
    // A false result ends the program with the code parse has set, as after --help, which exits
    // with 0.
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;

    CpxSimulator sim{int(groups)};
    // For 1:3=1000 this sets register 45395 of the second terminal. setInput ignores a group or
    // word out of range.
    for (const ModbusSimulator::DeviceSetting &s : settings)
        sim.setInput(s.device, s.address, uint16_t(s.value));
    // No count is passed, so the fault stays in force for the whole run.
    for (const ModbusSimulator::DeviceFault &f : faults)
        sim.setFailure(f.device, f.failure, f.code);
    sim.setValvesFollow(follow);
    if (log) {
        sim.setRequestHook([](const CpxSimulator::Request &r) {
            printf("REQUEST group=%d unit=%d function=%d address=%d count=%d\n", r.group, r.unit, r.function,
                   r.address, r.count);
            // Output to a pipe is buffered, so without the flush a program reading the log would
            // get its lines late.
            fflush(stdout);
        });
    }
    if (!sim.listen(uint16_t(basePort)))
        return line.fail("cannot serve", sim.errorString());
    // Built after listen, because free ports are known only then. The order of the ports is the
    // order of the groups, which readers count on.
    std::string announcement = "LISTENING";
    for (int g = 0; g < sim.groups(); ++g)
        announcement += " " + std::to_string(sim.port(g));
    return line.serve(announcement, [&sim] { sim.stop(); });
}
