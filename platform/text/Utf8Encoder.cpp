#include "platform/text/Utf8Encoder.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// One unit or pair from in[i]; returns the units taken, 0 at a NUL.
std::size_t encodeOne(std::u16string_view in, std::size_t i, char*& out) {
    const char32_t unit = in[i];
    if (unit == 0) return 0;
    if (unit < 0x80) {
        *out++ = static_cast<char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        *out++ = static_cast<char>(0xC0 | (unit >> 6));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        return 1;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        const bool pair =
            unit < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF;
        if (!pair) {
            *out++ = '?';
            return 1;
        }
        const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (in[i + 1] - 0xDC00);
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    *out++ = static_cast<char>(0xE0 | (unit >> 12));
    *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    return 1;
}

// From in[i] up to the end or a NUL, one unit at a time; returns the units taken in all.
std::size_t encodeFrom(std::u16string_view in, std::size_t i, char*& out) {
    while (i < in.size()) {
        const std::size_t taken = encodeOne(in, i, out);
        if (taken == 0) break;
        i += taken;
    }
    return i;
}

#if defined(__x86_64__)

// 32 ASCII units at a time, narrowed with a pack; anything else (a NUL included) ends the
// wide step and the unit is taken one at a time.
__attribute__((target("avx2"))) std::size_t encodeAvx2(std::u16string_view in, char*& out) {
    const auto* data = reinterpret_cast<const char*>(in.data());
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    while (i + 32 <= in.size()) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 2 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 2 * i + 32));
        const __m256i nuls = _mm256_cmpeq_epi16(_mm256_min_epu16(a, b), zero);
        if (!_mm256_testz_si256(_mm256_or_si256(a, b), high) || !_mm256_testz_si256(nuls, nuls)) {
            // Take the ASCII run up to the odd unit, then that unit alone.
            const std::size_t end = i + 32;
            while (i < end && in[i] != 0 && in[i] < 0x80) *out++ = static_cast<char>(in[i++]);
            if (i == end) continue;
            const std::size_t taken = encodeOne(in, i, out);
            if (taken == 0) return i;
            i += taken;
            continue;
        }
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
        out += 32;
        i += 32;
    }
    return encodeFrom(in, i, out);
}

#endif

}  // namespace

Utf8Step EncodeUtf8UpToNul(std::u16string_view in, char* out) {
    char* const start = out;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        const std::size_t read = encodeAvx2(in, out);
        return {read, static_cast<std::size_t>(out - start)};
    }
#endif
    const std::size_t read = encodeFrom(in, 0, out);
    return {read, static_cast<std::size_t>(out - start)};
}
