#include "platform/text/BlockScanner.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using Tally = BlockScanner::Tally;
// Bit k of a 64-bit mask stands for byte k of a word, so this can't grow without wider masks.
constexpr std::size_t kWidth = 64;

// Moves the tally over the width bytes at its pos, whose line breaks are the bits of lf and
// whose NUL or stop bytes are the bits of stop. Returns the offset of the first stop byte, or
// width.
inline std::size_t take(std::uint64_t lf, std::uint64_t stop, std::size_t width, Tally& t) {
    std::size_t end = width;
    // The builtins that count zeros are undefined for 0, hence this test and the one on lf below.
    if (stop != 0) {
        end = static_cast<std::size_t>(__builtin_ctzll(stop));
        // Breaks from the stop byte on don't count: with the stop at byte 5 the mask is 0b11111,
        // which keeps bytes 0 to 4. end is at most 63 here, so the shift is defined, and an end of
        // 0 clears lf.
        lf &= (std::uint64_t{1} << end) - 1;
    }
    if (lf != 0) {
        t.lines += static_cast<std::uint64_t>(__builtin_popcountll(lf));
        const std::uint64_t first = t.pos + static_cast<std::uint64_t>(__builtin_ctzll(lf));
        // Just the first break can end a line begun in an earlier word. A line that starts and
        // ends inside this word is under 64 bytes and is left out of longest.
        t.longest = std::max(t.longest, first - t.lineStart);
        // One past the last break: with breaks at bits 3 and 10 there are 53 leading zeros, so the
        // line starts at pos + 11. This needs pos from before the move below.
        t.lineStart = t.pos + static_cast<std::uint64_t>(64 - __builtin_clzll(lf));
    }
    // On a stop, pos comes to rest on the stop byte itself, not past it.
    t.pos += end;
    return end;
}

// Up to 64 bytes, one at a time: the tail of a block, or the whole walk where no wide
// instructions are known.
std::size_t scanBytes(const char* data, std::size_t n, char stopByte, Tally& t) {
    std::size_t i = 0;
    while (i < n) {
        const std::size_t width = std::min(kWidth, n - i);
        // Bits from width up stay 0, so a short last word can't report a break or a stop beyond n.
        std::uint64_t lf = 0, stop = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const char c = data[i + k];
            lf |= std::uint64_t{c == '\n'} << k;
            stop |= std::uint64_t{c == '\0' || c == stopByte} << k;
        }
        const std::size_t end = take(lf, stop, width, t);
        if (end < width) return i + end;
        i += width;
    }
    return n;
}

// The bytes [from, n) of a survey, one at a time.
void lookAtBytes(const char* data, std::size_t from, std::size_t n, char stopByte,
                 BlockScanner::Survey& survey) {
    for (std::size_t i = from; i < n; ++i) {
        const char c = data[i];
        if (c == '\0' || c == stopByte) {
            // When no such byte is met, stop keeps the value the caller put there; the flags below
            // likewise add to what the caller has already found.
            survey.stop = i;
            return;
        }
        survey.carriageReturns |= c == '\r';
        survey.highBytes |= static_cast<unsigned char>(c) >= 0x80;
    }
}

#if defined(__x86_64__)

std::uint64_t join(int low, int high) {
    // A mask whose top bit is set comes as a negative int. Without the cast to 32 unsigned bits
    // its sign would fill the upper half with ones, as if 32 more bytes matched.
    return static_cast<std::uint32_t>(low) |
           (std::uint64_t{static_cast<std::uint32_t>(high)} << 32);
}

// take() for a word with no stop byte, without the branch take() has on whether the word holds a
// break: with lines of about two words, as in a log, that branch goes wrong every other word.
// Masks stand in for it.
__attribute__((target("popcnt,bmi,lzcnt"))) inline void takeWord(std::uint64_t lf, Tally& t) {
    const std::uint64_t keep = 0 - std::uint64_t{lf == 0};  // all ones without a break
    // Without a break tzcnt gives 64, where the builtin would be undefined; the mask then turns
    // the length into 0, which leaves longest as it was.
    const std::uint64_t first = t.pos + _tzcnt_u64(lf);
    t.longest = std::max(t.longest, (first - t.lineStart) & ~keep);
    // Without a break next comes out as pos, which is wrong while a line goes on, so keep picks
    // the old lineStart instead.
    const std::uint64_t next = t.pos + 64 - _lzcnt_u64(lf);
    t.lineStart = (next & ~keep) | (t.lineStart & keep);
    t.lines += static_cast<std::uint64_t>(_mm_popcnt_u64(lf));
    t.pos += kWidth;
}

