#ifndef JVL_SIMULATORCOMMANDLINE_H
#define JVL_SIMULATORCOMMANDLINE_H

// The command line of a simulator program: its options, --help, the line that scripts and
// tests wait for once it serves, and serving until SIGINT or SIGTERM.
//
//   jvl::sim::CommandLine line("modbussim", "--tcp [port] | ...", "Serves one Modbus slave ...");
//   line.option("--slave", CommandLine::Required, "n", "the slave id it answers to (default 1)",
//               [&](const std::string &v) { ... return ok; });
//   int code = 0;
//   if (!line.parse(argc, argv, &code)) return code;
//   ... open the transport ...
//   return line.serve(transport.announcement(), [&] { sim.stop(); });

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jvl {
namespace sim {

struct Endpoint;
class ControlPort;

class CommandLine
{
public:
    enum Value {
        None,      // a switch
        Optional,  // takes the next argument unless it is another option ("--...")
        Required   // as Optional, but the option is refused without one
    };
    // Gets the value ("" when none); false refuses the command line.
    typedef std::function<bool(const std::string &value)> Handler;

    // synopsis: the options after the program's name; description: what --help adds. Made
    // first in main, before any thread starts: it holds SIGINT and SIGTERM back for serve
    // and onStop.
    CommandLine(std::string program, std::string synopsis, std::string description = std::string());
    ~CommandLine();

    // argument names the value in the help ("port", "n"; empty for a switch); help says what
    // the option does and its default.
    void option(const std::string &name, Value value, const std::string &argument, const std::string &help,
                Handler handler);

    // The options "--port n", "--pty" and "--serial device" of a simulator that serves on any
    // transport; parse leaves what they name in *endpoint (a terminal named goes before --pty,
    // and --pty before a port, whatever their order). served: what the port carries ("TCP").
    void endpointOptions(Endpoint *endpoint, const std::string &served);
    // A handler that takes a number within [low, high] into *value.
    static Handler number(double low, double high, double *value);
    // The whole text as a number within [low, high].
    static bool parseNumber(const std::string &text, double low, double high, double *value);
    // "a-b" as two numbers within [low, high] ("30-66": 30 and 66).
    static bool parseRange(const std::string &text, double low, double high, double *from, double *to);

    // True when the program goes on; otherwise it exits with *exitCode: 0 after --help or -h
    // (the help on stdout), 2 for a command line refused (usage on stderr).
    bool parse(int argc, char **argv, int *exitCode);
    // Prints the usage and where the help is on stderr; returns 2, the exit code of a
    // command line refused.
    int usageError() const;
    // Prints "<program>: <what>: <why>" on stderr; returns 1.
    int fail(const std::string &what, const std::string &why) const;
    // Every program also takes the run-time faults of its wire: "--control [port]" opens the
    // control port (its line "CONTROL <port>" follows the announcement), "--fault text"
    // switches one on from the start.

    // Opens the control port when asked for and prints the announcement as the first line of
    // output, then "CONTROL <port>". False (after the reason on stderr) when the control port
    // cannot open.
    bool announce(const std::string &announcement);
    // announce, then waits for SIGINT or SIGTERM, runs stop and returns 0 (1 when the
    // control port cannot open).
    int serve(const std::string &announcement, const std::function<void()> &stop);
    // For a program with an event loop of its own: runs stop in a thread of its own once
    // SIGINT or SIGTERM comes.
    void onStop(std::function<void()> stop) const;

    std::string usage() const;
    // The usage, the description and one line per option.
    std::string help() const;

private:
    struct Option
    {
        std::string name;
        Value value;
        std::string argument;
        std::string help;
        Handler handler;
    };
    std::string m_program;
    std::string m_synopsis;
    std::string m_description;
    std::vector<Option> m_options;
    Endpoint *m_endpoint = nullptr;
    bool m_pty = false;
    int m_controlPort = -1;  // -1: no control port
    std::string m_fault;     // --fault, switched on by announce
    std::unique_ptr<ControlPort> m_control;
};

} // namespace sim
} // namespace jvl

#endif // JVL_SIMULATORCOMMANDLINE_H
