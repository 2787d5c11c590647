// ek9000sim: an EK9000 EtherCAT coupler on loopback Modbus TCP until stopped (SIGINT,
// SIGTERM).
//
//   ek9000sim [--port n] [--inputs n] [--outputs n] [--set word=value ...] [--valves solids|water]
//             [--fault silent|exception[:code]|disconnect] [--exception-at fc:register[:code]] [--log]
//
// The first line of output is "LISTENING <port>"; with --log every request follows as one
// line. --help says so.

#include "ek9000simulator.h"
#include "sprayvalves.h"

#include <simulatorcommandline.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// "a:b[:c]" -> a, b and c (c left as it is when absent); false unless every part is a
// whole number within 0 .. 65535.
bool ParseTriple(const std::string &text, double *a, double *b, double *c)
{
    using jvl::sim::CommandLine;
    // At least one colon is required, and the second one decides whether a third part exists.
    // "16:2053" gives 16 and 2053 and leaves c at the caller's default, while "16:2053:6" sets c
    // to 6. The && chain stops at the first bad part, so callers parse into locals and drop them
    // on false.
    const size_t first = text.find(':');
    if (first == std::string::npos)
        return false;
    const size_t second = text.find(':', first + 1);
    const std::string middle = text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                   : second - first - 1);
    return CommandLine::parseNumber(text.substr(0, first), 0, 65535, a)
           && CommandLine::parseNumber(middle, 0, 65535, b)
           && (second == std::string::npos || CommandLine::parseNumber(text.substr(second + 1), 0, 65535, c));
}

} // namespace

