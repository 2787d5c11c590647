// The ACB-6 simulator program as a demo starts it: boxes on their own ports answering
// encrypted blocks in lower case (the client's cipher is the driver's), the key file it
// refuses, its help; the library without a key; and the simulator's own cipher against the
// published AES-128 vectors.
#include "acb6cipher.h"
#include "acb6simulator.h"

#include <aesblockcipher.h>
#include <setpointwatch.h>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

using jvl::Acb6Simulator;
using jvl::voithlvm6::AesBlockCipher;

namespace {

// Serves three ways: as the text of the key files, through KeyBytes() as the client's key, and as
// the key of the second known-answer row. Its first 16 digits are also what keyFileRefused() looks
// for in the error output.
const QByteArray kKeyHex("2b7e151628aed2a6abf7158809cf4f3c");

// The key in the form setKey() takes: 32 hex digits become 16 bytes.
std::vector<uint8_t> KeyBytes()
{
    const QByteArray raw = QByteArray::fromHex(kKeyHex);
    return std::vector<uint8_t>(raw.cbegin(), raw.cend());
}

// The inner text must have 14 characters (slot 1, character 1, value 8, parameter 4): with STX and
// ETX that makes the 16 bytes the callers encrypt as one block. The length is not checked here.
QByteArray Block(const char *inner)
{
    return QByteArray(1, 0x02) + inner + QByteArray(1, 0x03);
}

} // namespace

class tst_Acb6Simulator : public QObject
{
    Q_OBJECT

private slots:
    void programAnswersPerBox();
    void setpointsReadOut();
    void keyFileRefused_data();
    void keyFileRefused();
    void help();
    void noKeyNoBox();
    void cipherKnownAnswers_data();
    void cipherKnownAnswers();

private:
    QString writeKey(const QTemporaryDir &dir, const QByteArray &text, QFile::Permissions mode);
};