// A run of four words that each hold a break, whose bits are lf: a line that starts and ends in
// one word is under 64 bytes and may count for less; one that crosses from a word to the next is
// as long as the zeros after the last break of the one and before the first break of the other.
// No step waits on the one before, as takeWord's do.
__attribute__((target("popcnt,bmi,lzcnt"))) inline void takeDenseRun(const std::uint64_t* lf,
                                                                     Tally& t) {
    std::uint64_t longest = t.pos + _tzcnt_u64(lf[0]) - t.lineStart;
    for (std::size_t w = 1; w < 4; ++w) {
        longest = std::max<std::uint64_t>(longest, _lzcnt_u64(lf[w - 1]) + _tzcnt_u64(lf[w]));
    }
    t.longest = std::max(t.longest, longest);
    t.lineStart = t.pos + 4 * kWidth - _lzcnt_u64(lf[3]);
    t.lines += static_cast<std::uint64_t>(_mm_popcnt_u64(lf[0]) + _mm_popcnt_u64(lf[1]) +
                                          _mm_popcnt_u64(lf[2]) + _mm_popcnt_u64(lf[3]));
    t.pos += 4 * kWidth;
}

__attribute__((target("avx2,popcnt,bmi,lzcnt"))) std::size_t scanAvx2(const char* data,
                                                                      std::size_t n, char stopByte,
                                                                      Tally& t) {
    const __m256i lfs = _mm256_set1_epi8('\n');
    const __m256i nuls = _mm256_setzero_si256();
    const __m256i stops = _mm256_set1_epi8(stopByte);
    constexpr std::size_t kRun = 4 * kWidth;
    std::size_t i = 0;
    // Runs of four words with no stop byte, the common case, looked at for one first: a byte is
    // NUL or the stop byte when it or its XOR with the stop byte is 0, so the least of those
    // over the run is 0.
    for (; i + kRun <= n; i += kRun) {
        __m256i v[8];
        __m256i least = _mm256_set1_epi8(-1);
        for (std::size_t k = 0; k < 8; ++k) {
            v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32 * k));
            least = _mm256_min_epu8(least, _mm256_min_epu8(v[k], _mm256_xor_si256(v[k], stops)));
        }
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(least, nuls)) != 0) break;  // word by word
        std::uint64_t lf[4];
        for (std::size_t w = 0; w < 4; ++w) {
            lf[w] = join(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v[2 * w], lfs)),
                         _mm256_movemask_epi8(_mm256_cmpeq_epi8(v[2 * w + 1], lfs)));
        }
        if ((lf[0] | lf[1] | lf[2] | lf[3]) == 0) {
            t.pos += kRun;  // inside a long line
        } else if (lf[0] != 0 && lf[1] != 0 && lf[2] != 0 && lf[3] != 0) {
            takeDenseRun(lf, t);
        } else {
            for (const std::uint64_t word : lf) takeWord(word, t);
        }
    }
    for (; i + kWidth <= n; i += kWidth) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        const std::uint64_t lf = join(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lfs)),
                                      _mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lfs)));
        const std::uint64_t stop =
            join(_mm256_movemask_epi8(
                     _mm256_or_si256(_mm256_cmpeq_epi8(a, nuls), _mm256_cmpeq_epi8(a, stops))),
                 _mm256_movemask_epi8(
                     _mm256_or_si256(_mm256_cmpeq_epi8(b, nuls), _mm256_cmpeq_epi8(b, stops))));
        const std::size_t end = take(lf, stop, kWidth, t);
        if (end < kWidth) return i + end;
    }
    return i + scanBytes(data + i, n - i, stopByte, t);
}

