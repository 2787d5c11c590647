#ifndef JVL_TEST_FAULTCONTROL_H
#define JVL_TEST_FAULTCONTROL_H

// A test's line to the fault control port of a stand-in that runs in the test's own process
// (platform/mxio, platform/ibsg4), as a script reaches the one in the plant's daemon: names a
// free loopback port in the stand-in's environment variable, which the stand-in reads at its
// first use, then sends the control port's text commands.
//
//   jvl::test::FaultControl control("JORV_MXIO_CONTROL_PORT");   // before the first use
//   QCOMPARE(control.command("silence"), QByteArray("ok silence"));

#include <QtCore/QByteArray>
#include <QtNetwork/QTcpSocket>

namespace jvl {
namespace test {

class FaultControl
{
public:
    explicit FaultControl(const char *portVariable);
    // A control port the test opened itself on the loopback port (a simulator that runs in
    // the test's process).
    explicit FaultControl(quint16 port) : m_port(port) {}

    quint16 port() const { return m_port; }
    // The answer line without its line end ("ok silence", "error ..."); empty when the
    // control port did not answer. Connects at the first command.
    QByteArray command(const QByteArray &line);

private:
    quint16 m_port = 0;
    QTcpSocket m_socket;
};

} // namespace test
} // namespace jvl

#endif // JVL_TEST_FAULTCONTROL_H
