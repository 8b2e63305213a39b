#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the box reads bytes as text: a line that is valid UTF-8 reads as UTF-8, any other line
// byte by byte as Windows-1252. A CR is never shown. One walk serves the screen (UTF-16 units
// with the byte each starts at) and the clipboard (UTF-8).
// An encoding chosen by hand replaces that rule for every row; the legacy ones are decoded by
// ICU. Rows are split at LF bytes, which none of them uses inside a character.
namespace text_decoder {

// The encodings a text can be read in. automatic is the rule above. A UTF-16 text reaches the
// rows already made UTF-8 (by the stream transcoder), so its rows read as UTF-8.
enum class Encoding {
    automatic,
    utf8,
    utf16le,
    utf16be,
    windows1252,
    iso8859_15,
    windows1251,
    koi8r,
    shiftJis,
    gb18030,
    eucKr,
};

// Every encoding, in the order a menu offers them.
inline constexpr Encoding kEncodings[] = {
    Encoding::automatic,   Encoding::utf8,       Encoding::utf16le,     Encoding::utf16be,
    Encoding::windows1252, Encoding::iso8859_15, Encoding::windows1251, Encoding::koi8r,
    Encoding::shiftJis,    Encoding::gb18030,    Encoding::eucKr};

// The encoding a charset name stands for (as an HTTP Content-Type gives it, any alias ICU
// knows, any case), when it is one of the list. ISO-8859-1 and US-ASCII read as Windows-1252,
// as browsers read them. "UTF-16" alone gives utf16be, its byte order when no mark says.
std::optional<Encoding> EncodingOfCharset(std::string_view name);

bool IsValidUtf8(std::string_view bytes);

// Whether a byte can start a character (it is no UTF-8 continuation byte).
inline bool StartsCharacter(unsigned char c) { return (c & 0xC0) != 0x80; }

// A stretch of a line as shown: its UTF-16 units and, for each, the byte where its character
// starts.
struct Decoded {
    std::u16string units;
    std::vector<std::uint64_t> starts;
};

// Appends bytes (part of one line, starting at byte base) as shown. utf8 says how the line
// reads. keepCr keeps a CR, as copied text does with a lone one.
void AppendShown(std::string_view bytes, std::uint64_t base, bool utf8, Decoded& out,
                 bool keepCr = false);

// Appends one line's bytes (without its LF, nor the CR of a CR LF pair) as UTF-8 text; a lone
// CR stays.
void AppendUtf8(std::string_view line, bool utf8, std::string& out);

// The same in a given encoding: automatic is the rule above; UTF-8 chosen by hand shows each
// byte that starts no valid character as U+FFFD, as the legacy encodings do for theirs.
void AppendShown(std::string_view bytes, std::uint64_t base, Encoding encoding, Decoded& out,
                 bool keepCr = false);
void AppendUtf8(std::string_view line, Encoding encoding, std::string& out);

// The same with the encoding's converter opened once, for a caller that decodes many rows
// (a copy, a search). One thread at a time.
class RowDecoder {
public:
    explicit RowDecoder(Encoding encoding);
    ~RowDecoder();
    RowDecoder(const RowDecoder&) = delete;
    RowDecoder& operator=(const RowDecoder&) = delete;

    Encoding GetEncoding() const { return m_encoding; }
    void AppendShown(std::string_view bytes, std::uint64_t base, Decoded& out, bool keepCr = false);
    void AppendUtf8(std::string_view line, std::string& out);

private:
    struct Converter;

    Encoding m_encoding;
    std::unique_ptr<Converter> m_converter;  // null for automatic and the UTF encodings
};

// utf8 (valid UTF-8) in the bytes Windows-1252 reads back as the same characters; nothing when
// one of them has none there.
std::optional<std::string> ToWindows1252(std::string_view utf8);

}  // namespace text_decoder
