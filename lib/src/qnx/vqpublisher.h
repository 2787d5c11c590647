#ifndef JORV_VQPUBLISHER_H
#define JORV_VQPUBLISHER_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/qnxtypes.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QMutex>
#include <QtCore/QObject>

namespace jvl {
namespace QXX {

class gds_codex;

// A publisher of this side towards the router. The library makes none: only a derived
// class can construct one and register it with a link (RegisterPublisher), so without
// one the router's publisher messages find nobody and are ignored.
class JORV3LIB_EXPORT VQPublisher : public QObject
{
    Q_OBJECT
public:
    ~VQPublisher() override;

    long GetId() const { return m_id; }
    PblId GetPblId();
    void SetPblId(const PblId &pblid);
    bool IsValid();
    void SetValid(bool valid);
    int GetCount();

signals:
    void usi_PublicationError();
    void usi_ProcedureError(QString error);
    void usi_PublisherValid(int valid);
    void usi_PublicationExists(int exists);
    void usi_UserRequestUpdate(PblId pblid, int index, int count);
    void usi_UpdateValues(JorvVArray &values, int index);

public slots:
    // While valid, writes the values with the code taken from the first value's type.
    void usl_UpdateValuesToGds(JorvVArray &values, PblId pblid, int index);

protected:
    VQPublisher(gds_codex *codex, long id, int count, QObject *parent = nullptr);

private:
    gds_codex *m_codex;
    long m_id;
    QMutex m_lock;
    PblId m_pblid {};
    bool m_valid = false;
    int m_count;
};

} // namespace QXX
} // namespace jvl

#endif // JORV_VQPUBLISHER_H