// Gives the path of the written file, or an empty string when it cannot be opened or written in
// full. The mode is set explicitly after closing, so it does not depend on the process's umask.
QString tst_Acb6Simulator::writeKey(const QTemporaryDir &dir, const QByteArray &text, QFile::Permissions mode)
{
    const QString path = dir.filePath(QStringLiteral("acb6.key"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    f.close();
    f.setPermissions(mode);
    return path;
}

// Runs the program with two boxes on free ports, takes the ports from its first output line and
// talks to the second box only, so an answer proves that this box has a listener of its own.
void tst_Acb6Simulator::programAnswersPerBox()
{
    QTemporaryDir dir;
    const QString key = writeKey(dir, kKeyHex, QFile::ReadOwner | QFile::WriteOwner);
    QProcess sim;
    sim.start(QStringLiteral(ACB6SIM_PROGRAM), {"--key-file", key, "--boxes", "2", "--log"});
    QVERIFY(sim.waitForReadyRead(10000));
    const QList<QByteArray> words = sim.readLine().trimmed().split(' ');
    // The word LISTENING and one port for each of the two boxes.
    QCOMPARE(words.size(), 3);
    QCOMPARE(words.at(0), QByteArray("LISTENING"));

    AesBlockCipher cipher;
    QVERIFY(cipher.setKey(KeyBytes()));
    QTcpSocket socket;
    // Word 1 is the first box's port and word 2 the second's, which the log below counts from 1 as
    // "box 2".
    socket.connectToHost(QHostAddress::LocalHost, quint16(words.at(2).toUInt()));
    QVERIFY(socket.waitForConnected(5000));
    QByteArray sealed(16, '\0');
    // Slot 3, character G, value 2, parameter 1, which makes it a write; the reply is expected to
    // differ only in the lower-case g.
    const QByteArray plain = Block("3G000000020001");
    cipher.encrypt(reinterpret_cast<const uint8_t *>(plain.constData()), reinterpret_cast<uint8_t *>(sealed.data()));
    socket.write(sealed);
    // TCP may deliver the reply in pieces, so the wait is for all 16 bytes, not for the first
    // arrival.
    QVERIFY(QTest::qWaitFor([&] { socket.waitForReadyRead(100); return socket.bytesAvailable() >= 16; }, 5000));
    const QByteArray reply = socket.read(16);
    QByteArray open(16, '\0');
    cipher.decrypt(reinterpret_cast<const uint8_t *>(reply.constData()), reinterpret_cast<uint8_t *>(open.data()));
    QCOMPARE(open, Block("3g000000020001"));
    QVERIFY(QTest::qWaitFor([&] { sim.waitForReadyRead(100); return sim.canReadLine(); }, 5000));
    QCOMPARE(sim.readLine().trimmed(), QByteArray("box 2 <STX>3G000000020001<ETX> -> <STX>3g000000020001<ETX>"));
    // On Unix this sends SIGTERM, which the program must take as an orderly stop with exit code 0.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
}

// The read-out counts a move and a written position of any slot, not a read.
void tst_Acb6Simulator::setpointsReadOut()
{
    // The watch belongs to the whole process and the simulator runs inside the test here, so the
    // counts must start from zero.
    jvl::sim::SetpointWatch::process().reset();
    Acb6Simulator sim;
    QVERIFY(sim.setKey(KeyBytes()));
    const int box = sim.addBox();
    QVERIFY(box >= 0);
    AesBlockCipher cipher;
    QVERIFY(cipher.setKey(KeyBytes()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port(box));
    QVERIFY(socket.waitForConnected(5000));
    // Slot 1 moved to 5000, slot 2's position written as 2000, slot 1's position read.
    for (const char *inner : {"1A000013880000", "2P000007D00001", "1P000000000000"}) {
        // Hexadecimal 1388 is 5000 and 7D0 is 2000. The move carries parameter 0 and is still
        // expected to count, while the position counts only when written with parameter 1.
        QByteArray sealed(16, '\0');
        const QByteArray plain = Block(inner);
        cipher.encrypt(reinterpret_cast<const uint8_t *>(plain.constData()), reinterpret_cast<uint8_t *>(sealed.data()));
        socket.write(sealed);
        QVERIFY(QTest::qWaitFor([&] { socket.waitForReadyRead(100); return socket.bytesAvailable() >= 16; }, 5000));
        // Taking the reply out empties the buffer, so the next round waits for its own 16 bytes
        // and the blocks go out strictly one after another.
        socket.read(16);
    }
    // Three blocks were sent but two set points counted: the read of slot 1 adds nothing.
    QCOMPARE(jvl::sim::SetpointWatch::process().state(), std::string("count=2 zeros=0 low=2000 high=5000"));
    sim.stop();
}

void tst_Acb6Simulator::keyFileRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("why");
    const int ownerOnly = int(QFile::ReadOwner | QFile::WriteOwner);
    // Each row breaks one rule only: here the text is a valid key and the mode is wrong, below the
    // mode is right and 16 digits are missing.
    QTest::newRow("others may read") << kKeyHex << int(ownerOnly | QFile::ReadOther) << "mode 0600 needed";
    QTest::newRow("short key") << kKeyHex.left(16) << ownerOnly << "32 hexadecimal digits needed";
}

// The program must end by itself with code 1, give the reason on standard error and not repeat the
// key there.
void tst_Acb6Simulator::keyFileRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(int, mode);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString key = writeKey(dir, text, QFile::Permissions(mode));
    QProcess sim;
    sim.start(QStringLiteral(ACB6SIM_PROGRAM), {"--key-file", key});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(err.contains(why), qPrintable(err));
    // Both rows' files begin with these 16 digits, so the check means something for the short key
    // too.
    QVERIFY(!err.contains(QString::fromLatin1(kKeyHex.left(16))));
}

// Help must work without the otherwise required key file, and goes to standard output with exit
// code 0.
void tst_Acb6Simulator::help()
{
    QProcess sim;
    sim.start(QStringLiteral(ACB6SIM_PROGRAM), {"--help"});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(sim.readAllStandardOutput().contains("--key-file"));
}

// A box is refused both before a key was given and after a key of the wrong length, so a failed
// setKey() must not count as a key.
void tst_Acb6Simulator::noKeyNoBox()
{
    Acb6Simulator sim;
    QCOMPARE(sim.addBox(), -1);
    std::string why;
    std::vector<uint8_t> shortKey = KeyBytes();
    // Leaves 15 of the 16 bytes, the number the message must name.
    shortKey.pop_back();
    QVERIFY(!sim.setKey(shortKey, &why));
    QCOMPARE(QString::fromStdString(why), QStringLiteral("the AES-128 key has 15 bytes, 16 needed"));
    QCOMPARE(sim.addBox(), -1);
}

// Key, plain block and expected encrypted block as hex text, 32 digits each; the test turns them
// into bytes.
void tst_Acb6Simulator::cipherKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("sealed");
    QTest::newRow("FIPS-197 C.1") << QByteArray("000102030405060708090a0b0c0d0e0f")
                                  << QByteArray("00112233445566778899aabbccddeeff")
                                  << QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("SP 800-38A F.1.1") << kKeyHex << QByteArray("6bc1bee22e409f96e93d7e117393172a")
                                      << QByteArray("3ad77bb40d7a3660a89ecaf32466ef97");
}

// Checks the simulator's cipher against fixed results in both directions, since a fault shared by
// sealing and opening would cancel out in a mere round trip.
void tst_Acb6Simulator::cipherKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, sealed);
    const QByteArray keyBytes = QByteArray::fromHex(key);
    const QByteArray plainBytes = QByteArray::fromHex(plain);
    jvl::acb6sim::BoxCipher cipher;
    QByteArray out(16, '\0');
    // Without a key, sealing must report failure.
    QVERIFY(!cipher.seal(reinterpret_cast<const uint8_t *>(plainBytes.constData()), reinterpret_cast<uint8_t *>(out.data())));
    QVERIFY(cipher.setKey(std::vector<uint8_t>(keyBytes.cbegin(), keyBytes.cend())));
    QVERIFY(cipher.seal(reinterpret_cast<const uint8_t *>(plainBytes.constData()), reinterpret_cast<uint8_t *>(out.data())));
    QCOMPARE(out.toHex(), sealed);
    const QByteArray sealedBytes = QByteArray::fromHex(sealed);
    // Opens the expected block from the table rather than the one just sealed, into the same
    // buffer.
    QVERIFY(cipher.open(reinterpret_cast<const uint8_t *>(sealedBytes.constData()), reinterpret_cast<uint8_t *>(out.data())));
    QCOMPARE(out.toHex(), plain);
}

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included after it.
QTEST_MAIN(tst_Acb6Simulator)
#include "tst_acb6simulator.moc"
