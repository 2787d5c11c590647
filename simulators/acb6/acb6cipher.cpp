/*
 * Encrypts and decrypts single 16-byte blocks with a key that ReadKeyFile() can take from a text
 * file. The bytes it delivers go to setKey(), and seal() and open() fail until that has succeeded.
 * Both are one routine run in opposite directions, with no state kept from block to block.
 */
#include "acb6cipher.h"

#include <openssl/evp.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

namespace jvl {
namespace acb6sim {

BoxCipher::~BoxCipher()
{
    std::fill(m_key.begin(), m_key.end(), 0);
}

bool BoxCipher::setKey(const std::vector<uint8_t> &key, std::string *why)
{
    // The old key goes before the length is checked, so a refused key, of 24 bytes say, leaves the
    // cipher without any.
    std::fill(m_key.begin(), m_key.end(), 0);
    m_key.clear();
    if (key.size() != 16) {
        if (why)
            *why = "the AES-128 key has " + std::to_string(key.size()) + " bytes, 16 needed";
        return false;
    }
    m_key = key;
    return true;
}

bool BoxCipher::seal(const uint8_t plain[kBlock], uint8_t sealed[kBlock]) const
{
    return run(true, plain, sealed);
}

bool BoxCipher::open(const uint8_t sealed[kBlock], uint8_t plain[kBlock]) const
{
    return run(false, sealed, plain);
}

// A context per block: the simulator answers a few blocks a second.
bool BoxCipher::run(bool encrypt, const uint8_t *in, uint8_t *out) const
{
    if (m_key.empty())
        return false;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    int last = 0;
    // Padding must be off before the update: with it, encrypting 16 bytes would give 32 and
    // overrun the output. Without it the update yields 16 bytes and the final step 0, which the
    // length test confirms. A null context ends the chain at once, and freeing null is allowed.
    const bool done = ctx && EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, m_key.data(), nullptr, encrypt) == 1
                      && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
                      && EVP_CipherUpdate(ctx, out, &length, in, int(kBlock)) == 1
                      && EVP_CipherFinal_ex(ctx, out + length, &last) == 1 && length + last == int(kBlock);
    EVP_CIPHER_CTX_free(ctx);
    return done;
}

bool ReadKeyFile(const std::string &path, std::vector<uint8_t> *key, std::string *why)
{
    // A key others may read is no secret: such a file is refused, as the driver refuses it.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "the key file is no regular file that can be read";
        return false;
    }
    // Any group or other bit refuses the file: 0640 leaves 040 and fails, while 0600 and 0400
    // leave 0.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *why = "the key file is open to others than its owner (mode 0600 needed)";
        return false;
    }
    std::ifstream file(path);
    std::string text;
    char c;
    // Reading stops after 257 characters at the latest. A file that cannot be opened gives an
    // empty text, refused below for its missing digits.
    while (text.size() <= 256 && file.get(c))
        text += c;
    const auto blank = [](char ch) { return std::isspace(uint8_t(ch)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    // The backward search ends at the first non-blank character, so an all-blank text gives an
    // empty string.
    const auto end = std::find_if_not(text.rbegin(), std::string::reverse_iterator(first), blank).base();
    std::string digits(first, end);
    std::fill(text.begin(), text.end(), '\0');
    const bool hex = std::all_of(digits.begin(), digits.end(), [](char ch) { return std::isxdigit(uint8_t(ch)) != 0; });
    if (digits.size() != 32 || !hex) {
        *why = "the key file holds no key: 32 hexadecimal digits needed";
        return false;
    }
    // The caller's key is changed only from here on, after every check. Two digits make a byte,
    // "3F" giving 63, so 32 digits give 16 bytes; stoi cannot throw on pairs already tested.
    key->clear();
    for (size_t i = 0; i < digits.size(); i += 2)
        key->push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    std::fill(digits.begin(), digits.end(), '\0');
    return true;
}

} // namespace acb6sim
} // namespace jvl
