/*
 * Turns a program's arguments into settings, then announces the simulator and keeps it up until a
 * stop signal. The constructor blocks the signals and registers the common options, the program
 * adds its own, and parse runs the handler of each option it meets. Handlers mostly store values
 * through pointers they captured, so those targets must outlive parse. The fault and control port
 * settings are only remembered while parsing, and announce acts on them. Both serve and onStop
 * build on the same signal wait, which works only because the constructor blocked those signals.
 */
#include "simulatorcommandline.h"

#include "controlport.h"
#include "simulatortransport.h"
#include "wirefaults.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace jvl {
namespace sim {

namespace {

sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// sigwait takes a pending signal without a handler, so a stop that arrived before this call is not
// lost. An error return just waits again.
void WaitForStop()
{
    const sigset_t signals = StopSignals();
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
}

// Only a double dash marks an option, so a negative number such as "-5" can still be the value of
// the option before it.
bool IsOption(const char *argument)
{
    return argument[0] == '-' && argument[1] == '-';
}

} // namespace

CommandLine::CommandLine(std::string program, std::string synopsis, std::string description)
    : m_program(std::move(program)), m_synopsis(std::move(synopsis)), m_description(std::move(description))
{
    // Blocked here, before any thread starts, so that every thread inherits it and the stop
    // signals wait for the one sigwait of serve or onStop instead of hitting any thread.
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A reply written after the peer closed (a driver that timed out a delayed reply) fails
    // its write instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    // The handlers registered here hold this, so the object must stay where it was built. Being
    // registered first, the two common options also lead the list in the help.
    option("--control", Optional, "port",
           "takes fault commands on 127.0.0.1 port n (none or 0: a free one), announced as "
           "\"CONTROL <port>\" after the first line",
           [this](const std::string &text) {
        // Without a value the port stays 0, which differs from the -1 that means no control port.
        double port = 0;
        if (!text.empty() && !parseNumber(text, 0, 65535, &port))
            return false;
        m_controlPort = int(port);
        return true;
    });
    option("--fault", Required, "fault", "a fault of the wire from the start (as on the control port)",
           [this](const std::string &text) {
        // Parsed here only to refuse a bad text along with the rest of the command line; the
        // results are dropped and announce carries out the kept text.
        WireFaults::Kind kind;
        int argument = 0;
        int count = 0;
        m_fault = text;
        return WireFaults::parse(text, &kind, &argument, &count);
    });
}

// Defined here because the header only declares ControlPort, and unique_ptr needs the whole type
// to delete it.
CommandLine::~CommandLine() = default;

void CommandLine::option(const std::string &name, Value value, const std::string &argument, const std::string &help,
                         Handler handler)
{
    m_options.push_back({name, value, argument, help, std::move(handler)});
}

void CommandLine::endpointOptions(Endpoint *endpoint, const std::string &served)
{
    m_endpoint = endpoint;
    option("--port", Required, "n", served + " on 127.0.0.1 port n (default 0: a free one)",
           [endpoint](const std::string &text) {
        double port = 0;
        if (!parseNumber(text, 0, 65535, &port))
            return false;
        endpoint->port = uint16_t(port);
        return true;
    });
    // The assignment yields true, which also accepts the option.
    option("--pty", None, "", "on a pty of its own instead of TCP", [this](const std::string &) {
        return m_pty = true;
    });
    option("--serial", Required, "device", "on that terminal instead of TCP or a pty",
           [endpoint](const std::string &device) {
        endpoint->device = device;
        return true;
    });
}

CommandLine::Handler CommandLine::number(double low, double high, double *value)
{
    // Captures the pointer by value, so *value must still exist when parse runs the handler.
    return [=](const std::string &text) { return parseNumber(text, low, high, value); };
}

bool CommandLine::parseRange(const std::string &text, double low, double high, double *from, double *to)
{
    // The search starts at the second character, so that a leading minus belongs to the first
    // number: "-5-10" gives -5 and 10, and "-5--1" gives -5 and -1.
    const size_t dash = text.find('-', 1);
    return dash != std::string::npos && parseNumber(text.substr(0, dash), low, high, from)
           && parseNumber(text.substr(dash + 1), low, high, to);
}

bool CommandLine::parseNumber(const std::string &text, double low, double high, double *value)
{
    // strtod stops at the first character it cannot use, so "12x" leaves end on the x and is
    // refused. An empty text would pass that test as 0 and needs its own check, and a NaN fails
    // both comparisons. *value is written even when the answer is false.
    char *end = nullptr;
    *value = strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && *value >= low && *value <= high;
}

bool CommandLine::parse(int argc, char **argv, int *exitCode)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            printf("%s", help().c_str());
            fflush(stdout);
            *exitCode = 0;
            return false;
        }
        // The last option of a name wins, so a program can replace a common one by registering it
        // again. The pointer goes into m_options, so a handler must not add options.
        const Option *option = nullptr;
        for (const Option &o : m_options) {
            if (o.name == argument)
                option = &o;
        }
        bool accepted = option != nullptr;
        if (option) {
            // An option takes the next argument only when one exists and it does not begin with
            // "--". In "--control --pty" the first gets an empty text and the second is read in
            // the next round.
            const bool hasValue = option->value != None && i + 1 < argc && !IsOption(argv[i + 1]);
            if (option->value == Required && !hasValue)
                accepted = false;
            else
                accepted = option->handler(hasValue ? std::string(argv[++i]) : std::string());
        }
        if (!accepted) {
            *exitCode = usageError();
            return false;
        }
    }
    // Decided after the last argument, which makes the result independent of the order in which
    // the options came.
    if (m_endpoint) {
        m_endpoint->kind = !m_endpoint->device.empty() ? Endpoint::Serial
                           : m_pty                     ? Endpoint::Pty
                                                       : Endpoint::Tcp;
    }
    *exitCode = 0;
    return true;
}

