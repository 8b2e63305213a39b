#pragma once

#include <string>
#include <string_view>

// Follows the header lines libcurl hands over during an open and tells when the answer has
// begun: for HTTP at the blank line that ends the final response's headers (1xx answers and
// redirects being followed are skipped), for FTP at the server's 150 or 125 reply. It also
// refuses a redirect this program does not follow.
class AnswerWatch {
public:
    enum class Verdict { waiting, begun, refused };

    // url: the address the transfer starts with.
    explicit AnswerWatch(std::string url);

    // One header line as libcurl delivers it, line end included.
    Verdict OnHeaderLine(std::string_view line);

    // The address of the request now under way (after the redirects followed so far).
    const std::string& CurrentUrl() const { return m_url; }

private:
    Verdict onHttpLine(std::string_view line);
    Verdict onHttpHeadersEnd();

    std::string m_url;
    std::string m_scheme;
    int m_status = 0;
    std::string m_location;
};
