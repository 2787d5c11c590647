// wylandsim: the bus master of a legacy Wyland actuator system on loopback TCP (as a serial
// device server passes its line through) or on a pseudo-terminal, until stopped (SIGINT,
// SIGTERM). Its motors move toward the targets the driver sends.
//
//   wylandsim [--port n | --pty | --serial device] [--slaves n] [--speed codes/s]
//             [--position code] [--log]
//
// --port 0 (the default) picks a free port. The first line of output is "LISTENING <port>"
// or "PTY <path>"; with --log every command follows as one line with its answer. --help
// says so.

#include "wylandsimulator.h"

#include <simulatorcommandline.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    using jvl::WylandSimulator;
    using jvl::sim::CommandLine;
    using jvl::sim::Endpoint;
    Endpoint endpoint;
    double slaves = 2;
    double speed = 80;
    long position = -1;
    bool log = false;

    CommandLine line("wylandsim",
                     "[--port n | --pty | --serial device] [--slaves n] [--speed codes/s] [--position code] [--log]",
                     "The bus master of a legacy Wyland actuator system (the ASCII line protocol) on\n"
                     "loopback TCP, a pty or a terminal until SIGINT or SIGTERM; 8 motors per slave\n"
                     "move toward the targets of \"P\" once \"S\" starts them, on the system's time\n"
                     "(JORV_TIME_SCALE wall seconds a second). The first line of output is\n"
                     "\"LISTENING <port>\" or \"PTY <path>\".");
    line.endpointOptions(&endpoint, "TCP");
    line.option("--slaves", CommandLine::Required, "n", "slaves of 8 motors each, 1 to 16 (default 2)",
                CommandLine::number(1, 16, &slaves));
    line.option("--speed", CommandLine::Required, "codes/s",
                "motor speed in position codes per second (default 80; 0 or less: at once)",
                CommandLine::number(-1, 1e9, &speed));
    line.option("--position", CommandLine::Required, "code",
                "where every motor starts, 4 hex digits (default 87D0, 50 % with the usual scaling)",
                [&](const std::string &text) {
        char *end = nullptr;
        position = strtol(text.c_str(), &end, 16);
        return text.size() == 4 && *end == '\0' && position >= 0;
    });
    line.option("--log", CommandLine::None, "", "prints every command and its answer after the first line",
                [&](const std::string &) { return log = true; });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;

    // Nothing reads the requests back here (--log prints them as they come): none are kept, or
    // a plant's poll would grow them for hours.
    WylandSimulator sim{int(slaves), 0};
    sim.setSpeed(speed);
    for (int zone = 0; position >= 0 && zone < sim.motorCount(); ++zone)
        sim.setPosition(zone, uint16_t(position));
    if (log) {
        sim.setRequestLog([](const WylandSimulator::Request &r) {
            std::string answer;
            for (const std::string &reply : r.replies)
                answer += (answer.empty() ? "" : " | ") + reply;
            printf("%s -> %s\n", r.command.c_str(), r.answered ? answer.c_str() : "(no answer)");
            fflush(stdout);
        });
    }
    if (!sim.open(endpoint))
        return line.fail("cannot serve", sim.errorString());
    return line.serve(sim.transport().announcement(), [&sim] { sim.stop(); });
}
