/*
 * Turns pieces of UTF-16 in either byte order into UTF-8: one function counts the bytes up to the
 * first U+0000, another writes them into a limited buffer. Both alternate between a vector path
 * that takes whole 64-byte blocks of ASCII and a loop that decodes one character at a time. As
 * both get their characters and lengths from the same helpers, they agree on replacements too.
 * Where the vector path is not available it takes 0 bytes, and the loop does all the work.
 */
#include "platform/decode/Utf16Text.h"

#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace utf16 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

char16_t unitAt(const unsigned char* p, bool big) {
    return big ? static_cast<char16_t>((p[0] << 8) | p[1])
               : static_cast<char16_t>(p[0] | (p[1] << 8));
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The character at p[i], of the piece of n bytes, and the source bytes it takes.
struct Next {
    char32_t code;
    std::size_t taken;
};

// Needs i < n. The odd byte is handled first because unitAt reads two. Bad input also takes at
// least 1 byte, so the callers' loops move on; a high surrogate with no low one after it takes
// just its own 2 bytes, and the next unit is decoded in its own right.
Next nextAt(const unsigned char* p, std::size_t i, std::size_t n, bool big) {
    if (i + 1 == n) return {kReplacement, 1};  // an odd last byte
    const char16_t u = unitAt(p + i, big);
    if (isHigh(u)) {
        if (i + 4 <= n) {
            const char16_t low = unitAt(p + i + 2, big);
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (isLow(low))
                return {0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{low} - 0xDC00), 4};
        }
        return {kReplacement, 2};
    }
    if (isLow(u)) return {kReplacement, 2};
    return {u, 2};
}

// These limits must match the branches of EncodeUtf8, which writes without checking: ConvertToUtf8
// tests the room with this length.
std::size_t lengthOf(char32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Units are taken 32 at a time while all of them are ASCII; after a block that is not, the
// units go one by one to that block's end, so mixed text does not test every unit's block.
constexpr std::size_t kBlock = 64;

#if defined(__x86_64__)

bool hasAvx2() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}

// The load takes the low byte first, so a big-endian 'A', bytes 00 41, arrives as 0x4100; the swap
// makes it 0x0041.
__attribute__((target("avx2"))) __m256i inOrder(__m256i v, bool big) {
    return big ? _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8)) : v;
}

// Whether the 32 units at p are ASCII, and with withoutNul none is U+0000.
template <bool withoutNul>
__attribute__((target("avx2"))) bool asciiBlockAvx2(const unsigned char* p, bool big, __m256i* a,
                                                    __m256i* b) {
    *a = inOrder(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), big);
    *b = inOrder(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), big);
    const __m256i notAscii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    if (!_mm256_testz_si256(_mm256_or_si256(*a, *b), notAscii)) return false;
    // Measuring must end at a U+0000, so a block holding one goes to the unit loop, which finds
    // its exact place; converting writes it like other ASCII.
    if constexpr (!withoutNul) return true;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i nul = _mm256_or_si256(_mm256_cmpeq_epi16(*a, zero), _mm256_cmpeq_epi16(*b, zero));
    return _mm256_testz_si256(nul, nul) != 0;
}

__attribute__((target("avx2"))) std::size_t measureAsciiAvx2(const unsigned char* p, std::size_t n,
                                                             bool big) {
    std::size_t i = 0;
    __m256i a;
    __m256i b;
    while (i + kBlock <= n && asciiBlockAvx2<true>(p + i, big, &a, &b)) i += kBlock;
    return i;
}

__attribute__((target("avx2"))) std::size_t convertAsciiAvx2(const unsigned char* p, std::size_t n,
                                                             bool big, char* o, std::size_t room) {
    std::size_t i = 0;
    __m256i a;
    __m256i b;
    // The store writes 32 whole bytes, so that much room must be left. The subtraction cannot
    // wrap, as i / 2 grows by 32 only after this test: with room 40, one block is written, then 8
    // < 32 ends the loop.
    while (i + kBlock <= n && room - i / 2 >= kBlock / 2 &&
           asciiBlockAvx2<false>(p + i, big, &a, &b)) {
        // The pack works within each 128-bit lane: the permute puts the lanes back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i / 2), packed);
        i += kBlock;
    }
    return i;
}

#endif

// The ASCII blocks at the start of p: the source bytes they take.
std::size_t measureAscii(const unsigned char* p, std::size_t n, bool big) {
#if defined(__x86_64__)
    if (hasAvx2()) return measureAsciiAvx2(p, n, big);
#endif
    (void)p;
    (void)n;
    (void)big;
    return 0;
}

}  // namespace

std::size_t ConvertAsciiRun(const unsigned char* p, std::size_t n, bool big, char* o,
                            std::size_t room) {
#if defined(__x86_64__)
    if (hasAvx2()) return convertAsciiAvx2(p, n, big, o, room);
#endif
    (void)p;
    (void)n;
    (void)big;
    (void)o;
    (void)room;
    return 0;
}

char* EncodeUtf8(char32_t code, char* o) {
    if (code < 0x80) {
        *o++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *o++ = static_cast<char>(0xC0 | (code >> 6));
        *o++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (code >> 12));
        *o++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (code >> 18));
        *o++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return o;
}

Measure MeasureUtf8(const unsigned char* p, std::size_t n, bool bigEndian) {
    Measure m;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t ascii = measureAscii(p + i, n - i, bigEndian);
        i += ascii;
        m.textBytes += ascii / 2;
        // A pair may start in the block's last unit and carry i 2 bytes past blockEnd; the next
        // block simply starts there, as the vector loads need no alignment.
        const std::size_t blockEnd = i + kBlock;
        while (i < n && i < blockEnd) {
            const Next next = nextAt(p, i, n, bigEndian);
            // The U+0000 itself is in neither count: an 'A' followed by it gives textBytes 1 and
            // sourceBytes 2.
            if (next.code == 0) {
                m.sourceBytes = i;
                m.nul = true;
                return m;
            }
            m.textBytes += lengthOf(next.code);
            i += next.taken;
        }
    }
    m.sourceBytes = n;
    return m;
}

std::size_t ConvertToUtf8(const unsigned char* p, std::size_t n, bool bigEndian, char* out,
                          std::size_t room) {
    std::size_t i = 0;
    char* o = out;
    for (;;) {
        const std::size_t ascii =
            ConvertAsciiRun(p + i, n - i, bigEndian, o, room - static_cast<std::size_t>(o - out));
        i += ascii;
        o += ascii / 2;
        const std::size_t blockEnd = i + kBlock;
        while (i < n && i < blockEnd) {
            const Next next = nextAt(p, i, n, bigEndian);
            // Tested before any byte is written, so a three-byte character with 2 bytes left ends
            // the conversion. Room too small for a vector block is still filled here.
            if (lengthOf(next.code) > room - static_cast<std::size_t>(o - out))
                return static_cast<std::size_t>(o - out);
            o = EncodeUtf8(next.code, o);
            i += next.taken;
        }
        if (i >= n) return static_cast<std::size_t>(o - out);
    }
}

}  // namespace utf16
