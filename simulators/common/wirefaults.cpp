/*
 * Holds the one fault in force for the whole process and applies it to replies, connections and
 * requests. A text command goes through parse() to set(), which stores kind, argument and
 * remaining count under one mutex. The serving side then asks shape() for reply bytes,
 * refuseConnection() for connections, takeRefusal() for the protocol's refusal, or takeExchange()
 * when it carries out the fault itself. Each of these ignores the kinds it does not handle and
 * otherwise uses up one count, and the last use switches the fault off.
 */
#include "wirefaults.h"

#include <cstdlib>
#include <sstream>

namespace jvl {
namespace sim {

namespace {

// Indexed by Kind, so the order must match the enum. parse() also searches it from None to
// Refusal.
const char *const Names[] = {"off", "silence", "corrupt", "drop", "truncate", "delay",
                             "cut", "garbage", "refuse", "refusal"};

// Wall seconds per second of the system's time, as every timer of the system takes it.
double TimeScale()
{
    const char *text = getenv("JORV_TIME_SCALE");
    // atof() gives 0 for text that is no number, and a scale of 0 or less falls back to 1.
    const double scale = text ? atof(text) : 1.0;
    return scale > 0 ? scale : 1.0;
}

} // namespace

WireFaults &WireFaults::process()
{
    // Built on first use, and by one thread only even if several ask at once.
    static WireFaults faults;
    return faults;
}

int WireFaults::wallMs(int systemMs)
{
    // The fraction is cut off: 1500 ms at a scale of 0.5 waits 750 ms.
    return int(systemMs * TimeScale());
}

const char *WireFaults::name(Kind kind)
{
    return Names[kind];
}

// A count of 0 switches the fault off and a negative one lasts until changed.
void WireFaults::set(Kind kind, int argument, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kind = count == 0 ? None : kind;
    m_argument = argument;
    m_count = kind == None ? -1 : count;
}

WireFaults::Kind WireFaults::kind() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kind;
}

// Written in the form command() accepts, with the uses still left: "delay:20 4" becomes "delay:20
// 3" after one reply.
std::string WireFaults::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text = Names[m_kind];
    if (m_kind == Delay || m_kind == Refusal)
        text += ":" + std::to_string(m_argument);
    if (m_kind != None && m_count > 0)
        text += " " + std::to_string(m_count);
    return text;
}

// Until this has been called with a non-empty text, command() turns "refusal" down.
void WireFaults::describeRefusal(const std::string &what, int defaultCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusal = what;
    m_refusalCode = defaultCode;
}

// The caller must hold m_mutex, which cannot be locked twice. An unlimited count of -1 is never
// touched.
void WireFaults::countUse()
{
    if (m_count > 0 && --m_count == 0) {
        m_kind = None;
        m_count = -1;
    }
}

void WireFaults::shape(std::vector<uint8_t> *bytes, int *delayMs, bool *close)
{
    *delayMs = 0;
    *close = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const Kind kind = m_kind;
    // An empty reply returns here too, so it uses up no count and middle below is always a valid
    // index.
    if (kind == None || kind == Refuse || kind == Refusal || bytes->empty())
        return;
    const size_t middle = bytes->size() / 2;
    switch (kind) {
    case Silence:
        bytes->clear();
        break;
    case Corrupt:
        // Every bit of one byte flipped: no checksum of a frame passes it.
        (*bytes)[middle] ^= 0xFF;
        break;
    case Drop:
        bytes->erase(bytes->begin() + long(middle));
        break;
    case Truncate:
        bytes->resize(middle);
        break;
    // Only the wait is reported; the bytes stay whole and the caller does the waiting.
    case Delay:
        *delayMs = wallMs(m_argument);
        break;
    case Cut:
        bytes->resize(middle);
        *close = true;
        break;
    case Garbage:
        bytes->insert(bytes->end(), {0xA5, 0x5A, 0x00, 0xFF, 0x13, 0x7E});
        break;
    default:
        break;
    }
    countUse();
}

bool WireFaults::refuseConnection()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_kind != Refuse)
        return false;
    countUse();
    return true;
}

// Only looks, without using up a count as refuseConnection() does.
bool WireFaults::refusing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kind == Refuse;
}

