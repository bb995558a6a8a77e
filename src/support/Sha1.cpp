/*
 * Computes the SHA-1 digest of a byte string in one call. Sha1 starts from the standard's fixed
 * five-word state and passes each whole 64-byte block of the input to Compress. It then builds a
 * padded tail of one or two more blocks and compresses that too. Compress expands a block into 80
 * big-endian message words and runs 80 rounds that fold them into the state. The digest is the
 * final state written out high byte first.
 */
#include "support/Sha1.h"

#include <string>

namespace vantrel {

namespace {

std::uint32_t Rotate(std::uint32_t x, int by)
{
    // Callers pass only 1, 5 and 30, so neither shift reaches 32 bits.
    return x << by | x >> (32 - by);
}

std::uint32_t BigEndian32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// One 64-byte block into the state.
void Compress(std::array<std::uint32_t, 5>& h, const unsigned char* block)
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = BigEndian32(block + 4 * i);
    for (int i = 16; i < 80; ++i)
        w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t next = Rotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotate(b, 30);
        b = a;
        a = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

TSha1Digest Sha1(std::string_view bytes)
{
    std::array<std::uint32_t, 5> h = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // This rounds down to a multiple of 64. For 130 bytes, whole is 128, and the two leftover
    // bytes go to the tail.
    std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64)
        Compress(h, data + at);
    // The rest, a 1 bit, zeros, and the length in bits as a 64-bit big-endian number.
    std::string tail(bytes.substr(whole));
    tail.push_back(static_cast<char>(0x80));
    // Pads to 8 bytes short of a block boundary. 55 leftover bytes plus the 0x80 make 56, so no
    // zeros are added and the tail is one block. 56 leftover bytes make 57, which pads to 120, so
    // the tail is two blocks.
    while (tail.size() % 64 != 56)
        tail.push_back('\0');
    // The length counts the whole input, not just the tail.
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int shift = 56; shift >= 0; shift -= 8)
        tail.push_back(static_cast<char>(bits >> shift & 0xFF));
    for (std::size_t at = 0; at < tail.size(); at += 64)
        Compress(h, reinterpret_cast<const unsigned char*>(tail.data()) + at);
    TSha1Digest digest{};
    // Byte i comes from word i/4, high byte first. For example, byte 5 is bits 23..16 of h[1].
    for (int i = 0; i < 20; ++i)
        digest[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(h[static_cast<std::size_t>(i / 4)] >> (24 - 8 * (i % 4)));
    return digest;
}

} // namespace vantrel