int CommandLine::usageError() const
{
    fprintf(stderr, "%s%s --help lists the options.\n", usage().c_str(), m_program.c_str());
    return 2;
}

int CommandLine::fail(const std::string &what, const std::string &why) const
{
    fprintf(stderr, "%s: %s: %s\n", m_program.c_str(), what.c_str(), why.c_str());
    return 1;
}

bool CommandLine::announce(const std::string &announcement)
{
    // Here, once the simulator has said what its protocol refuses with.
    if (!m_fault.empty()) {
        // The text is cleared once used, so a second call does not switch the fault on again.
        const std::string answer = WireFaults::process().command(m_fault);
        m_fault.clear();
        if (answer.compare(0, 2, "ok") != 0) {
            fail("--fault", answer);
            return false;
        }
    }
    // The port is opened before anything is printed, so a failure leaves no announcement for a
    // waiting script to act on.
    if (m_controlPort >= 0 && !m_control) {
        m_control.reset(new ControlPort(WireFaults::process()));
        if (!m_control->listen(uint16_t(m_controlPort))) {
            fail("cannot open the control port", m_control->errorString());
            return false;
        }
    }
    printf("%s\n", announcement.c_str());
    if (m_control)
        printf("CONTROL %u\n", unsigned(m_control->port()));
    // Output to a pipe is buffered, and without the flush a waiting test would not see the lines
    // while the program serves.
    fflush(stdout);
    return true;
}

int CommandLine::serve(const std::string &announcement, const std::function<void()> &stop)
{
    // The caller's transport may already be serving at this point, so stop runs on the failure
    // path too.
    if (!announce(announcement)) {
        stop();
        return 1;
    }
    WaitForStop();
    stop();
    return 0;
}

void CommandLine::onStop(std::function<void()> stop) const
{
    // Detached because the wait lasts until a signal comes, perhaps for the whole run. The thread
    // owns a copy of stop, but whatever stop refers to must live as long as the program.
    std::thread([stop] {
        WaitForStop();
        stop();
    }).detach();
}

std::string CommandLine::usage() const
{
    return "usage: " + m_program + " " + m_synopsis + "\n";
}

std::string CommandLine::help() const
{
    std::string text = usage();
    if (!m_description.empty())
        text += "\n" + m_description + "\n";
    text += "\noptions:\n";
    auto add = [&text](std::string left, const std::string &what) {
        left = "  " + left;
        // Long names get a line of their own before the text.
        const size_t column = 26;
        // "  --port n" has 10 characters and gets 16 spaces, so its text starts at column 26. A
        // left side of 26 characters or more gets a line break and 26 spaces instead.
        left += left.size() < column ? std::string(column - left.size(), ' ') : "\n" + std::string(column, ' ');
        text += left + what + "\n";
    };
    for (const Option &o : m_options) {
        std::string left = o.name;
        if (o.value == Optional)
            left += " [" + o.argument + "]";
        else if (o.value == Required)
            left += " " + o.argument;
        add(left, o.help);
    }
    add("-h, --help", "prints this help and exits");
    text += "\nfaults (--fault, or one a line on the control port; \"status\" shows the one in force):\n"
            + WireFaults::commandHelp();
    return text;
}

} // namespace sim
} // namespace jvl
