/*
 * Keeps a failure's code, context and optional sentence, and picks the text to report.
 */
#include "platform/inet/InternetException.h"

#include <curl/curl.h>

#include <utility>

CInternetException::CInternetException(unsigned long error, unsigned long context)
    : m_dwError(error), m_dwContext(context) {}

CInternetException::CInternetException(unsigned long error, unsigned long context,
                                       std::string message)
    : m_dwError(error), m_dwContext(context), m_strMessage(std::move(message)) {}

std::string CInternetException::GetErrorMessage() const {
    // An empty sentence counts as none, so the code's libcurl text is used instead.
    if (!m_strMessage.empty()) return m_strMessage;
    return curl_easy_strerror(static_cast<CURLcode>(m_dwError));
}
