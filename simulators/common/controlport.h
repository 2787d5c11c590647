#ifndef JVL_CONTROLPORT_H
#define JVL_CONTROLPORT_H

// The control port of a simulator program: a listener on 127.0.0.1 that takes one command
// a line ("corrupt", "delay:500 3", "off", "status", "help") for the process's wire faults
// and answers each with one line ("ok <fault in force>" or "error <why>"; "help" gives the
// list of commands before it); "setpoints [reset]" reads the process's set-point watch.
// Served in a thread of its own.

#include <cstdint>
#include <memory>
#include <string>

namespace jvl {
namespace sim {

class WireFaults;

class ControlPort
{
public:
    explicit ControlPort(WireFaults &faults);
    ~ControlPort();
    ControlPort(const ControlPort &) = delete;
    ControlPort &operator=(const ControlPort &) = delete;

    // port 0 picks a free one.
    bool listen(uint16_t port = 0);
    void stop();
    uint16_t port() const;
    std::string errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sim
} // namespace jvl

#endif // JVL_CONTROLPORT_H
