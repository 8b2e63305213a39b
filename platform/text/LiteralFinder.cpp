#include "platform/text/LiteralFinder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// How common each byte is in ordinary text (prose, source code, logs), from 0 for the rarest
// to 255 for the commonest, as counted over a mix of such texts.
constexpr std::array<std::uint8_t, 256> kCommonness = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   200, 245, 9,   144, 10,  11,  12,  13,  14,  15,
    16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  255, 160, 183, 192, 149, 156,
    167, 178, 211, 212, 224, 173, 227, 217, 231, 236, 216, 214, 218, 206, 191, 189, 190, 179, 182,
    194, 202, 193, 181, 198, 184, 157, 177, 226, 197, 220, 210, 233, 209, 207, 201, 232, 168, 175,
    221, 204, 225, 222, 213, 176, 228, 229, 235, 208, 187, 196, 185, 195, 188, 172, 174, 171, 165,
    237, 166, 247, 230, 246, 243, 254, 239, 234, 242, 252, 180, 205, 244, 238, 249, 251, 241, 199,
    250, 248, 253, 240, 215, 219, 203, 223, 186, 170, 164, 169, 150, 29,  159, 106, 122, 131, 92,
    126, 77,  102, 105, 93,  78,  71,  79,  119, 80,  94,  103, 81,  89,  107, 145, 100, 82,  30,
    133, 154, 72,  104, 152, 151, 83,  120, 140, 146, 121, 101, 155, 108, 97,  137, 138, 163, 84,
    132, 85,  142, 116, 98,  123, 127, 128, 134, 124, 113, 153, 86,  139, 87,  111, 135, 143, 136,
    117, 112, 31,  32,  161, 162, 141, 148, 95,  33,  88,  96,  34,  35,  36,  37,  109, 99,  147,
    129, 38,  39,  40,  41,  42,  125, 114, 115, 43,  44,  45,  46,  47,  48,  118, 130, 158, 49,
    73,  90,  74,  75,  76,  91,  50,  51,  52,  53,  54,  110, 55,  56,  57,  58,  59,  60,  61,
    62,  63,  64,  65,  66,  67,  68,  69,  70,
};

bool isLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// How common a needle byte is where it may stand in the text: a letter whose case does not
// matter is as common as its commoner case.
int commonness(unsigned char c, bool anyCase) {
    if (anyCase && isLetter(c)) {
        return std::max(kCommonness[c | 0x20u], kCommonness[c & ~0x20u]);
    }
    return kCommonness[c];
}

// A byte of the needle stands at a place: equal, or for a letter when case does not matter,
// equal once lowered. Setting bit 0x20 lowers a capital and changes no other byte into a
// lower-case letter, so it is exact for letters.
inline bool sameByte(unsigned char text, unsigned char needle, bool anyCase) {
    return anyCase && isLetter(needle) ? (text | 0x20) == needle : text == needle;
}

unsigned char foldOf(unsigned char needle, bool anyCase) {
    return anyCase && isLetter(needle) ? 0x20 : 0;
}

#if defined(__x86_64__)

// What a needle byte compares with: the byte, and what to OR each text byte with first.
struct ByteTest {
    unsigned char byte;
    unsigned char fold;
};

struct Needle {
    const char* head;
    const char* fold;
    unsigned headBits;
    std::size_t length;
    ByteTest rare1;
    std::size_t rare1At;
    ByteTest rare2;
    std::size_t rare2At;
};

// Stops on a match, or where fewer than 32 places with room for the needle are left.
template <typename Rest>
__attribute__((target("avx2,bmi"))) std::size_t findAvx2(const char* data, std::size_t size,
                                                         std::size_t from, const Needle& n,
                                                         const Rest& restMatches) {
    const __m256i byte1 = _mm256_set1_epi8(static_cast<char>(n.rare1.byte));
    const __m256i fold1 = _mm256_set1_epi8(static_cast<char>(n.rare1.fold));
    const __m256i byte2 = _mm256_set1_epi8(static_cast<char>(n.rare2.byte));
    const __m256i fold2 = _mm256_set1_epi8(static_cast<char>(n.rare2.fold));
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n.head));
    const __m256i headFold = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n.fold));
    // The whole needle's head is compared by a load at a candidate: 32 bytes must be there.
    const std::size_t room = std::max<std::size_t>(n.length, 32);
    std::size_t at = from;
    for (; at + room + 32 <= size; at += 32) {
        const __m256i a =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + n.rare1At));
        const __m256i b =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + n.rare2At));
        const __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, fold1), byte1),
                                              _mm256_cmpeq_epi8(_mm256_or_si256(b, fold2), byte2));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
        while (mask != 0) {
            const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
            const __m256i text =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + candidate));
            const auto same = static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(text, headFold), head)));
            if ((same & n.headBits) == n.headBits && restMatches(data + candidate)) {
                return candidate;
            }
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
    : m_needle(std::move(needle)), m_anyCase(anyCase) {
    for (char& c : m_needle) {
        if (m_anyCase && isLetter(static_cast<unsigned char>(c))) c = static_cast<char>(c | 0x20);
    }
    const auto commonAt = [&](std::size_t i) {
        return commonness(static_cast<unsigned char>(m_needle[i]), m_anyCase);
    };
    for (std::size_t i = 1; i < m_needle.size(); ++i) {
        if (commonAt(i) < commonAt(m_rare1)) m_rare1 = i;
    }
    m_rare2 = m_rare1;
    for (std::size_t i = 0; i < m_needle.size(); ++i) {
        if (i == m_rare1) continue;
        if (m_rare2 == m_rare1 || commonAt(i) < commonAt(m_rare2)) m_rare2 = i;
    }
    const std::size_t head = std::min<std::size_t>(m_needle.size(), 32);
    for (std::size_t i = 0; i < head; ++i) {
        m_head[i] = m_needle[i];
        m_fold[i] = static_cast<char>(foldOf(static_cast<unsigned char>(m_needle[i]), m_anyCase));
    }
    m_headBits = head == 32 ? ~0u : (1u << head) - 1;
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
        const auto test = [&](std::size_t i) {
            const auto c = static_cast<unsigned char>(m_needle[i]);
            return ByteTest{c, foldOf(c, m_anyCase)};
        };
        const Needle n{m_head.data(), m_fold.data(), m_headBits,    length,
                       test(m_rare1), m_rare1,       test(m_rare2), m_rare2};
        // The head is compared in the loop; only a needle longer than 32 bytes has more.
        at = length <= 32
                 ? findAvx2(data, size, from, n, [](const char*) { return true; })
                 : findAvx2(data, size, from, n, [this](const char* p) { return matchesAt(p); });
    }
#endif
    for (; at + length <= size; ++at) {
        if (matchesAt(data + at)) return at;
    }
    return size;
}
