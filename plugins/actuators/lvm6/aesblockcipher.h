#ifndef JVL_VOITHLVM6_AESBLOCKCIPHER_H
#define JVL_VOITHLVM6_AESBLOCKCIPHER_H

// AES-128 on single 16-byte blocks (FIPS-197), each block on its own with no chaining and
// nothing added: the cipher of the ACB-6 controller box links, through OpenSSL's libcrypto.
// Plain C++, without Qt.
//
// The key comes from a key file that only its owner may read: 32 hexadecimal digits (blank
// space around them allowed), nothing else. A key of other than 16 bytes is refused, never
// padded or cut. Neither the key nor the file's content ever appears in a reason text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jvl {
namespace voithlvm6 {

constexpr size_t kAesBlockSize = 16;
constexpr size_t kAesKeySize = 16;

class AesBlockCipher
{
public:
    AesBlockCipher();
    ~AesBlockCipher();
    AesBlockCipher(const AesBlockCipher &) = delete;
    AesBlockCipher &operator=(const AesBlockCipher &) = delete;

    // Takes a key of exactly 16 bytes; otherwise (or when libcrypto refuses it) the cipher
    // stays without key and why says so.
    bool setKey(const std::vector<uint8_t> &key, std::string *why = nullptr);
    bool hasKey() const;

    // One block each way; false without key.
    bool encrypt(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize]) const;
    bool decrypt(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize]) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// 32 hexadecimal digits, blank space around them allowed, as 16 key bytes.
bool ParseAesKeyText(const std::string &text, std::vector<uint8_t> *key, std::string *why);
// Reads a secret of at most 256 bytes from a regular file of the process's user that no
// one else may read or write (no group or other permission bits); "what" names the file in
// the reason of a refusal.
bool ReadPrivateFile(const std::string &path, const std::string &what, std::string *text, std::string *why);
// Reads the key from a regular file of the process's user that no one else may read or
// write (no group or other permission bits).
bool ReadAesKeyFile(const std::string &path, std::vector<uint8_t> *key, std::string *why);

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_AESBLOCKCIPHER_H
