#ifndef JVL_ACB6SIMULATOR_H
#define JVL_ACB6SIMULATOR_H

// ACB-6 controller boxes for tests and demos: each box listens on a 127.0.0.1 port of its
// own (port 0 picks a free one) and answers every 16-byte block, decrypted as one AES-128
// block with the configured key, with one block encrypted the same way:
//
//   STX, slot (0 the box, 1-8 its zones), character, value (8 hex digits), parameter
//   (4 hex digits), ETX
//
// The reply carries the lower-case character of the command it answers. A box keeps the
// values written to it: a block with parameter 1 writes its value ("A" moves the zone, so
// that "P" reads the position back), any other parameter reads; reads of what was never
// written give 0, the status read 0x60000008. A block that does not decrypt to that shape
// is logged and not answered. Faults on demand per box: silence, or an error parameter
// FFF9-FFFF in the reply (a refusal switched on at run time is one too); one slot silent to
// one command, as a dead actuator in a box that answers; and a delay before every reply.
//
// Threading: each box is served in a thread of its own; every public member may be called
// from any thread.

#include <simulatortransport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jvl {

class Acb6Simulator
{
public:
    enum class Fault {
        None,
        Silent,         // blocks go unanswered
        ErrorParameter  // answered with the fault's error parameter and value 0
    };

    struct Request
    {
        int box = 0;           // from 0
        std::string block;     // decrypted, 16 characters
        std::string reply;     // plain, empty when unanswered
        bool answered = false;
        bool held = false;     // the reply went out only with the next one (holdSlot)
    };

    Acb6Simulator();
    ~Acb6Simulator();
    Acb6Simulator(const Acb6Simulator &) = delete;
    Acb6Simulator &operator=(const Acb6Simulator &) = delete;

    // Exactly 16 bytes; false (why says so) otherwise. Set it before the first box serves.
    bool setKey(const std::vector<uint8_t> &key, std::string *why = nullptr);
    // A box listening on 127.0.0.1 at the port (0: a free one); its index from 0, or -1.
    int addBox(uint16_t port = 0);
    int boxCount() const;
    uint16_t port(int box) const;
    void stop();
    std::string errorString() const;

    // The fault for `count` blocks (-1: until changed) after `skip` more blocks answered
    // normally; errorParameter 0xFFF9 to 0xFFFF for ErrorParameter.
    void setFault(int box, Fault fault, int count = -1, int skip = 0, uint16_t errorParameter = 0xFFFF);
    // The next `count` blocks of the command character to the slot go unanswered, as from a
    // dead actuator; every other block is answered as before.
    void silenceSlot(int box, int slot, char command, int count = 1);
    // The replies to the next `count` blocks of the command character to the slot (-1: until
    // changed, 0: none) are held back and go out in one write with the box's next reply (on
    // the same connection), before it: late by the requester's time-out, as the requester
    // sends its next block only then.
    void holdSlot(int box, int slot, char command, int count = 1);
    // Milliseconds before each reply of the box.
    void setDelay(int box, int milliseconds);
    // What a read of the character and parameter at the slot answers.
    int32_t value(int box, int slot, char command, uint16_t parameter = 0) const;
    void setValue(int box, int slot, char command, uint16_t parameter, int32_t value);

    std::vector<Request> requests() const;
    void clearRequests();
    // Called for every block, answered or not, in the box's thread.
    void setRequestLog(std::function<void(const Request &)> log);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace jvl

#endif // JVL_ACB6SIMULATOR_H
