// The Tasowheel simulator against libmodbus's RTU client on the simulator's pty, and the
// program as a demo starts it: several slaves on one line, the register blocks, setpoint and
// motion, reset with a new slave id, the register lock, faults on demand and the request log.
#include "tasowheelsimulator.h"

#include <modbussimulator.h>

#include <modbus.h>

#include <QtCore/QProcess>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <cerrno>

using jvl::TasoWheelSimulator;

class tst_TasoWheelSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void slavesAndBlocks();
    void setpointMovesTheActuator();
    void resetTakesTheNewSlaveId();
    void registerLock();
    void faults();
    void requestLogKeepsTheFrame();
    void program();

private:
    std::unique_ptr<TasoWheelSimulator> m_sim;
    modbus_t *m_ctx = nullptr;
};

void tst_TasoWheelSimulator::init()
{
    m_sim = std::make_unique<TasoWheelSimulator>();
    m_sim->addUnit(1);
    m_sim->addUnit(2);
    m_sim->addUnit(5, TasoWheelSimulator::Kind::PressureSensor);
    const std::string pty = m_sim->openPty();
    QVERIFY(!pty.empty());
    m_ctx = modbus_new_rtu(pty.c_str(), 19200, 'N', 8, 1);
    QVERIFY(m_ctx);
    modbus_set_response_timeout(m_ctx, 0, 300000);
    QCOMPARE(modbus_connect(m_ctx), 0);
}

void tst_TasoWheelSimulator::cleanup()
{
    if (m_ctx) {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
        m_ctx = nullptr;
    }
    m_sim.reset();
}

void tst_TasoWheelSimulator::slavesAndBlocks()
{
    uint16_t w[64] = {};
    modbus_set_slave(m_ctx, 2);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), 21);
    QCOMPARE(w[4] & 0xFF, 2);           // its own slave id
    QCOMPARE(int(w[7]), 625);           // 5 V
    QCOMPARE(int(w[10]), 32768);        // at 50 %
    QCOMPARE(w[20] & 0xFF, 1);          // location ready
    QCOMPARE(modbus_read_registers(m_ctx, 0x48, 4, w), 4);
    QVERIFY(w[2] >= 2);                 // message counter
    QCOMPARE(modbus_read_registers(m_ctx, 0xAC00, 64, w), 64);
    QCOMPARE(int(w[0x07]), 0x0406);
    QCOMPARE(int(w[0x13]), 0x0022);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&w[0x2C]), 15), QByteArray("TASOWHEEL SIM 2"));
    QCOMPARE(modbus_read_registers(m_ctx, 0xAC40, 64, w), 64);
    QCOMPARE(int(w[0x24]), 164);
    QCOMPARE(int(w[0x3F]), 0);          // locked after power-up

    modbus_set_slave(m_ctx, 5);
    QCOMPARE(modbus_read_registers(m_ctx, 10, 1, w), 1);
    QCOMPARE(int(w[0]), 29108);         // 0.5 bar
    m_sim->setPressure(2, 1.0);
    QCOMPARE(modbus_read_registers(m_ctx, 10, 1, w), 1);
    QCOMPARE(int(w[0]), 42212);

    // Outside the two register areas: illegal data address; an absent slave is silent.
    QCOMPARE(modbus_read_registers(m_ctx, 0x100, 1, w), -1);
    QCOMPARE(errno, int(EMBXILADD));
    modbus_set_slave(m_ctx, 3);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 1, w), -1);
    QCOMPARE(errno, int(ETIMEDOUT));
}

void tst_TasoWheelSimulator::setpointMovesTheActuator()
{
    m_sim->setSpeed(200.0);  // % per second
    modbus_set_slave(m_ctx, 1);
    const uint16_t target[2] = {0, 52429};  // 80 %
    QCOMPARE(modbus_write_registers(m_ctx, 5, 2, target), 2);
    QCOMPARE(m_sim->setpointCount(0), 52429);
    uint16_t w[21] = {};
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), 21);
    QVERIFY(w[20] & 0x08);              // auto-location active
    QTRY_COMPARE(m_sim->position(0), 52429 / 655.35);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), 21);
    QCOMPARE(int(w[10]), 52429);
    QCOMPARE(int(w[20]), 0x0101);       // one locate move, location ready

    // A negative count stops at the lower end.
    const uint16_t below[2] = {0xFFFF, 0xFFFF};
    m_sim->setSpeed(0);
    QCOMPARE(modbus_write_registers(m_ctx, 5, 2, below), 2);
    QCOMPARE(modbus_read_registers(m_ctx, 10, 1, w), 1);
    QCOMPARE(int(w[0]), 0);

    // A stuck actuator ends its run at once with a location error.
    m_sim->setFault(1, TasoWheelSimulator::Fault::Stuck);
    modbus_set_slave(m_ctx, 2);
    QCOMPARE(modbus_write_registers(m_ctx, 5, 2, target), 2);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), 21);
    QCOMPARE(int(w[10]), 32768);
    QCOMPARE(w[20] & 0x0F, 0x04);
}

