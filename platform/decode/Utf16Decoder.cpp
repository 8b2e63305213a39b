#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/decode/StreamDecoder.h"
#include "platform/decode/Utf16Text.h"

namespace {

// The most one unit can put out: a replacement for a pending high surrogate, then 3 bytes.
constexpr std::size_t kMostPerUnit = 6;

// UTF-16 to UTF-8 as the bytes come: a unit cut between two pushes, or a surrogate pair, is
// carried over. Line ends come only from whole units, as every other character does; U+0000
// gives a NUL byte, where the box ends the text. Unpaired surrogates become U+FFFD.
class Utf16Decoder : public StreamDecoder {
public:
    explicit Utf16Decoder(bool bigEndian) : m_big(bigEndian) {}

    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                bool last) override {
        Step step;
        if (Ended() || Failed()) return step;
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        char* o = out;
        char* const oEnd = out + room;
        std::size_t i = 0;
        if (m_hasOdd && inSize > 0 && oEnd - o >= static_cast<std::ptrdiff_t>(kMostPerUnit)) {
            const unsigned char pair[2] = {m_odd, p[0]};
            o = put(unitOf(pair), o);
            m_hasOdd = false;
            i = 1;
        }
        for (;;) {
            if (!m_first && m_high == 0) {
                const std::size_t taken = asciiRun(p + i, inSize - i, o, oEnd);
                i += taken;
                o += taken / 2;
            }
            // ASCII, four units at a time.
            while (!m_first && m_high == 0 && i + 8 <= inSize && oEnd - o >= 4) {
                std::uint64_t word = 0;
                std::memcpy(&word, p + i, 8);
                if ((word & (m_big ? 0x80FF80FF80FF80FFull : 0xFF80FF80FF80FF80ull)) != 0) break;
                const std::size_t low = m_big ? 1 : 0;
                o[0] = static_cast<char>(p[i + low]);
                o[1] = static_cast<char>(p[i + 2 + low]);
                o[2] = static_cast<char>(p[i + 4 + low]);
                o[3] = static_cast<char>(p[i + 6 + low]);
                o += 4;
                i += 8;
            }
            if (i + 2 > inSize || oEnd - o < static_cast<std::ptrdiff_t>(kMostPerUnit)) break;
            o = put(unitOf(p + i), o);
            i += 2;
        }
        if (i + 1 == inSize && !m_hasOdd) {
            m_odd = p[i];
            m_hasOdd = true;
            i = inSize;
        }
        if (last && i == inSize && oEnd - o >= static_cast<std::ptrdiff_t>(2 * kMostPerUnit)) {
            // A unit cut short, or a high surrogate with nothing after it.
            if (m_hasOdd) o = replacement(o);
            if (m_high != 0) o = replacement(o);
            m_hasOdd = false;
            m_high = 0;
            end();
        }
        step.read = i;
        step.written = static_cast<std::size_t>(o - out);
        return step;
    }

private:
    // Copies the ASCII units at p, thirty-two at a time, then sixteen, while they are ASCII and
    // there is room; returns the input bytes taken. The rest goes unit by unit.
    std::size_t asciiRun(const unsigned char* p, std::size_t size, char* o,
                         const char* oEnd) const {
        std::size_t i =
            utf16::ConvertAsciiRun(p, size, m_big, o, static_cast<std::size_t>(oEnd - o));
        o += i / 2;
#if defined(__SSE2__)
        const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
        while (i + 32 <= size && oEnd - o >= 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
            if (m_big) {
                a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
                b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
            }
            const __m128i high = _mm_and_si128(_mm_or_si128(a, b), notAscii);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
            o += 16;
            i += 32;
        }
#else
        (void)p;
        (void)size;
        (void)oEnd;
#endif
        (void)o;
        return i;
    }

    char16_t unitOf(const unsigned char* b) const {
        return m_big ? static_cast<char16_t>((b[0] << 8) | b[1])
                     : static_cast<char16_t>(b[0] | (b[1] << 8));
    }

    static char* replacement(char* o) { return utf16::EncodeUtf8(0xFFFD, o); }

    char* put(char16_t unit, char* o) {
        if (m_first) {
            m_first = false;
            if (unit == 0xFEFF) return o;  // the byte-order mark is no text
        }
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (m_high != 0) {
            const char16_t first = m_high;
            m_high = 0;
            if (low)
                return utf16::EncodeUtf8(
                    0x10000 + ((char32_t{first} - 0xD800) << 10) + (unit - 0xDC00), o);
            o = replacement(o);
        }
        if (high) {
            m_high = unit;
            return o;
        }
        return low ? replacement(o) : utf16::EncodeUtf8(unit, o);
    }

    bool m_big;
    bool m_first = true;
    bool m_hasOdd = false;
    unsigned char m_odd = 0;
    char16_t m_high = 0;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeUtf16Decoder(bool bigEndian) {
    return std::make_unique<Utf16Decoder>(bigEndian);
}
