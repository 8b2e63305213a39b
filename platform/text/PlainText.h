#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Bytes of the box as plain UTF-8 text, the way copying and reading them out give them: each
// line as the box shows it (UTF-8, else Windows-1252), the CR of a CR LF pair dropped, a lone CR
// kept. Bytes come in pieces cut anywhere; the text goes out in pieces to a sink, so that the
// whole is never held twice. A line is judged as a whole up to kLineBytes; a longer one by its
// parts of that size.
class PlainText {
public:
    static constexpr std::size_t kLineBytes = 1 << 20;
    using Sink = std::function<void(std::string_view utf8)>;

    explicit PlainText(Sink sink) : m_sink(std::move(sink)) {}

    void Feed(std::string_view bytes);
    // Gives out what is left of the last line.
    void Finish();

    // The whole of bytes, at once.
    static std::string Of(std::string_view bytes);

private:
    void line(std::string_view bytes, bool ended);

    Sink m_sink;
    std::string m_pending;  // the start of a line not ended yet
    std::string m_out;
};
