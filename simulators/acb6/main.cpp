// acb6sim: ACB-6 controller boxes on loopback, one listener per box, until stopped (SIGINT,
// SIGTERM). Every block is one AES-128 block under the key of the key file.
//
//   acb6sim --key-file path [--boxes n] [--port n] [--delay ms] [--log]
//
// --boxes boxes (default 1) listen on 127.0.0.1 from --port on (default 0: free ports). The
// key file holds 32 hexadecimal digits. The first line
// of output is "LISTENING <port> ..." with one port per box; with --log every block follows
// as one line. --help says so.

#include "acb6cipher.h"
#include "acb6simulator.h"

#include <simulatorcommandline.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Number(const std::string &text, long low, long high, long *value)
{
    char *end = nullptr;
    *value = strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && *value >= low && *value <= high;
}

// The block with its control characters shown as <STX> and <ETX>.
std::string Shown(const std::string &block)
{
    std::string text;
    for (char c : block) {
        if (c == 0x02)
            text += "<STX>";
        else if (c == 0x03)
            text += "<ETX>";
        else if (c >= 0x20 && c < 0x7F)
            text += c;
        else
            text += '.';
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    using jvl::Acb6Simulator;
    using jvl::sim::CommandLine;
    std::string keyFile;
    long boxes = 1;
    long port = 0;
    long delay = 0;
    bool log = false;

    CommandLine line("acb6sim", "--key-file path [--boxes n] [--port n] [--delay ms] [--log]",
                     "ACB-6 controller boxes on 127.0.0.1, one listener per box, until SIGINT or SIGTERM.\n"
                     "Every command and reply is one AES-128 block under the key of the key file (32\n"
                     "hexadecimal digits). The first line of output is\n"
                     "\"LISTENING <port> ...\", one port per box.");
    line.option("--key-file", CommandLine::Required, "path", "the AES-128 key file (required)",
                [&](const std::string &path) {
        keyFile = path;
        return true;
    });
    line.option("--boxes", CommandLine::Required, "n", "controller boxes, 1 to 200 (default 1)",
                [&](const std::string &text) { return Number(text, 1, 200, &boxes); });
    line.option("--port", CommandLine::Required, "n",
                "port of the first box, the next ones follow (default 0: free ones)",
                [&](const std::string &text) { return Number(text, 0, 65535, &port); });
    line.option("--delay", CommandLine::Required, "ms", "milliseconds before every reply (default 0)",
                [&](const std::string &text) { return Number(text, 0, 60000, &delay); });
    line.option("--log", CommandLine::None, "", "prints every block as one line after the first",
                [&](const std::string &) { return log = true; });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;
    if (keyFile.empty())
        return line.usageError();
    if (port > 0 && port + boxes - 1 > 65535)
        return line.fail("--port", "the boxes' ports run beyond 65535");

    std::vector<uint8_t> key;
    std::string why;
    Acb6Simulator sim;
    if (!jvl::acb6sim::ReadKeyFile(keyFile, &key, &why) || !sim.setKey(key, &why))
        return line.fail("--key-file", why);
    if (log) {
        sim.setRequestLog([](const Acb6Simulator::Request &r) {
            printf("box %d %s -> %s\n", r.box + 1, Shown(r.block).c_str(),
                   r.answered ? Shown(r.reply).c_str() : "(no answer)");
            fflush(stdout);
        });
    }
    std::string announcement = "LISTENING";
    for (long b = 0; b < boxes; ++b) {
        const int box = sim.addBox(uint16_t(port > 0 ? port + b : 0));
        if (box < 0)
            return line.fail("cannot serve", sim.errorString());
        sim.setDelay(box, int(delay));
        announcement += ' ' + std::to_string(sim.port(box));
    }
    return line.serve(announcement, [&sim] { sim.stop(); });
}
