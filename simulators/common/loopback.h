#ifndef JVL_LOOPBACK_H
#define JVL_LOOPBACK_H

#include <cstdint>
#include <string>

namespace jvl {
namespace sim {

// A listening socket on 127.0.0.1 (port 0 picks a free one): its descriptor, -1 on failure
// with the reason in *error; *bound gets the port.
int ListenOnLoopback(uint16_t port, uint16_t *bound, std::string *error);

} // namespace sim
} // namespace jvl

#endif // JVL_LOOPBACK_H
