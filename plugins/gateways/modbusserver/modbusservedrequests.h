#ifndef JVL_MODBUSSERVEDREQUESTS_H
#define JVL_MODBUSSERVEDREQUESTS_H

// Qt's Modbus TCP server or RTU slave, telling after every request it served: a master that
// asks is the gateway's sign of life, a listening server alone is none.

#include <QtSerialBus/QModbusPdu>

#include <functional>
#include <utility>

namespace jvl {

template <typename Server>
class ServedRequests : public Server
{
public:
    ServedRequests(std::function<void()> served, QObject *parent) : Server(parent), m_served(std::move(served)) {}

protected:
    QModbusResponse processRequest(const QModbusPdu &request) override
    {
        const QModbusResponse response = Server::processRequest(request);
        if (m_served)
            m_served();
        return response;
    }

private:
    std::function<void()> m_served;
};

} // namespace jvl

#endif // JVL_MODBUSSERVEDREQUESTS_H
