// Small files that stand for huge ones, made without making the huge data: gzip files that inflate to
// gigabytes and PNG pictures of any size, for tests of readers that must not pay for what a file claims
// or inflates to. Header-only, so benchmarks can use it too.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <zlib.h>

namespace repeated {

// Raw deflate blocks of raw, ended with a full flush: byte-aligned, and with the history forgotten, so
// that the same bytes can follow themselves or anything else.
inline std::string deflate_flushed(const std::string &raw)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, raw.size()) + 64, '\0');
    z.next_in = (Bytef *)raw.data();
    z.avail_in = (uInt)raw.size();
    z.next_out = (Bytef *)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Raw deflate blocks that inflate to count copies of unit (not yet ended): one block of unit repeated
// to about 1 MiB stands for as many of them as are needed, so a few kilobytes stand for gigabytes.
// adler and crc are combined with the checks of the inflated bytes.
inline std::string deflate_repeated(const std::string &unit, long long count, uLong *adler, uLong *crc)
{
    std::string piece;
    while (piece.size() < (1u << 20) && (long long)(piece.size() / unit.size()) < count)
        piece += unit;
    const long long per_piece = (long long)(piece.size() / unit.size());
    const long long whole = per_piece ? count / per_piece : 0, rest = per_piece ? count % per_piece : 0;
    const std::string block = deflate_flushed(piece);
    const uLong piece_adler = adler32(adler32(0, nullptr, 0), (const Bytef *)piece.data(), (uInt)piece.size());
    const uLong piece_crc = crc32(crc32(0, nullptr, 0), (const Bytef *)piece.data(), (uInt)piece.size());
    std::string out;
    out.reserve((size_t)(block.size() * whole) + 64);
    for (long long i = 0; i < whole; i++) {
        out += block;
        *adler = adler32_combine(*adler, piece_adler, (z_off_t)piece.size());
        *crc = crc32_combine(*crc, piece_crc, (z_off_t)piece.size());
    }
    std::string tail;
    for (long long i = 0; i < rest; i++)
        tail += unit;
    if (!tail.empty()) {
        out += deflate_flushed(tail);
        *adler = adler32(*adler, (const Bytef *)tail.data(), (uInt)tail.size());
        *crc = crc32(*crc, (const Bytef *)tail.data(), (uInt)tail.size());
    }
    return out;
}

// The final block: fixed codes, the end of the block at once.
inline std::string deflate_end() { return std::string("\x03\x00", 2); }

inline void put32le(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s += (char)(v >> (8 * i) & 255);
}
inline void put32be(std::string &s, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        s += (char)(v >> (8 * i) & 255);
}

// A gzip file of head followed by count copies of unit.
inline std::string gzip_repeated(const std::string &head, const std::string &unit, long long count)
{
    uLong adler = adler32(0, nullptr, 0);
    uLong crc = crc32(crc32(0, nullptr, 0), (const Bytef *)head.data(), (uInt)head.size());
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    if (!head.empty())
        out += deflate_flushed(head);
    out += deflate_repeated(unit, count, &adler, &crc) + deflate_end();
    put32le(out, (uint32_t)crc);
    put32le(out, (uint32_t)((uint64_t)(head.size() + unit.size() * count) & 0xffffffffu));
    return out;
}

inline std::string png_chunk(const char *type, const std::string &data)
{
    std::string c;
    put32be(c, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    c += body;
    put32be(c, (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
    return c;
}

// A PNG of w x h black texels: colour type 0 (grey) or 2 (RGB), bit depth 8 or 16. Every row is filter
// 0 and zeros, so the image data are one long run of zeros.
inline std::string png_black(uint32_t w, uint32_t h, int colour_type, int bits)
{
    const int channels = colour_type == 2 ? 3 : 1;
    const long long row = 1 + (long long)w * channels * bits / 8;
    uLong adler = adler32(0, nullptr, 0), crc = crc32(0, nullptr, 0);
    std::string stream("\x78\xda", 2);
    stream += deflate_repeated(std::string(1, '\0'), row * h, &adler, &crc) + deflate_end();
    put32be(stream, (uint32_t)adler);
    std::string ihdr;
    put32be(ihdr, w);
    put32be(ihdr, h);
    ihdr += (char)bits;
    ihdr += (char)colour_type;
    ihdr += std::string("\0\0\0", 3);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png += png_chunk("IHDR", ihdr);
    for (size_t at = 0; at < stream.size(); at += 1 << 20)
        png += png_chunk("IDAT", stream.substr(at, 1 << 20));
    png += png_chunk("IEND", "");
    return png;
}

} // namespace repeated