bool WireFaults::takeRefusal(int *code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_kind != Refusal)
        return false;
    // A caller with no interest in the code may pass null.
    if (code)
        *code = m_argument;
    countUse();
    return true;
}

// For a caller that carries out the fault itself: it counts one use and returns the kind, with a
// wait only for Delay.
WireFaults::Kind WireFaults::takeExchange(int *delayMs)
{
    *delayMs = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const Kind kind = m_kind;
    if (kind == None || kind == Refuse || kind == Refusal)
        return None;
    if (kind == Delay)
        *delayMs = wallMs(m_argument);
    countUse();
    return kind;
}

bool WireFaults::parse(const std::string &text, Kind *kind, int *argument, int *count)
{
    std::istringstream in(text);
    std::string word;
    std::string extra;
    if (!(in >> word))
        return false;
    *count = -1;
    // With no second word the stream is already at its end and the count stays -1. A word such as
    // "x" stops the read before the end and is refused.
    if (in >> *count) {
        if (*count < 1 || (in >> extra))
            return false;
    } else if (!in.eof()) {
        return false;
    }
    std::string argumentText;
    const size_t colon = word.find(':');
    if (colon != std::string::npos) {
        argumentText = word.substr(colon + 1);
        word.resize(colon);
    }
    int found = -1;
    for (int k = None; k <= Refusal; ++k) {
        if (word == Names[k])
            found = k;
    }
    if (found < 0 || (found == None && *count != -1))
        return false;
    *kind = Kind(found);
    *argument = 0;
    const bool takesArgument = *kind == Delay || *kind == Refusal;
    // A colon is refused here even with nothing after it, as in "silence:".
    if (!takesArgument)
        return argumentText.empty() && colon == std::string::npos;
    // "delay" passes with argument 0, while "delay:" does not.
    if (argumentText.empty())
        return colon == std::string::npos;
    char *end = nullptr;
    const long value = strtol(argumentText.c_str(), &end, 10);
    // The whole text must be a number, so "12x" fails, and a delay can be an hour at most.
    if (*end != '\0' || value < 0 || value > 3600000)
        return false;
    *argument = int(value);
    return true;
}

std::string WireFaults::command(const std::string &line)
{
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text == "status")
        return "ok " + state();
    if (text == "help")
        return commandHelp() + "ok " + state();
    if (text.compare(0, 6, "fault ") == 0)
        text.erase(0, 6);
    Kind kind = None;
    int argument = 0;
    int count = -1;
    if (!parse(text, &kind, &argument, &count))
        return "error not a fault: '" + text + "' (help lists them)";
    if (kind == Refusal) {
        // The lock ends with this block, because set() and state() below take the same mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refusal.empty())
            return "error this protocol has no refusal";
        // A code that was typed stays, even 0; the default fills in only when there is no colon.
        if (text.find(':') == std::string::npos)
            argument = m_refusalCode;
    }
    if (kind == Delay && argument == 0)
        return "error a delay needs its ms (delay:500)";
    set(kind, argument, count);
    return "ok " + state();
}

std::string WireFaults::commandHelp()
{
    // Each line ends in a newline, so the "ok" that command() appends stands on a line of its own.
    return "  silence        replies are not sent; the connection stays\n"
           "  corrupt        one byte of each reply is changed\n"
           "  drop           one byte of each reply is left out\n"
           "  truncate       only the first half of each reply is sent\n"
           "  delay:<ms>     each reply waits so many ms (system time, times JORV_TIME_SCALE)\n"
           "  cut            half of a reply, then the connection is closed\n"
           "  garbage        bytes of no frame follow each reply\n"
           "  refuse         connections are closed as soon as they open\n"
           "  refusal[:code] the protocol's own refusal answers each request\n"
           "  off            no fault\n"
           "  Each but off takes a count: \"corrupt 3\" lasts three replies. \"status\" shows\n"
           "  the fault in force; \"setpoints\" (control port only) the set-points the device\n"
           "  took since the start or \"setpoints reset\": count, zeros, lowest, highest;\n"
           "  \"setpoints <device>\" those of one device of a back end that serves several.\n";
}

} // namespace sim
} // namespace jvl
