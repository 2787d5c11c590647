#ifndef JORV_AWAITEDREPLIES_H
#define JORV_AWAITEDREPLIES_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {

// The requests of a link that has one request open at a time and whose replies carry no
// request number, only what they answer (a bus address, a slot and command): the key a
// reply shares with its request. Each request is awaited until its own time-out; from then
// on it is overdue, and a reply with its key is late: it is no answer to the request open
// now, whether it came alone or in one read with replies that came in time.
//
// The device answers in order, so a reply taken as an answer ends the wait for every older
// request, and a late one for the requests before it. A reply whose key is the open
// request's and an overdue one's is taken for the open request: the wire cannot tell them
// apart, and taking it as late would leave every later request of that key a reply behind.
// Used from its owner's thread only.
class JORV3LIB_EXPORT AwaitedReplies
{
public:
    enum Verdict {
        Answer,  // not late: the answer to the open request, if one is open
        Late     // the answer to an overdue request: drop it
    };

    // A request written; an empty key is never late (the reply cannot name it).
    void sent(const QString &key);
    // The open request's time-out passed.
    void expire();
    // What a reply with the key is.
    Verdict take(const QString &key);
    // Nothing awaited any more (a new connection: nothing late can come on it).
    void clear();
    int overdueCount() const { return m_overdue.size(); }

private:
    QString m_open;
    bool m_isOpen = false;
    QStringList m_overdue;  // oldest first, bounded
};

} // namespace jvl

#endif // JORV_AWAITEDREPLIES_H
