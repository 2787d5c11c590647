#include "transport.h"

namespace jvl {

LinkTransport::~LinkTransport() = default;

void LinkTransport::setFaultReport(FaultReport report)
{
    m_faultReport = std::move(report);
}

void LinkTransport::reportFault(const QString &kind, const QString &text) const
{
    if (m_faultReport)
        m_faultReport(kind, text);
}

} // namespace jvl
