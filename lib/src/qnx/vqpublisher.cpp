/*
 * Keeps the identification and validity of one publisher under a single mutex and hands its values
 * to the link as a write while it is valid.
 */
#include <jorvlib/vqpublisher.h>

#include <jorvlib/gds_codex.h>

namespace jvl {
namespace QXX {

VQPublisher::VQPublisher(gds_codex *codex, long id, int count, QObject *parent)
    : QObject(parent), m_codex(codex), m_id(id), m_count(count)
{
}

VQPublisher::~VQPublisher() = default;

PblId VQPublisher::GetPblId()
{
    QMutexLocker locker(&m_lock);
    return m_pblid;
}

void VQPublisher::SetPblId(const PblId &pblid)
{
    QMutexLocker locker(&m_lock);
    m_pblid = pblid;
}

bool VQPublisher::IsValid()
{
    QMutexLocker locker(&m_lock);
    return m_valid;
}

void VQPublisher::SetValid(bool valid)
{
    QMutexLocker locker(&m_lock);
    m_valid = valid;
}

int VQPublisher::GetCount()
{
    QMutexLocker locker(&m_lock);
    return m_count;
}

void VQPublisher::usl_UpdateValuesToGds(JorvVArray &values, PblId pblid, int index)
{
    // IsValid gives up the lock before the link is called. The write carries the caller's pblid,
    // not the stored one.
    if (IsValid())
        m_codex->RequestUpdate(m_id, pblid, CodeWriteByValue, values, index);
}

} // namespace QXX
} // namespace jvl
