// modbussim: serves one Modbus slave over loopback TCP or a pseudo-terminal until it is
// stopped (SIGINT, SIGTERM).
//
//   modbussim --tcp [port] | --rtu-tcp [port] | --rtu [device] | --ascii [device]
//             [--slave n] [--failure none|no-answer|bad-checksum|wrong-slave|exception[:code]|disconnect]
//             [--set hr|ir|co|di:address=value ...]
//
// Without a device, --rtu and --ascii create a pty and print its path. The first line of
// output is "LISTENING <port>" or "PTY <path>".

#include "modbussimulator.h"

#include <simulatorcommandline.h>

#include <cstdlib>
#include <string>

// The option callbacks only fill the locals below. The simulator is made after the whole line has
// been parsed, so the options may come in whatever order.
int main(int argc, char **argv)
{
    using jvl::ModbusSimulator;
    using jvl::sim::CommandLine;
    using jvl::sim::Endpoint;
    ModbusSimulator::Framing framing = ModbusSimulator::Framing::Tcp;
    // Needed because framing starts out as Tcp and so cannot tell whether a mode was given.
    bool haveMode = false;
    Endpoint endpoint;
    int slave = 1;
    ModbusSimulator::Failure failure = ModbusSimulator::Failure::None;
    int exceptionCode = 0;
    struct Setting { ModbusSimulator::Table table; int address; int value; };
    std::vector<Setting> settings;

    CommandLine line("modbussim",
                     "--tcp [port] | --rtu-tcp [port] | --rtu [device] | --ascii [device] [--slave n] "
                     "[--failure name[:code]] [--set hr|ir|co|di:address=value]",
                     "Serves one Modbus slave on 127.0.0.1 or on a terminal until SIGINT or SIGTERM; one of\n"
                     "--tcp, --rtu-tcp, --rtu and --ascii is needed. The first line of output is\n"
                     "\"LISTENING <port>\" or \"PTY <path>\".");
    const struct { const char *name; ModbusSimulator::Framing framing; bool serial; const char *help; } modes[] = {
        {"--tcp", ModbusSimulator::Framing::Tcp, false, "Modbus TCP on 127.0.0.1 (no port or 0: a free one)"},
        {"--rtu-tcp", ModbusSimulator::Framing::RtuOverTcp, false,
         "RTU frames over TCP on 127.0.0.1 (no port or 0: a free one)"},
        {"--rtu", ModbusSimulator::Framing::Rtu, true, "Modbus RTU on the terminal (no device: a pty of its own)"},
        {"--ascii", ModbusSimulator::Framing::Ascii, true,
         "Modbus ASCII on the terminal (no device: a pty of its own)"}};
    for (const auto &mode : modes) {
        // The callback runs later, inside parse(). It takes its own copy of the table row and
        // reaches the locals of main by reference, which outlive the parsing. If several modes are
        // given, the callback that runs last decides the framing.
        line.option(mode.name, CommandLine::Optional, mode.serial ? "device" : "port", mode.help,
                    [&, mode](const std::string &target) {
            framing = mode.framing;
            haveMode = true;
            if (!mode.serial) {
                endpoint.kind = Endpoint::Tcp;
                // An absent port becomes 0, which asks for a free one.
                endpoint.port = uint16_t(target.empty() ? 0 : atoi(target.c_str()));
            } else {
                // The same option covers both cases: with a device name that terminal is opened,
                // without one a pty is created.
                endpoint.kind = target.empty() ? Endpoint::Pty : Endpoint::Serial;
                endpoint.device = target;
            }
            return true;
        });
    }
    line.option("--slave", CommandLine::Required, "n", "the slave id it answers to (default 1)",
                [&](const std::string &value) {
        slave = atoi(value.c_str());
        return true;
    });
    line.option("--failure", CommandLine::Required, "name[:code]",
                "none (default), no-answer, bad-checksum, wrong-slave, exception[:code] or disconnect",
                [&](const std::string &value) {
        std::string name = value;
        const size_t colon = name.find(':');
        // "exception:2" has its colon at 9, so the code is 2 and the name is cut to "exception".
        // Without a colon the code stays 0.
        if (colon != std::string::npos) {
            exceptionCode = atoi(name.c_str() + colon + 1);
            name.resize(colon);
        }
        bool ok = false;
        // failureFromName() returns None for an unknown name as well as for "none", so ok is what
        // makes the option fail.
        failure = ModbusSimulator::failureFromName(name, &ok);
        return ok;
    });
    line.option("--set", CommandLine::Required, "table:address=value",
                "presets a holding or input register or a coil or discrete input (table hr, ir, co or "
                "di; all 0 by default); repeatable",
                [&](const std::string &s) {
        // "hr:10=500" has its colon at 2 and its equals sign at 5: table hr, address 10, value
        // 500. The order test turns away text such as "hr=1:2".
        const size_t colon = s.find(':');
        const size_t eq = s.find('=');
        if (colon == std::string::npos || eq == std::string::npos || eq < colon)
            return false;
        const std::string t = s.substr(0, colon);
        ModbusSimulator::Table table;
        if (t == "hr") table = ModbusSimulator::HoldingRegisters;
        else if (t == "ir") table = ModbusSimulator::InputRegisters;
        else if (t == "co") table = ModbusSimulator::Coils;
        else if (t == "di") table = ModbusSimulator::DiscreteInputs;
        else return false;
        // atoi stops at the first character that is no digit, so the address ends at the equals
        // sign without being cut out. The setting is kept in the list because there is no
        // simulator yet to take it.
        settings.push_back({table, atoi(s.c_str() + colon + 1), atoi(s.c_str() + eq + 1)});
        return true;
    });
    int code = 0;
    // When parsing ends the run, code holds the exit status.
    if (!line.parse(argc, argv, &code))
        return code;
    if (!haveMode)
        return line.usageError();

    ModbusSimulator sim(slave);
    // The failure and the presets are in place before open(), so the very first request already
    // meets them. setValue() drops an address outside the table without a message.
    sim.setFailure(failure, exceptionCode);
    for (const auto &s : settings)
        sim.setValue(s.table, s.address, uint16_t(s.value));
    if (!sim.open(framing, endpoint))
        return line.fail("cannot serve", sim.errorString());
    // The announcement is asked for after open(), when the port or the pty path is settled.
    return line.serve(sim.transport().announcement(), [&sim] { sim.stop(); });
}
