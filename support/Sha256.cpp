/*
 * Computes SHA-256 through an OpenSSL digest context and writes bytes as hexadecimal text. The
 * constructor leaves the context ready for input, Update feeds it, and FinalBytes takes the digest
 * and starts the next hash, so one object can serve several messages in turn. Failures reported by
 * OpenSSL become IoError.
 */
#include "support/Sha256.h"

#include <openssl/evp.h>

#include "support/Errors.h"

namespace kitmoor {

std::string Hex::Encode(std::span<const std::uint8_t> bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        // High four bits first: 0x3A gives '3', then 'a'.
        out.push_back(Digits[b >> 4]);
        out.push_back(Digits[b & 0x0F]);
    }
    return out;
}

std::string Hex::Encode(std::string_view bytes)
{
    return Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (context_ == nullptr) throw IoError("SHA-256 is not available.");
    try {
        Reset();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the context is
        // freed here.
        EVP_MD_CTX_free(context_);
        throw;
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(context_);
}

void Sha256::Reset()
{
    if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) throw IoError("SHA-256 is not available.");
}

void Sha256::Update(std::span<const std::uint8_t> bytes)
{
    // An empty span may hold a null pointer, and adding no bytes leaves the digest unchanged.
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) throw IoError("SHA-256 failed.");
}

void Sha256::Update(std::string_view bytes)
{
    Update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256::Digest Sha256::FinalBytes()
{
    Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_, digest.data(), &size) != 1 || size != digest.size()) {
        throw IoError("SHA-256 failed.");
    }
    // A finalised context accepts no more data until it is initialised again; if that fails, the
    // caller gets the exception instead of the digest.
    Reset();
    return digest;
}

std::string Sha256::Final()
{
    return Hex::Encode(FinalBytes());
}

std::string Sha256::Hash(std::span<const std::uint8_t> bytes)
{
    Sha256 sha;
    sha.Update(bytes);
    return sha.Final();
}

std::string Sha256::Hash(std::string_view bytes)
{
    Sha256 sha;
    sha.Update(bytes);
    return sha.Final();
}

} // namespace kitmoor
