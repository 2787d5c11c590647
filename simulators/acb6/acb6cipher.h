#ifndef JVL_ACB6CIPHER_H
#define JVL_ACB6CIPHER_H

// The cipher of an ACB-6 box's link as the simulator keeps it: AES-128 on every 16-byte
// block alone (ECB, no padding), through libcrypto; and the key file's text, 32 hexadecimal
// digits with blank space around them. The key is never printed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jvl {
namespace acb6sim {

constexpr size_t kBlock = 16;

class BoxCipher
{
public:
    ~BoxCipher();

    // Exactly 16 bytes; false (why says so) otherwise.
    bool setKey(const std::vector<uint8_t> &key, std::string *why = nullptr);
    bool hasKey() const { return !m_key.empty(); }

    // One block each way; false without key.
    bool seal(const uint8_t plain[kBlock], uint8_t sealed[kBlock]) const;
    bool open(const uint8_t sealed[kBlock], uint8_t plain[kBlock]) const;

private:
    bool run(bool encrypt, const uint8_t *in, uint8_t *out) const;

    std::vector<uint8_t> m_key;
};

// The key of a key file: its text is 32 hexadecimal digits, blank space around them allowed.
bool ReadKeyFile(const std::string &path, std::vector<uint8_t> *key, std::string *why);

} // namespace acb6sim
} // namespace jvl

#endif // JVL_ACB6CIPHER_H
