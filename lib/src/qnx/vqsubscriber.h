#ifndef JORV_VQSUBSCRIBER_H
#define JORV_VQSUBSCRIBER_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/qnxtypes.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace jvl {
namespace QXX {

class gds_codex;

// A subscription of one router link to one router article. Registers itself with the
// link and sends subscribe at construction, unsubscribe at destruction. The link deletes
// the subscriptions it holds when its connection drops. Lives in the link's thread.
class JORV3LIB_EXPORT VQSubscriber : public QObject
{
    Q_OBJECT
public:
    VQSubscriber(gds_codex *codex, QString routerName, int first, int second, QObject *parent = nullptr);
    ~VQSubscriber() override;

    // Values the router sent for this article; the base emits usi_UpdateValues.
    virtual void UpdateValues(JorvVArray &values, int index);

    long GetId();
    QString GetRouterName();
    PblId GetPblId();
    void SetPblId(const PblId &pblid);
    int GetHasPublisher();
    void SetHasPublisher(int yesNo);          // emits usi_SubscriberHasPublisher
    ArticleType GetArticleType();
    void SetArticleType(ArticleType type);    // emits usi_ArticleTypeFromPublisher

signals:
    void usi_UpdateValues(JorvVArray &values, int index);
    void usi_SubscriberHasPublisher(int YesNo);
    void usi_ProcedureError(QString error);
    void usi_SubscriptionError();
    void usi_ArticleTypeFromPublisher(ArticleType type);

public slots:
    // Writes the values back to the router's publisher, converted by the article type of
    // the last data; nothing before the first data.
    void usl_RequestUpdate(JorvVArray &values, int index);

private:
    QMutex m_pblidLock;
    PblId m_pblid {};
    QMutex m_nameLock;
    QString m_routerName;
    QMutex m_parameterLock;
    qint32 m_first;
    qint32 m_second;
    QMutex m_idLock;
    qint32 m_id = 0;
    QMutex m_hasPublisherLock;
    qint32 m_hasPublisher = 0;
    gds_codex *m_codex;
    QMutex m_typeLock;
    ArticleType m_articleType = UnknownArticleType;
};

} // namespace QXX
} // namespace jvl

#endif // JORV_VQSUBSCRIBER_H