// Parsing only fills local variables; the simulator is built once the whole command line is
// accepted, so options may come in any order. It is then set up completely before it listens, so
// the first client already meets the chosen sizes, presets, valves and faults.
int main(int argc, char **argv)
{
    using jvl::Ek9000Simulator;
    using jvl::sim::CommandLine;
    // These are doubles because the command line's number parser stores into a double. The ranges
    // given with the options make the later casts to int and uint16_t fit.
    double port = 0;
    double inputs = Ek9000Simulator::kMaxImageWords;
    double outputs = Ek9000Simulator::kMaxImageWords;
    struct Preset { int word; uint16_t value; };
    std::vector<Preset> presets;
    Ek9000Simulator::Fault fault = Ek9000Simulator::Fault::None;
    int faultCode = 4;
    struct Chosen { int function; int address; int code; };
    std::vector<Chosen> chosen;
    bool log = false;
    bool valves = false;
    jvl::SprayValves::Beam beam = jvl::SprayValves::Beam::Solids;

    CommandLine line("ek9000sim",
                     "[--port n] [--inputs n] [--outputs n] [--set word=value] [--valves solids|water] "
                     "[--fault silent|exception[:code]|disconnect] [--exception-at fc:register[:code]] [--log]",
                     "An EK9000 EtherCAT coupler on loopback Modbus TCP until SIGINT or SIGTERM: inputs from\n"
                     "input register 0 (function 4), outputs written to holding register 2048 on (function 16)\n"
                     "and read back from input register 2048 on. The first line of output is \"LISTENING <port>\".");
    const double most = Ek9000Simulator::kMaxImageWords;
    line.option("--port", CommandLine::Required, "n", "TCP port on 127.0.0.1 (default 0: a free one)",
                CommandLine::number(0, 65535, &port));
    line.option("--inputs", CommandLine::Required, "n", "words of the input image, 1 to 2048 (default 2048)",
                CommandLine::number(1, most, &inputs));
    line.option("--outputs", CommandLine::Required, "n", "words of the output image, 1 to 2048 (default 2048)",
                CommandLine::number(1, most, &outputs));
    line.option("--set", CommandLine::Required, "word=value", "presets an input word (all 0 by default); repeatable",
                [&](const std::string &text) {
        const size_t eq = text.find('=');
        double word = 0;
        double value = 0;
        // The missing "=" is tested first: with eq at npos, eq + 1 wraps to 0 and the whole text
        // would be taken for the value. "3=77" puts 77 into input word 3.
        if (eq == std::string::npos || !CommandLine::parseNumber(text.substr(0, eq), 0, most - 1, &word)
            || !CommandLine::parseNumber(text.substr(eq + 1), 0, 65535, &value))
            return false;
        presets.push_back({int(word), uint16_t(value)});
        return true;
    });
    // The handler's assignment is also its result, so an unknown beam name leaves valves false and
    // refuses the option.
    line.option("--valves", CommandLine::Required, "beam",
                "the outputs drive the valves of a spray beam and its pressure sensors follow them: solids (three "
                "PWM words a zone, a feed line at 6 bar on input channels 0 to 2, zone z's sensors on channels "
                "8 + 4z on) or water (one PWM word and one sensor channel a zone); the feed-line and sensor words "
                "override --set",
                [&](const std::string &text) { return valves = jvl::SprayValves::beamFromName(text, &beam); });
    line.option("--fault", CommandLine::Required, "name[:code]",
                "silent, exception[:code] (default code 4) or disconnect, for every request", [&](const std::string &text) {
        const size_t colon = text.find(':');
        // Without a colon the substr length is npos, which takes the whole text as the name.
        // "exception:6" splits into "exception" and code 6, and plain "exception" keeps code 4.
        const std::string name = text.substr(0, colon);
        double code = 4;
        if (colon != std::string::npos && !CommandLine::parseNumber(text.substr(colon + 1), 1, 255, &code))
            return false;
        faultCode = int(code);
        if (name == "silent")
            fault = Ek9000Simulator::Fault::Silent;
        else if (name == "exception")
            fault = Ek9000Simulator::Fault::Exception;
        else if (name == "disconnect")
            fault = Ek9000Simulator::Fault::Disconnect;
        else
            return false;
        return true;
    });
    line.option("--exception-at", CommandLine::Required, "fc:register[:code]",
                "answers the requests of function fc (0: any) that cover the register with the exception code "
                "(default 4); repeatable",
                [&](const std::string &text) {
        double function = 0;
        double address = 0;
        double code = 4;
        // ParseTriple lets each part go up to 65535, but a Modbus exception code is a single byte
        // and 0 means none in the request log, so the code is narrowed to 1 to 255 here.
        if (!ParseTriple(text, &function, &address, &code) || code < 1 || code > 255)
            return false;
        chosen.push_back({int(function), int(address), int(code)});
        return true;
    });
    line.option("--log", CommandLine::None, "", "prints every request as one line after the first",
                [&](const std::string &) { return log = true; });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;

    Ek9000Simulator sim;
    // The sizes come first, as the presets and the valves work on the images they give.
    sim.setImageWords(int(inputs), int(outputs));
    for (const Preset &p : presets)
        sim.setInput(p.word, p.value);
    // Attached after the presets because setting a process runs it at once, which is how the
    // sensor words override --set. With 30 output words a solids beam gets 30 / 3 = 10 zones. The
    // temporary may go after this statement, since attach hands the simulator a copy of it.
    if (valves)
        jvl::SprayValves(beam, jvl::SprayValves::zonesFor(beam, int(outputs))).attach(sim);
    // The count is left at its default of -1, so the fault lasts for the whole run.
    if (fault != Ek9000Simulator::Fault::None)
        sim.setFault(fault, faultCode);
    for (const Chosen &c : chosen)
        sim.setExceptionAt(c.function, c.address, c.code);
    if (log) {
        // Runs in the simulator's thread. The flush hands each line over at once even when stdout
        // is a pipe, where it would otherwise wait in the buffer.
        sim.setRequestLog([](const Ek9000Simulator::Request &r) {
            printf("unit %d function %d register %d count %d%s\n", r.unit, r.function, r.address, r.count,
                   !r.answered ? " (no answer)" : r.exception ? " (exception)" : "");
            fflush(stdout);
        });
    }
    if (!sim.listen(uint16_t(port)))
        return line.fail("cannot serve", sim.errorString());
    return line.serve(sim.transport().announcement(), [&sim] { sim.stop(); });
}