// The walk for processors without AVX2. SSE2 belongs to x86-64 itself, so it needs no check before
// use.
std::size_t scanSse2(const char* data, std::size_t n, char stopByte, Tally& t) {
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i nuls = _mm_setzero_si128();
    const __m128i stops = _mm_set1_epi8(stopByte);
    std::size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        std::uint64_t lf = 0, stop = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * k));
            const auto at = static_cast<unsigned>(16 * k);
            // Four masks of 16 bits fill the word at bits 0, 16, 32 and 48: a match in byte 2 of
            // the third load lands on bit 34.
            lf |=
                std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)))}
                << at;
            stop |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(
                        _mm_or_si128(_mm_cmpeq_epi8(v, nuls), _mm_cmpeq_epi8(v, stops))))}
                    << at;
        }
        const std::size_t end = take(lf, stop, kWidth, t);
        if (end < kWidth) return i + end;
    }
    return i + scanBytes(data + i, n - i, stopByte, t);
}

__attribute__((target("avx2,bmi"))) BlockScanner::Survey lookAvx2(const char* data, std::size_t n,
                                                                  char stopByte) {
    const __m256i nuls = _mm256_setzero_si256();
    const __m256i stops = _mm256_set1_epi8(stopByte);
    const __m256i crs = _mm256_set1_epi8('\r');
    __m256i seenCr = _mm256_setzero_si256();
    __m256i seenHigh = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i stop =
            _mm256_or_si256(_mm256_cmpeq_epi8(v, nuls), _mm256_cmpeq_epi8(v, stops));
        // Leaves before this vector is added to the flags, since a CR or high byte after the stop
        // must not show in them.
        if (!_mm256_testz_si256(stop, stop)) break;  // the bytes from i on, one at a time
        seenCr = _mm256_or_si256(seenCr, _mm256_cmpeq_epi8(v, crs));
        // The raw bytes are gathered: one of 0x80 or more has its top bit set, and the movemask
        // after the loop reads just those top bits.
        seenHigh = _mm256_or_si256(seenHigh, v);
    }
    BlockScanner::Survey survey{n, !_mm256_testz_si256(seenCr, seenCr),
                                _mm256_movemask_epi8(seenHigh) != 0};
    // Either fewer than 32 bytes are left or a stop byte lies within the next 32, so this walk is
    // short.
    lookAtBytes(data, i, n, stopByte, survey);
    return survey;
}

// NUL and stop bytes don't end this count, so no mask is made for them and nothing but the
// popcounts is summed.
__attribute__((target("avx2,popcnt"))) std::uint64_t countAvx2(const char* data, std::size_t n) {
    const __m256i lfs = _mm256_set1_epi8('\n');
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        count += static_cast<std::uint64_t>(
            __builtin_popcountll(join(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lfs)),
                                      _mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lfs)))));
    }
    return count + static_cast<std::uint64_t>(std::count(data + i, data + n, '\n'));
}

using ScanFunction = std::size_t (*)(const char*, std::size_t, char, Tally&);

ScanFunction widest() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return scanAvx2;
    return scanSse2;
}

#endif

}  // namespace

BlockScanner::Survey BlockScanner::Look(const char* data, std::size_t n, char stopByte) {
#if defined(__x86_64__)
    // Asked at the first call and kept; a local static is initialized once even when several
    // threads arrive together.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return lookAvx2(data, n, stopByte);
#endif
    // stop starts at n, which stands for no stop byte found.
    Survey survey{n, false, false};
    lookAtBytes(data, 0, n, stopByte, survey);
    return survey;
}

std::uint64_t BlockScanner::CountLineBreaks(const char* data, std::size_t n) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (avx2) return countAvx2(data, n);
#endif
    return static_cast<std::uint64_t>(std::count(data, data + n, '\n'));
}

// The tally carries over between calls: a line with 40 bytes at the end of one block and 60 at the
// start of the next counts as 100 once its break is met.
std::size_t BlockScanner::Scan(const char* data, std::size_t n) {
#if defined(__x86_64__)
    // Chosen once for the machine, then only read.
    static const ScanFunction scan = widest();
    return scan(data, n, m_stopByte, m_tally);
#else
    return scanBytes(data, n, m_stopByte, m_tally);
#endif
}
