// qcs3964sim: a QCS computer on a 3964R line with RK512 telegrams, on loopback TCP (as a
// serial converter passes the line through), a pty or a terminal, until stopped (SIGINT,
// SIGTERM). It runs the jobs read from its input, one a line:
//
//   send <db> <offset> <word> ...    a send job; words decimal or 0x hex
//   fetch <db> <offset> <size>       a fetch job
//   raw <hex bytes>                  bytes as they are ("02", "1002")
//   fault <none|badbcc|silence|nak> [count]
//
// and prints one line for each: "REACTION <hex words>", "NAK", "BAD REACTION", "REFUSED",
// "NO ANSWER", "SENT" or "OK"; "ERROR <why>" for a line it does not understand. The first
// line of output is "LISTENING <port>" or "PTY <path>"; --help says so.

#include "qcs3964simulator.h"

#include <simulatorcommandline.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using jvl::Qcs3964Simulator;

bool Number(const std::string &text, long low, long high, long *value)
{
    char *end = nullptr;
    const long v = strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || v < low || v > high)
        return false;
    *value = v;
    return true;
}

std::string Result(const Qcs3964Simulator::Request &r)
{
    switch (r.outcome) {
    case Qcs3964Simulator::Outcome::Reaction: {
        std::string line = "REACTION";
        char word[8];
        for (uint16_t w : r.reactionWords) {
            snprintf(word, sizeof word, " %04X", w);
            line += word;
        }
        return line;
    }
    case Qcs3964Simulator::Outcome::Nak:
        return "NAK";
    case Qcs3964Simulator::Outcome::BadReaction:
        return "BAD REACTION";
    case Qcs3964Simulator::Outcome::Refused:
        return "REFUSED";
    case Qcs3964Simulator::Outcome::NoAnswer:
        break;
    }
    return "NO ANSWER";
}

std::string Run(Qcs3964Simulator &sim, const std::string &command)
{
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    std::vector<std::string> args;
    for (std::string a; in >> a;)
        args.push_back(a);
    long db = 0, offset = 0, value = 0;
    if (verb == "send" && args.size() >= 2 && Number(args[0], 0, 255, &db) && Number(args[1], 0, 255, &offset)) {
        std::vector<uint16_t> words;
        for (size_t i = 2; i < args.size(); ++i) {
            if (!Number(args[i], 0, 65535, &value))
                return "ERROR word " + args[i];
            words.push_back(uint16_t(value));
        }
        return Result(sim.sendJob(int(db), int(offset), words));
    }
    if (verb == "fetch" && args.size() == 3 && Number(args[0], 0, 255, &db) && Number(args[1], 0, 255, &offset)
        && Number(args[2], 0, 65535, &value))
        return Result(sim.fetchJob(int(db), int(offset), int(value)));
    if (verb == "raw" && !args.empty()) {
        std::string hex;
        for (const std::string &a : args)
            hex += a;
        std::vector<uint8_t> bytes;
        if (hex.size() % 2)
            return "ERROR bytes " + hex;
        for (size_t i = 0; i < hex.size(); i += 2) {
            if (!Number("0x" + hex.substr(i, 2), 0, 255, &value))
                return "ERROR bytes " + hex;
            bytes.push_back(uint8_t(value));
        }
        sim.sendRaw(bytes);
        return "SENT";
    }
    if (verb == "fault" && !args.empty()) {
        long count = -1;
        if (args.size() > 1 && !Number(args[1], 1, 1000000, &count))
            return "ERROR count " + args[1];
        const std::string &kind = args[0];
        Qcs3964Simulator::Fault fault;
        if (kind == "none")
            fault = Qcs3964Simulator::Fault::None;
        else if (kind == "badbcc")
            fault = Qcs3964Simulator::Fault::BadBcc;
        else if (kind == "silence")
            fault = Qcs3964Simulator::Fault::Silence;
        else if (kind == "nak")
            fault = Qcs3964Simulator::Fault::Nak;
        else
            return "ERROR fault " + kind;
        sim.setFault(fault, int(count));
        return "OK";
    }
    return "ERROR " + command;
}

} // namespace

int main(int argc, char **argv)
{
    using jvl::sim::CommandLine;
    using jvl::sim::Endpoint;
    Endpoint endpoint;

    CommandLine line("qcs3964sim", "[--port n | --pty | --serial device]",
                     "A QCS computer on a 3964R line with RK512 send and fetch jobs, the active\n"
                     "partner, on loopback TCP (a serial converter's port), a pty or a terminal\n"
                     "until SIGINT or SIGTERM. Jobs come from the input, one a line: \"send <db>\n"
                     "<offset> <word>...\", \"fetch <db> <offset> <size>\", \"raw <hex bytes>\",\n"
                     "\"fault <none|badbcc|silence|nak> [count]\"; each gets one line of output.\n"
                     "The first line of output is \"LISTENING <port>\" or \"PTY <path>\".");
    line.endpointOptions(&endpoint, "TCP");
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;

    Qcs3964Simulator sim;
    if (!sim.open(endpoint))
        return line.fail("cannot serve", sim.errorString());
    // Jobs run beside the wait for the stop signal; the reader ends with the process.
    std::thread([&sim] {
        for (std::string command; std::getline(std::cin, command);) {
            if (command.empty())
                continue;
            const std::string result = Run(sim, command);
            printf("%s\n", result.c_str());
            fflush(stdout);
        }
    }).detach();
    return line.serve(sim.transport().announcement(), [&sim] { sim.stop(); });
}
