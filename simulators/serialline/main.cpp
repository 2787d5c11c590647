// seriallinesim: a line of serial actuators speaking the block protocol on loopback TCP (as
// a serial device server passes the line through) or on a pseudo-terminal, until stopped
// (SIGINT, SIGTERM). Positions move toward their targets.
//
//   seriallinesim [--port n | --pty | --serial device] [--zones n] [--rack [g]] [--grouped]
//                 [--lrc] [--speed counts/s] [--ramp a-b] [--log]
//
// --port 0 (the default) picks a free port. The first line of output is "LISTENING <port>"
// or "PTY <path>"; with --log every frame received follows as one line. --help says so.

#include "seriallinesimulator.h"

#include <simulatorcommandline.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The frame as one printable line: control characters as <hh>.
std::string Printable(const QByteArray &bytes)
{
    std::string text;
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "<%02X>", u);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    using jvl::SerialLineSimulator;
    using jvl::sim::CommandLine;
    using jvl::sim::Endpoint;
    Endpoint endpoint;
    SerialLineSimulator::Options options;
    double zones = 8;
    double speed = 1000.0;
    bool ramp = false;
    double rampFrom = 0.0;
    double rampTo = 0.0;
    bool log = false;

    CommandLine line("seriallinesim",
                     "[--port n | --pty | --serial device] [--zones n] [--rack [g]] [--grouped] [--lrc] "
                     "[--speed counts/s] [--ramp a-b] [--log]",
                     "A line of serial actuators speaking the block protocol on loopback TCP, a pty or a\n"
                     "terminal until SIGINT or SIGTERM; the actuators have the ids 1, 2, ... and move toward\n"
                     "their targets. The first line of output is \"LISTENING <port>\" or \"PTY <path>\".");
    line.endpointOptions(&endpoint, "TCP");
    line.option("--zones", CommandLine::Required, "n", "actuators on the line, 0 to 500 (default 8)",
                CommandLine::number(0, 500, &zones));
    line.option("--rack", CommandLine::Optional, "g",
                "a rack system: 3-digit addresses, a master per g actuators (default 8)",
                [&](const std::string &text) {
        double g = 8;
        options.rack = true;
        if (!text.empty() && !CommandLine::parseNumber(text, 1, 500, &g))
            return false;
        options.actuatorsPerRack = int(g);
        return true;
    });
    line.option("--grouped", CommandLine::None, "", "one presence bit for four ids",
                [&](const std::string &) { return options.grouped = true; });
    line.option("--lrc", CommandLine::None, "", "the LRC block check instead of CRC-8",
                [&](const std::string &) {
        options.check = jvl::serialwire::Check::Lrc;
        return true;
    });
    line.option("--speed", CommandLine::Required, "counts/s",
                "travel speed in counts per second (default 1000; 0 or less: at once)",
                CommandLine::number(-1, 1e9, &speed));
    line.option("--ramp", CommandLine::Required, "a-b",
                "starts the actuators on a ramp from a to b counts across the line (default: all at 0)",
                [&](const std::string &text) {
        return ramp = CommandLine::parseRange(text, 0, 2147483647.0, &rampFrom, &rampTo);
    });
    line.option("--log", CommandLine::None, "", "prints every frame received as one line after the first",
                [&](const std::string &) { return log = true; });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;

    SerialLineSimulator sim(int(zones), options);
    sim.setSpeed(speed);
    for (int a = 0; ramp && a < int(zones); ++a)
        sim.setPosition(a, int32_t(std::lround(zones > 1 ? rampFrom + (rampTo - rampFrom) * a / (zones - 1) : rampFrom)));
    if (log) {
        sim.setRequestLog([](const SerialLineSimulator::Request &r) {
            printf("%s -> %s%s\n", Printable(r.frame).c_str(),
                   r.reply.isEmpty() ? "(no answer)" : Printable(r.reply).c_str(), r.badCheck ? " (bad check)" : "");
            fflush(stdout);
        });
    }
    if (!sim.open(endpoint))
        return line.fail("cannot serve", sim.errorString());
    return line.serve(sim.transport().announcement(), [&sim] { sim.stop(); });
}
