#include "platform/text/LiteralFinder.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

bool isLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// How rare a byte is in text, roughly: spaces and the commonest letters least, punctuation most.
int rarity(unsigned char c) {
    if (c == ' ') return 0;
    if (std::strchr("etaoinsrhl", c | 0x20) != nullptr && isLetter(c)) return 1;
    if (isLetter(c) || (c >= '0' && c <= '9')) return (c >= 'A' && c <= 'Z') ? 3 : 2;
    return 4;
}

// A byte of the needle stands at a place: equal, or for a letter when case does not matter,
// equal once lowered. Setting bit 0x20 lowers a capital and changes no other byte into a
// lower-case letter, so it is exact for letters.
inline bool sameByte(unsigned char text, unsigned char needle, bool anyCase) {
    return anyCase && isLetter(needle) ? (text | 0x20) == needle : text == needle;
}

#if defined(__x86_64__)

// What a needle byte compares with: the byte, and 0x20 to set first when it is a letter and
// case does not matter.
struct ByteTest {
    unsigned char byte;
    unsigned char fold;
};

ByteTest testFor(unsigned char needle, bool anyCase) {
    return {needle, static_cast<unsigned char>(anyCase && isLetter(needle) ? 0x20 : 0)};
}

__attribute__((target("avx2,bmi"))) std::size_t findAvx2(const char* data, std::size_t size,
                                                         std::size_t from, std::size_t length,
                                                         ByteTest first, ByteTest second,
                                                         std::size_t secondAt,
                                                         const auto& matchesAt) {
    const __m256i firstByte = _mm256_set1_epi8(static_cast<char>(first.byte));
    const __m256i firstFold = _mm256_set1_epi8(static_cast<char>(first.fold));
    const __m256i secondByte = _mm256_set1_epi8(static_cast<char>(second.byte));
    const __m256i secondFold = _mm256_set1_epi8(static_cast<char>(second.fold));
    std::size_t at = from;
    for (; at + length + 32 <= size; at += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
        const __m256i b =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + secondAt));
        const __m256i hits =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstFold), firstByte),
                             _mm256_cmpeq_epi8(_mm256_or_si256(b, secondFold), secondByte));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
        while (mask != 0) {
            const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (matchesAt(data + candidate)) return candidate;
            mask &= mask - 1;
        }
    }
    return at;
}

bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

}  // namespace

LiteralFinder::LiteralFinder(std::string needle, bool anyCase)
    : m_needle(std::move(needle)), m_anyCase(anyCase), m_second(0) {
    for (char& c : m_needle) {
        if (m_anyCase && isLetter(static_cast<unsigned char>(c))) c = static_cast<char>(c | 0x20);
    }
    int best = -1;
    for (std::size_t i = 1; i < m_needle.size(); ++i) {
        const int r = rarity(static_cast<unsigned char>(m_needle[i]));
        if (r >= best) best = r, m_second = i;
    }
}

bool LiteralFinder::matchesAt(const char* at) const {
    for (std::size_t i = 0; i < m_needle.size(); ++i) {
        if (!sameByte(static_cast<unsigned char>(at[i]), static_cast<unsigned char>(m_needle[i]),
                      m_anyCase))
            return false;
    }
    return true;
}

std::size_t LiteralFinder::Find(const char* data, std::size_t size, std::size_t from) const {
    const std::size_t length = m_needle.size();
    if (length == 0 || size < length) return size;
    std::size_t at = from;
#if defined(__x86_64__)
    // Chosen once for the machine, then only read.
    static const bool avx2 = hasAvx2();
    if (avx2) {
        const auto first = testFor(static_cast<unsigned char>(m_needle[0]), m_anyCase);
        const auto second = testFor(static_cast<unsigned char>(m_needle[m_second]), m_anyCase);
        // Stops on a match, or where fewer than 32 places are left; either way the loop
        // below goes on from there.
        at = findAvx2(data, size, from, length, first, second, m_second,
                      [this](const char* p) { return matchesAt(p); });
    }
#endif
    for (; at + length <= size; ++at) {
        if (matchesAt(data + at)) return at;
    }
    return size;
}
