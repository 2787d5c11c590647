#ifndef JORV_ADSCLIENT_ADSCLIENTPUBLICATION_H
#define JORV_ADSCLIENT_ADSCLIENTPUBLICATION_H

#include "adsitempattern.h"
#include "adsvaluetype.h"

#include <adsapi.h>

#include <jorvcore/tags/publication.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMutex>

namespace jvl {

class AdsClientInstance;

// The tag of one PLC symbol. Notified samples become its values (on the router's thread);
// a write request becomes one ADS write of the symbol's whole value by index group and
// offset. Own writes the PLC reports back are told apart by their bytes, so a write the PLC
// never reports does not swallow a later genuine change.
class AdsClientPublication : public Publication
{
    Q_OBJECT

public:
    struct Symbol
    {
        uint32_t handle = 0;
        uint32_t notification = 0;
        uint32_t indexGroup = 0;
        uint32_t indexOffset = 0;
        uint32_t size = 0;
        int access = AdsReadWrite;
    };

    AdsClientPublication(AdsClientInstance *instance, const QString &tagName, const AmsAddr &server, int32_t port,
                         const Symbol &symbol, const QString &typeName, const QString &comment, bool ignoreOwnUpdates,
                         QObject *parent = nullptr);
    ~AdsClientPublication() override;

    // Columns 1 (the element count for an ARRAY), one row, the type's value type, the comment
    // as description, global. Sets the type code and the element size.
    UserDataProperty DataPropertyFromType(const QString &typeName, const QString &comment);
    // Takes the type; republishes (null values) only when the data property changed.
    bool RefreshDataProperty(const QString &typeName, const QString &comment);
    // New handles after a change of the symbol table.
    void SetSymbol(const Symbol &symbol);
    Symbol symbol() const;

    QString TypeName() const { return m_typeName; }
    AdsValueType ValueType() const { return m_valueType; }
    // Own writes whose report from the PLC is still expected.
    int EchoCount() const;

    // A notified sample (router thread).
    void UpdateFromNotification(const QByteArray &sample, const QString &userData);

    // Refused (false) when the write cannot reach the PLC: not connected, no write right,
    // a written element the symbol's type does not hold (one line; nothing sent), a failed
    // ADS write. A value equal to the current one is taken without a write. A written
    // element that is no number at all for a number type leaves its element as it is (one
    // line): the value in force goes out in its place, and the tag keeps it.
    bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData) override;

private:
    // Pending echoes beyond this are the PLC not reporting back; the oldest goes.
    static constexpr int MaxPendingEchoes = 16;

    AdsClientInstance *m_instance;
    AmsAddr m_server;
    int32_t m_port;
    mutable QMutex m_mutex;  // symbol, pending echoes
    Symbol m_symbol;
    AdsValueType m_valueType;
    QString m_typeName;
    bool m_ignoreOwnUpdates;
    QList<QByteArray> m_pendingEchoes;
};

} // namespace jvl

#endif // JORV_ADSCLIENT_ADSCLIENTPUBLICATION_H
