#ifndef JVL_FESTOSBXTRANSPORT_H
#define JVL_FESTOSBXTRANSPORT_H

#include <jorvlib/jvmodbus.h>
#include <jorvlib/transport.h>

namespace jvl {

// The Modbus TCP channel to one group's CPX-FB36 terminal, from its link settings
// "address[:port[:slave]]". Empty settings describe no channel.
class FestoSbxTransport : public LinkTransport
{
public:
    explicit FestoSbxTransport(const QString &settings);
    ~FestoSbxTransport() override;
    FestoSbxTransport(const FestoSbxTransport &) = delete;
    FestoSbxTransport &operator=(const FestoSbxTransport &) = delete;

    OpenResult open() override;
    void close() override;
    bool isOpen() const override;
    QString describe() const override;
    QString protocol() const override;
    QString address() const override;

    // One request each, no repetition; false when it failed. Blocks the caller's thread
    // for the library's response time-out at most.
    bool writeRegisters(int address, int count, const uint16_t *words);
    bool readRegisters(int address, int count, uint16_t *words);
    // The library's text of the last failure.
    QString errorText() const;

private:
    QString m_settings;
    jvmodbus_t *m_context = nullptr;
    bool m_open = false;
    int m_error = 0;
};

} // namespace jvl

#endif // JVL_FESTOSBXTRANSPORT_H
