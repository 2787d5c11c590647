#ifndef JVL_REQUESTLOG_H
#define JVL_REQUESTLOG_H

// The requests a simulator received, newest last, as a test reads them back: at most
// `limit` kept, all of them counted, each also handed to a hook (a program's --log). Not
// locked: the simulator keeps it under its own lock, and the hook runs under that lock.

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace jvl {
namespace sim {

template <typename Request>
class RequestLog
{
public:
    explicit RequestLog(size_t limit = 20000) : m_limit(limit) {}

    void add(const Request &request)
    {
        ++m_total;
        m_requests.push_back(request);
        if (m_requests.size() > m_limit)
            m_requests.pop_front();
        if (m_hook)
            m_hook(request);
    }
    std::vector<Request> requests() const { return std::vector<Request>(m_requests.begin(), m_requests.end()); }
    // The newest request; a default one when none was received.
    Request last() const { return m_requests.empty() ? Request() : m_requests.back(); }
    // Every request received, the ones no longer kept included.
    int total() const { return m_total; }
    void clear() { m_requests.clear(); }
    void setHook(std::function<void(const Request &)> hook) { m_hook = std::move(hook); }

private:
    size_t m_limit;
    int m_total = 0;
    std::deque<Request> m_requests;
    std::function<void(const Request &)> m_hook;
};

} // namespace sim
} // namespace jvl

#endif // JVL_REQUESTLOG_H
