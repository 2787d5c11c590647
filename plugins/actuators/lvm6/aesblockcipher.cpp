/*
 * Encrypts and decrypts single AES-128 blocks through libcrypto and reads the key from an
 * owner-only file. ReadAesKeyFile chains ReadPrivateFile, which checks and reads the file, with
 * ParseAesKeyText, which turns its digits into bytes; a caller hands those bytes to setKey before
 * the first encrypt or decrypt. A step that fails on the way to a key returns false and, when the
 * caller gave a string for it, leaves the reason there.
 */
#include "aesblockcipher.h"

#include <openssl/evp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace jvl {
namespace voithlvm6 {

namespace {

struct ContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// An ECB context without padding: every update of one block is that block's cipher.
Context MakeContext(const uint8_t *key, bool encrypt)
{
    Context ctx(EVP_CIPHER_CTX_new());
    // ECB takes no initialisation vector, hence the null after the key, and key must point to 16
    // readable bytes. Any refusal gives an empty Context, which setKey tests for.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return Context();
    return ctx;
}

bool Run(EVP_CIPHER_CTX *ctx, const uint8_t *in, uint8_t *out)
{
    if (!ctx)
        return false;
    int written = 0;
    // With padding off a full block comes out at once; a count other than 16 would mean that bytes
    // are still held back, so it is treated as a failure.
    return EVP_CipherUpdate(ctx, out, &written, in, int(kAesBlockSize)) == 1 && written == int(kAesBlockSize);
}

void Say(std::string *why, const std::string &text)
{
    if (why)
        *why = text;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

struct AesBlockCipher::Private
{
    Context encrypt;
    Context decrypt;
};

AesBlockCipher::AesBlockCipher() : d(new Private)
{
}

// Defaulted here and not in the header, because unique_ptr needs the complete Private to delete
// it.
AesBlockCipher::~AesBlockCipher() = default;

bool AesBlockCipher::setKey(const std::vector<uint8_t> &key, std::string *why)
{
    // The old key goes first, so a refused new key leaves the cipher without one instead of
    // running on with the old one.
    d->encrypt.reset();
    d->decrypt.reset();
    if (key.size() != kAesKeySize) {
        Say(why, "the AES-128 key has " + std::to_string(key.size()) + " bytes, 16 needed");
        return false;
    }
    d->encrypt = MakeContext(key.data(), true);
    d->decrypt = MakeContext(key.data(), false);
    if (!d->encrypt || !d->decrypt) {
        d->encrypt.reset();
        d->decrypt.reset();
        Say(why, "libcrypto refused the AES-128 key");
        return false;
    }
    return true;
}

bool AesBlockCipher::hasKey() const
{
    return d->encrypt && d->decrypt;
}

bool AesBlockCipher::encrypt(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize]) const
{
    return Run(d->encrypt.get(), in, out);
}

bool AesBlockCipher::decrypt(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize]) const
{
    return Run(d->decrypt.get(), in, out);
}

bool ParseAesKeyText(const std::string &text, std::vector<uint8_t> *key, std::string *why)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    if (last - first != 2 * kAesKeySize) {
        Say(why, "the key file holds " + std::to_string(last - first) + " characters, 32 hexadecimal digits needed");
        return false;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = first; i < last; i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            Say(why, "the key file holds a character that is not a hexadecimal digit");
            return false;
        }
        // Two digits make a byte, the high one first: "3C" gives 3 * 16 + 12 = 60.
        bytes.push_back(uint8_t(high * 16 + low));
    }
    *key = bytes;
    return true;
}

bool ReadPrivateFile(const std::string &path, const std::string &what, std::string *text, std::string *why)
{
    if (path.empty()) {
        Say(why, "no " + what + " is configured");
        return false;
    }
    // O_NOFOLLOW refuses a path whose last part is a symbolic link, and O_CLOEXEC keeps the
    // descriptor from programs the process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Say(why, "the " + what + " cannot be opened: " + std::strerror(errno));
        return false;
    }
    struct stat st;
    // Examines the open descriptor, not the path, so the checks hold for the very file that is
    // read below, even if the path is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        Say(why, "the " + what + " cannot be examined: " + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        ok = false;
        Say(why, "the " + what + " is not a regular file");
    } else if (st.st_uid != ::geteuid()) {
        ok = false;
        Say(why, "the " + what + " belongs to another user");
    } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ok = false;
        Say(why, "the " + what + " may be read or written by others than its owner (mode 0600 needed)");
    } else if (st.st_size > 256) {
        ok = false;
        Say(why, "the " + what + " is too long");
    } else {
        char buffer[257];
        // At most 256 bytes are read, the same limit as the size check above; an empty file
        // succeeds with an empty text.
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ok = n >= 0;
        if (ok)
            text->assign(buffer, size_t(n));
        else
            Say(why, "the " + what + " cannot be read: " + std::strerror(errno));
        std::memset(buffer, 0, sizeof buffer);
    }
    ::close(fd);
    return ok;
}

bool ReadAesKeyFile(const std::string &path, std::vector<uint8_t> *key, std::string *why)
{
    std::string text;
    const bool ok = ReadPrivateFile(path, "AES key file", &text, why) && ParseAesKeyText(text, key, why);
    std::fill(text.begin(), text.end(), '\0');
    return ok;
}

} // namespace voithlvm6
} // namespace jvl