void tst_TasoWheelSimulator::resetTakesTheNewSlaveId()
{
    m_sim->setRegisterLockOpen(0, true);
    modbus_set_slave(m_ctx, 1);
    QCOMPARE(modbus_write_register(m_ctx, 0xAC04, 0x0309), 1);
    uint16_t w[21] = {};
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), 21);  // still 1 until the reset
    QCOMPARE(modbus_write_register(m_ctx, 4, 0xFF00), 1);
    QCOMPARE(m_sim->resetCount(0), 1);
    QCOMPARE(m_sim->slaveId(0), 9);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 1, w), -1);
    modbus_set_slave(m_ctx, 9);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), 21);
    QCOMPARE(int(w[4]), 0x0309);       // reset speed high byte, new slave id
}

void tst_TasoWheelSimulator::registerLock()
{
    modbus_set_slave(m_ctx, 1);
    // Locked: only the setpoint and the lock register accept writes.
    QCOMPARE(modbus_write_register(m_ctx, 0xAC13, 0x0A22), -1);
    QCOMPARE(errno, int(EMBXILADD));
    QCOMPARE(modbus_write_register(m_ctx, 4, 0xFF00), -1);
    QCOMPARE(m_sim->resetCount(0), 0);
    const uint16_t target[2] = {0, 1000};
    QCOMPARE(modbus_write_registers(m_ctx, 5, 2, target), 2);
    QCOMPARE(modbus_write_register(m_ctx, 0xAC7F, TasoWheelSimulator::kRegisterLockOpen), 1);
    QCOMPARE(modbus_write_register(m_ctx, 0xAC13, 0x0A22), 1);
    QCOMPARE(m_sim->registerValue(0, 0xAC13), uint16_t(0x0A22));
    QCOMPARE(modbus_write_register(m_ctx, 0xAC7F, 0), 1);
    QCOMPARE(modbus_write_register(m_ctx, 0xAC63, 40), -1);
}

void tst_TasoWheelSimulator::faults()
{
    uint16_t w[21] = {};
    modbus_set_slave(m_ctx, 2);
    m_sim->setFault(1, TasoWheelSimulator::Fault::Exception, 6);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), -1);
    QCOMPARE(errno, int(EMBXSBUSY));
    m_sim->setFault(1, TasoWheelSimulator::Fault::Silent);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), -1);
    QCOMPARE(errno, int(ETIMEDOUT));
    // The other slaves of the line answer all the same.
    modbus_set_slave(m_ctx, 1);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), 21);
    m_sim->setFault(1, TasoWheelSimulator::Fault::None);
    modbus_set_slave(m_ctx, 2);
    QCOMPARE(modbus_read_registers(m_ctx, 0, 21, w), 21);
}

void tst_TasoWheelSimulator::requestLogKeepsTheFrame()
{
    modbus_set_slave(m_ctx, 1);
    const uint16_t target[2] = {0, 0x8000};
    QCOMPARE(modbus_write_registers(m_ctx, 5, 2, target), 2);
    const auto requests = m_sim->requests();
    QCOMPARE(int(requests.size()), 1);
    const auto &r = requests.front();
    QCOMPARE(r.slave, 1);
    QCOMPARE(r.function, 16);
    QCOMPARE(r.address, 5);
    QCOMPARE(r.count, 2);
    QCOMPARE(r.words, (std::vector<uint16_t>{0, 0x8000}));
    QVERIFY(r.answered);
    // Slave, function, address, count, bytes, data, CRC low byte first.
    const std::vector<uint8_t> frame{0x01, 0x10, 0x00, 0x05, 0x00, 0x02, 0x04, 0x00, 0x00, 0x80, 0x00, 0x52, 0x50};
    QCOMPARE(r.frame, frame);
    m_sim->clearRequests();
    QVERIFY(m_sim->requests().empty());
}

void tst_TasoWheelSimulator::program()
{
    QProcess sim;
    sim.start(QStringLiteral(TASOWHEELSIM_PROGRAM), {"--zones", "2", "--sensors", "1", "--slaves", "3-4,9",
                                                     "--unlocked", "--log"});
    QVERIFY(sim.waitForReadyRead(10000));
    const QByteArray first = sim.readLine().trimmed();
    QVERIFY2(first.startsWith("LISTENING "), first.constData());
    const int port = first.mid(10).toInt();
    QVERIFY(port > 0);

    modbus_close(m_ctx);
    modbus_free(m_ctx);
    m_ctx = nullptr;
    // RTU frames over TCP: slave 4 reads its register lock.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray request = QByteArray::fromHex("0403ac7f0001");
    const uint16_t crc = jvl::ModbusSimulator::crc16(reinterpret_cast<const uint8_t *>(request.constData()),
                                                     size_t(request.size()));
    socket.write(request + char(crc >> 8) + char(crc & 0xFF));
    QByteArray reply;
    QTRY_VERIFY((reply += socket.readAll()).size() >= 7);
    QCOMPARE(reply.left(5), QByteArray::fromHex("0403025a5a"));  // lock open
    QTRY_VERIFY(sim.canReadLine());
    QCOMPARE(sim.readLine().trimmed(), QByteArray("slave 4 function 3 address 0xAC7F count 1"));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_TasoWheelSimulator)
#include "tst_tasowheelsimulator.moc"
