/*
 * Turns the bytes of a row into UTF-16 units paired with source offsets, or into UTF-8 text, and
 * matches charset names to encodings. Two routes do the decoding: walk handles UTF-8 and
 * Windows-1252 by hand and passes each character to an emitter, while convert runs ICU for an
 * encoding that has a converter name. RowDecoder chooses the route from its encoding and whether
 * its converter opened. Offsets start out relative to the bytes given, and base is added as they
 * enter Decoded, whose two vectors must grow together.
 */
#include "platform/text/TextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace text_decoder {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at p and its code point; 0 if none is valid there.
int sequence(const unsigned char* p, std::size_t n, char32_t& code) {
    // Read before n is looked at, so n must be at least 1; the callers ask only while bytes are
    // left.
    const unsigned char c = p[0];
    if (c < 0x80) {
        code = c;
        return 1;
    }
    int length = 0;
    // The smallest code point that needs this length. A smaller one is an overlong form: C0 80
    // decodes to 0, below 0x80, and is refused.
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, code = c & 0x1Fu, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0Fu, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (n < static_cast<std::size_t>(length)) return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i])) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    // Surrogate halves and values past U+10FFFF fit the bit pattern but are no characters: ED A0
    // 80 would give 0xD800. code has been written by now even when 0 is returned, so it counts
    // only with a nonzero length.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

char16_t windows1252(unsigned char c) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Outside 0x80 to 0x9F a byte is its own code point. Bytes without a character of their own,
    // such as 0x81, map to themselves in the table, so every byte yields something.
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t{c};
}

constexpr char32_t kReplacement = 0xFFFD;

// Calls emit(code, offset) for each character of bytes, a CR skipped if skipCr. In a UTF-8
// line a byte that starts no valid character shows as Windows-1252, or as U+FFFD if replace.
template <class Emit>
void walk(std::string_view bytes, bool utf8, bool skipCr, Emit&& emit, bool replace = false) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Testing the raw byte is enough: a CR is never a continuation byte, so it cannot sit
        // inside a valid sequence.
        if (skipCr && p[i] == '\r') {
            ++i;
            continue;
        }
        if (!utf8 || p[i] < 0x80) {
            emit(utf8 ? char32_t{p[i]} : char32_t{windows1252(p[i])}, i);
            ++i;
            continue;
        }
        char32_t code = 0;
        const int n = sequence(p + i, bytes.size() - i, code);
        // A stretch cut from a valid line can end inside a character: show its bytes as such.
        if (n == 0) {
            emit(replace ? kReplacement : char32_t{windows1252(p[i])}, i);
            // Only one byte is passed over, so decoding picks up again at the very next one. E2 82
            // 41 without replace gives U+00E2, U+201A and then A.
            ++i;
            continue;
        }
        emit(code, i);
        i += static_cast<std::size_t>(n);
    }
}

// The returned function keeps a reference to out, so it must not outlive it. A character past
// U+FFFF becomes two units with the same start: U+1F600 leaves 0xF600 after the subtraction, hence
// D83D and DE00.
auto shownAppender(std::uint64_t base, Decoded& out) {
    return [base, &out](char32_t code, std::size_t at) {
        if (code >= 0x10000) {
            out.units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            out.starts.insert(out.starts.end(), 2, base + at);
        } else {
            out.units.push_back(static_cast<char16_t>(code));
            out.starts.push_back(base + at);
        }
    };
}

