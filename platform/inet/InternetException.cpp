#include "platform/inet/InternetException.h"

#include <curl/curl.h>

CInternetException::CInternetException(unsigned long error, unsigned long context)
    : m_dwError(error), m_dwContext(context) {}

std::string CInternetException::GetErrorMessage() const {
    return curl_easy_strerror(static_cast<CURLcode>(m_dwError));
}
