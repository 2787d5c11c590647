/*
 * Plays the box's end of an encrypted TCP link on the local host, so tests can see what a client
 * sent. Bytes gather per socket until a 16-byte block is complete; the block is decrypted,
 * recorded with its code, and sent back as it came, or with a status word put in when one is set.
 * Tests read the records through the accessors, which cover everything received on all connections
 * since construction.
 */
#ifndef JVL_TEST_LVM6ECHOBOX_H
#define JVL_TEST_LVM6ECHOBOX_H

#include "aesblockcipher.h"
#include "lvm6loading.h"

#include <QtCore/QHash>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace jvl {
namespace test {

// A loopback box that answers every block with itself and keeps each plain block it received.
class EchoBox : public QObject
{
public:
    EchoBox()
    {
        // The client under test has to use the same key, or the decrypted blocks and their codes
        // make no sense.
        const QByteArray raw = QByteArray::fromHex(Lvm6KeyHex());
        m_cipher.setKey(std::vector<uint8_t>(raw.cbegin(), raw.cend()));
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so all are
            // taken.
            while (QTcpSocket *s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { echo(s); });
        });
        // Without a port argument the system picks a free one; port() tells which.
        m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    // Status reads answered with this status word (8 hex digits) instead of the echo.
    void setStatusWord(const QByteArray &word) { m_statusWord = word; }
    // Status reads answered with the failure bit.
    void setFailing(bool failing) { setStatusWord(failing ? QByteArray("60000009") : QByteArray()); }
    const QList<int> &codes() const { return m_codes; }
    // The slots (1-8) of the blocks with this command character, in order.
    QList<int> slotsOf(char command) const
    {
        // Compares the case as sent, unlike Code. The slot is the single hex digit before the
        // command character, so '5' gives 5.
        QList<int> found;
        for (const QByteArray &plain : m_blocks) {
            if (plain.at(2) == command)
                found << QByteArray(1, plain.at(1)).toInt(nullptr, 16);
        }
        return found;
    }
    // The codes in the order received, one per run of equal codes.
    QList<int> batches() const
    {
        // Codes 26, 26, 27, 26 give 26, 27, 26: a code that returns after another starts a new
        // run.
        QList<int> runs;
        for (int i = 0; i < m_codes.size(); ++i) {
            if (i == 0 || m_codes[i] != m_codes[i - 1])
                runs << m_codes[i];
        }
        return runs;
    }

private:
    // Looks a block up by its command letter, in either case, and the four hex digits from index
    // 11: 'S' with "0001" gives 27, 'X' with "00AB" gives 119. A pair not in the table gives -1.
    static int Code(const QByteArray &plain)
    {
        const char c = char(QChar::fromLatin1(plain.at(2)).toUpper().toLatin1());
        const int p = plain.mid(11, 4).toInt(nullptr, 16);
        struct Row { char c; int p; int code; };
        static const Row kRows[] = {{'S', 0, 26}, {'S', 1, 27}, {'P', 0, 10}, {'P', 1, 13}, {'P', 8, 56},
                                    {'G', 0, 12}, {'U', 0, 28}, {'Z', 0, 29}, {'J', 0, 31}, {'Y', 0, 114},
                                    {'W', 0, 60}, {'V', 1, 33}, {'V', 2, 116}, {'M', 0, 55}, {'A', 0, 1},
                                    {'X', 0xAB, 119}};
        for (const Row &r : kRows) {
            if (r.c == c && r.p == p)
                return r.code;
        }
        return -1;
    }
    void echo(QTcpSocket *s)
    {
        m_pending[s] += s->readAll();
        QByteArray &in = m_pending[s];
        // TCP keeps no block borders: of 40 bytes that arrive together, two blocks are handled and
        // 8 bytes wait for the next readyRead.
        while (in.size() >= 16) {
            const QByteArray sealed = in.left(16);
            in.remove(0, 16);
            QByteArray plain(16, '\0');
            m_cipher.decrypt(reinterpret_cast<const uint8_t *>(sealed.constData()), reinterpret_cast<uint8_t *>(plain.data()));
            m_blocks << plain;
            m_codes << Code(plain);
            if (!m_statusWord.isEmpty() && m_codes.last() == 26) {
                // 3 + 8 + 5 characters make 16 again, which is why the status word must have
                // exactly 8. The rest of the request is kept.
                const QByteArray failed = plain.left(3) + m_statusWord + plain.mid(11);
                QByteArray out(16, '\0');
                m_cipher.encrypt(reinterpret_cast<const uint8_t *>(failed.constData()), reinterpret_cast<uint8_t *>(out.data()));
                s->write(out);
            } else {
                s->write(sealed);
            }
        }
    }

    voithlvm6::AesBlockCipher m_cipher;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QByteArray> m_blocks;
    QList<int> m_codes;
    QByteArray m_statusWord;
};

} // namespace test
} // namespace jvl

#endif // JVL_TEST_LVM6ECHOBOX_H