// Does not check the code: callers must pass no surrogate half and nothing above U+10FFFF, or the
// output is not valid UTF-8.
void appendCode(char32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// ICU's name of each legacy encoding; null for those decoded here.
const char* converterName(Encoding encoding) {
    switch (encoding) {
        case Encoding::windows1252:
            return "windows-1252";
        case Encoding::iso8859_15:
            return "ISO-8859-15";
        case Encoding::windows1251:
            return "windows-1251";
        case Encoding::koi8r:
            return "KOI8-R";
        case Encoding::shiftJis:
            return "Shift_JIS";
        case Encoding::gb18030:
            return "GB18030";
        case Encoding::eucKr:
            return "EUC-KR";
        default:
            return nullptr;
    }
}

// A byte ICU cannot map shows as U+FFFD, never as the converter's own substitute (U+001A for
// some single-byte tables, which would read as an end of text).
void U_CALLCONV replaceUnmapped(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                UConverterCallbackReason reason, UErrorCode* error) {
    // The reasons past this one (reset, close, clone) are notices about the converter, with no
    // bytes to replace.
    if (reason > UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    // The error cleared above lets ICU carry on after the bad bytes instead of ending the
    // conversion there.
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterHandle = std::unique_ptr<UConverter, ConverterCloser>;

ConverterHandle openConverter(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    ConverterHandle converter(ucnv_open(name, &error));
    if (U_FAILURE(error)) return nullptr;
    ucnv_setToUCallBack(converter.get(), replaceUnmapped, nullptr, nullptr, nullptr, &error);
    // On failure the handle still owns the converter and closes it on the way out.
    return U_FAILURE(error) ? nullptr : std::move(converter);
}

// bytes in the converter's encoding as UTF-16, with the byte each unit comes from.
void convert(UConverter* converter, std::string_view bytes, std::u16string& units,
             std::vector<std::int32_t>& from) {
    // The converter is used for row after row; state left by the last one must not colour this
    // one.
    ucnv_resetToUnicode(converter);
    // A first guess of one unit per byte. The extra 16 keep the size above zero for an empty row,
    // so doubling it always gains room.
    units.resize(bytes.size() + 16);
    from.resize(units.size());
    const char* source = bytes.data();
    const char* const sourceEnd = bytes.data() + bytes.size();
    std::size_t made = 0;
    for (;;) {
        // Worked out afresh on each pass, since growing the vectors may have moved their memory.
        UChar* target = reinterpret_cast<UChar*>(units.data()) + made;
        UChar* const targetStart = target;
        const char* const sourceStart = source;
        UErrorCode error = U_ZERO_ERROR;
        // The flush argument is true because the row is the whole input: a character cut off at
        // its end is reported now, not held back for a later call.
        ucnv_toUnicode(converter, &target, reinterpret_cast<UChar*>(units.data()) + units.size(),
                       &source, sourceEnd, from.data() + made, true, &error);
        const auto base = static_cast<std::int32_t>(sourceStart - bytes.data());
        // ICU counts offsets from where this call began reading. After a pass that consumed 40
        // bytes, an offset of 3 becomes 43. A negative offset means ICU could not name the source
        // byte, and the unit is put at the start of this pass.
        for (std::int32_t* at = from.data() + made;
             at < from.data() + made + (target - targetStart); ++at)
            *at = *at >= 0 ? *at + base : base;
        made += static_cast<std::size_t>(target - targetStart);
        // Only a full buffer calls for another pass, which resumes at the advanced source; any
        // other result ends the loop with what was made so far.
        if (error != U_BUFFER_OVERFLOW_ERROR) break;
        units.resize(units.size() * 2);
        from.resize(units.size());
    }
    units.resize(made);
    from.resize(made);
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs, eight bytes at a time.
        while (i + 8 <= bytes.size()) {
            // Or-ing the bytes together leaves bit 0x80 set if any of the eight has it. Such a
            // group, like a tail shorter than eight, goes through sequence one character at a
            // time.
            std::uint64_t word = 0;
            for (int k = 0; k < 8; ++k) word |= std::uint64_t{p[i + static_cast<std::size_t>(k)]};
            if ((word & 0x80) != 0) break;
            i += 8;
        }
        // The run above may have consumed the last byte, and sequence needs at least one.
        if (i >= bytes.size()) break;
        char32_t code = 0;
        const int n = sequence(p + i, bytes.size() - i, code);
        if (n == 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

void AppendShown(std::string_view bytes, std::uint64_t base, bool utf8, Decoded& out, bool keepCr) {
    walk(bytes, utf8, !keepCr, shownAppender(base, out));
}

void AppendUtf8(std::string_view line, bool utf8, std::string& out) {
    if (utf8) {
        out.append(line);  // the bytes are the text
        return;
    }
    walk(line, utf8, false, [&](char32_t code, std::size_t) { appendCode(code, out); });
}

std::optional<Encoding> EncodingOfCharset(std::string_view name) {
    std::string lower(name);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Browsers read these as Windows-1252, and servers that name them mostly send it.
    if (lower == "iso-8859-1" || lower == "latin1" || lower == "us-ascii" || lower == "ascii")
        return Encoding::windows1252;
    if (lower == "utf-16") return Encoding::utf16be;
    // Opened only to learn ICU's canonical name for the alias. It must stay open while canonical
    // is in use, as that name belongs to the converter.
    const ConverterHandle named = openConverter(lower.c_str());
    if (!named) return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    const std::string_view canonical = ucnv_getName(named.get(), &error);
    const std::pair<const char*, Encoding> unicode[] = {{"UTF-8", Encoding::utf8},
                                                        {"UTF-16LE", Encoding::utf16le},
                                                        {"UTF-16BE", Encoding::utf16be},
                                                        {"UTF-16", Encoding::utf16be}};
    for (const auto& [icuName, encoding] : unicode)
        if (canonical == icuName) return encoding;
    for (const Encoding encoding : kEncodings) {
        const char* legacy = converterName(encoding);
        if (legacy == nullptr) continue;
        // ICU's canonical name can differ from the one asked for, so our own name is put through
        // ICU as well and canonical is compared with canonical.
        const ConverterHandle ours = openConverter(legacy);
        if (ours && canonical == ucnv_getName(ours.get(), &error)) return encoding;
    }
    return std::nullopt;
}

void AppendShown(std::string_view bytes, std::uint64_t base, Encoding encoding, Decoded& out,
                 bool keepCr) {
    RowDecoder(encoding).AppendShown(bytes, base, out, keepCr);
}

void AppendUtf8(std::string_view line, Encoding encoding, std::string& out) {
    RowDecoder(encoding).AppendUtf8(line, out);
}

// The buffers live here so that their memory is reused from row to row, which is also why two
// threads cannot share a decoder.
struct RowDecoder::Converter {
    ConverterHandle handle;
    std::u16string units;
    std::vector<std::int32_t> from;
};

RowDecoder::RowDecoder(Encoding encoding) : m_encoding(encoding) {
    // Leaves three states for AppendShown to tell apart: no Converter, one with an open handle,
    // and one whose handle is null because ICU could not open it.
    if (const char* name = converterName(encoding)) {
        m_converter = std::make_unique<Converter>();
        m_converter->handle = openConverter(name);
    }
}

// Defined here because destroying the unique_ptr needs the complete Converter.
RowDecoder::~RowDecoder() = default;

void RowDecoder::AppendShown(std::string_view bytes, std::uint64_t base, Decoded& out,
                             bool keepCr) {
    if (!m_converter || !m_converter->handle) {
        if (m_encoding == Encoding::automatic || m_converter) {
            // automatic, or a converter ICU could not open: the rule of every other row
            text_decoder::AppendShown(bytes, base, IsValidUtf8(bytes), out, keepCr);
        } else {
            // Unlike the automatic rule, one bad byte does not turn the whole row into
            // Windows-1252: it alone becomes U+FFFD and the rest stays UTF-8.
            walk(bytes, true, !keepCr, shownAppender(base, out), true);
        }
        return;
    }
    Converter& c = *m_converter;
    convert(c.handle.get(), bytes, c.units, c.from);
    for (std::size_t i = 0; i < c.units.size(); ++i) {
        // The CR is dropped after conversion, together with its offset, so units and starts keep
        // matching.
        if (!keepCr && c.units[i] == u'\r') continue;
        out.units.push_back(c.units[i]);
        out.starts.push_back(base + static_cast<std::uint64_t>(c.from[i]));
    }
}

void RowDecoder::AppendUtf8(std::string_view line, std::string& out) {
    if (m_encoding == Encoding::automatic) {
        text_decoder::AppendUtf8(line, IsValidUtf8(line), out);
        return;
    }
    Decoded shown;
    // Goes by way of UTF-16 so that copied text matches what is shown. The base is 0 because the
    // starts are not used here.
    AppendShown(line, 0, shown, true);
    const std::u16string& units = shown.units;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Joins a pair again: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // Half a pair on its own has no UTF-8 form.
            code = kReplacement;
        }
        appendCode(code, out);
    }
}

std::optional<std::string> ToWindows1252(std::string_view utf8) {
    std::string out;
    // Enough for the whole result, as each sequence of one to four bytes gives one byte.
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t code = 0;
        const int length = sequence(p + i, utf8.size() - i, code);
        if (length == 0) return std::nullopt;
        i += static_cast<std::size_t>(length);
        // Codes 0x80 to 0x9F are left to the search below, since most bytes there stand for other
        // characters. U+0081 finds itself at 0x81, while U+0080 finds nothing, because byte 0x80
        // reads as U+20AC.
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out.push_back(static_cast<char>(code));
            continue;
        }
        unsigned byte = 0x80;
        while (byte < 0xA0 && windows1252(static_cast<unsigned char>(byte)) != code) ++byte;
        // The search ran off the table, so the whole text is refused instead of losing a
        // character.
        if (byte == 0xA0) return std::nullopt;
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

}  // namespace text_decoder
