#include <algorithm>
#include <cstring>
#include <string>

#include "platform/decode/StreamDecoder.h"
#include "platform/text/TextDecoder.h"

namespace {

// A line longer than this is converted in pieces: a character cut there reads as two.
constexpr std::size_t kLongestLine = 1 << 20;

// A text in a chosen encoding made UTF-8, line by line, through the box's own row decoder (ICU
// for the legacy encodings): LF ends a line in each of them, so a line is always whole. The
// line ends stay as they were.
class RowTranscoder : public StreamDecoder {
public:
    explicit RowTranscoder(text_decoder::Encoding encoding) : m_rows(encoding) {}

    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                bool last) override {
        Step step;
        for (;;) {
            const std::size_t put = std::min(room - step.written, m_pending.size() - m_given);
            std::memcpy(out + step.written, m_pending.data() + m_given, put);
            step.written += put;
            m_given += put;
            if (m_given < m_pending.size()) return step;  // no room left
            m_pending.clear();
            m_given = 0;
            if (step.read < inSize) {
                const char* from = in + step.read;
                const auto* lf =
                    static_cast<const char*>(std::memchr(from, '\n', inSize - step.read));
                const std::size_t take =
                    lf ? static_cast<std::size_t>(lf - from) + 1 : inSize - step.read;
                m_line.append(from, take);
                step.read += take;
                if (lf != nullptr || m_line.size() >= kLongestLine) convertLine();
            } else if (last && !m_line.empty()) {
                convertLine();  // the last line, without a line end
            } else {
                break;
            }
        }
        if (last) end();
        return step;
    }

private:
    void convertLine() {
        std::string_view line = m_line;
        std::string_view ending;
        if (!line.empty() && line.back() == '\n') {
            const std::size_t cut = line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
            ending = line.substr(line.size() - cut);
            line.remove_suffix(cut);
        }
        m_rows.AppendUtf8(line, m_pending);
        m_pending.append(ending);
        m_line.clear();
    }

    text_decoder::RowDecoder m_rows;
    std::string m_line;     // input of a line not converted yet
    std::string m_pending;  // text converted, not given yet
    std::size_t m_given = 0;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeTextDecoder(text_decoder::Encoding encoding) {
    using text_decoder::Encoding;
    if (encoding == Encoding::automatic) return nullptr;
    if (encoding == Encoding::utf16le || encoding == Encoding::utf16be)
        return MakeUtf16Decoder(encoding == Encoding::utf16be);
    return std::make_unique<RowTranscoder>(encoding);
}
