/*
 * Ties one article subscription to its link from construction to destruction and keeps what the
 * router reports about it. The link fills this state through the setters, and a write back reads
 * it again. Each stored item has a mutex of its own.
 */
#include <jorvlib/vqsubscriber.h>

#include <jorvlib/gds_codex.h>
#include <jorvlib/gdswire.h>

namespace jvl {
namespace QXX {

VQSubscriber::VQSubscriber(gds_codex *codex, QString routerName, int first, int second, QObject *parent)
    : QObject(parent), m_routerName(routerName), m_first(first), m_second(second), m_codex(codex)
{
    // Held until the request is handed over. Registration precedes the request, so an answer to
    // this id finds its subscriber.
    m_codex->CreationLock();
    m_id = qint32(m_codex->getGdsId());
    m_codex->RegisterSubscriber(m_id, this);
    const QByteArray subscribe = GdsWire::Subscribe(m_id, routerName, first, second);
    m_codex->UserSendMessage(subscribe.size(), const_cast<char *>(subscribe.constData()));
    m_codex->CreationUnlock();
}

VQSubscriber::~VQSubscriber()
{
    m_codex->CreationLock();
    m_codex->UnRegisterSubscriber(GetId());
    m_codex->CreationUnlock();
}

void VQSubscriber::UpdateValues(JorvVArray &values, int index)
{
    emit usi_UpdateValues(values, index);
}

long VQSubscriber::GetId()
{
    QMutexLocker locker(&m_idLock);
    return m_id;
}

QString VQSubscriber::GetRouterName()
{
    QMutexLocker locker(&m_nameLock);
    return m_routerName;
}

PblId VQSubscriber::GetPblId()
{
    QMutexLocker locker(&m_pblidLock);
    return m_pblid;
}

void VQSubscriber::SetPblId(const PblId &pblid)
{
    QMutexLocker locker(&m_pblidLock);
    m_pblid = pblid;
}

int VQSubscriber::GetHasPublisher()
{
    QMutexLocker locker(&m_hasPublisherLock);
    return m_hasPublisher;
}

void VQSubscriber::SetHasPublisher(int yesNo)
{
    {
        // The lock ends before the signal goes out. A directly connected slot can then call
        // GetHasPublisher, which would otherwise block on this non-recursive mutex.
        QMutexLocker locker(&m_hasPublisherLock);
        m_hasPublisher = yesNo;
    }
    emit usi_SubscriberHasPublisher(yesNo);
}

ArticleType VQSubscriber::GetArticleType()
{
    QMutexLocker locker(&m_typeLock);
    return m_articleType;
}

void VQSubscriber::SetArticleType(ArticleType type)
{
    {
        QMutexLocker locker(&m_typeLock);
        m_articleType = type;
    }
    emit usi_ArticleTypeFromPublisher(type);
}

void VQSubscriber::usl_RequestUpdate(JorvVArray &values, int index)
{
    // Each getter locks and unlocks in turn, so no lock is held during the call.
    m_codex->RequestUpdate(GetId(), GetPblId(), GetArticleType(), values, index);
}

} // namespace QXX
} // namespace jvl
