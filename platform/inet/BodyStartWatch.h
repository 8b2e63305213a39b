#pragma once

#include <string>
#include <string_view>

#include "platform/inet/UrlParts.h"

// Follows the header lines libcurl hands over during an open and tells when the body of the
// answer starts: for HTTP at the blank line that ends the final response's headers (1xx
// answers and redirects being followed are skipped), for FTP at the server's 150 or 125 reply.
// It also refuses a redirect this program does not follow, and an HTTP answer sent in a
// transfer encoding other than chunked, which was never asked for.
class BodyStartWatch {
public:
    enum class Verdict { waiting, begun, refused };
    enum class Refusal { none, redirect, encoding };

    // url: the parsed address the transfer starts with; null watches nothing (always waiting).
    explicit BodyStartWatch(UrlHandle url);

    // One header line as libcurl delivers it, line end included. Once refused, stays refused.
    Verdict OnHeaderLine(std::string_view line);

    // False for a watch made without an address (or from a text that does not parse).
    bool HasAddress() const { return m_url != nullptr; }

    // Why the answer was refused; none while it was not.
    Refusal GetRefusal() const { return m_refusal; }

    // The address of the request now under way (after the redirects followed so far).
    std::string CurrentUrl() const;

private:
    Verdict onHttpLine(std::string_view line);
    Verdict onHttpHeadersEnd();
    Verdict refuse(Refusal why);

    UrlHandle m_url;
    std::string m_scheme;
    int m_status = 0;
    std::string m_location;
    bool m_sawTransferEncoding = false;  // in the headers of the response now under way
    bool m_lastWasTransferEncoding = false;
    Refusal m_refusal = Refusal::none;
};
