/*
 * Gives an exception's message as C text, through a caller's buffer or through what().
 */
#include "platform/Exception.h"

#include <algorithm>
#include <cstring>

bool CException::GetErrorMessage(char* buf, std::size_t maxChars) const {
    if (buf == nullptr || maxChars == 0) return false;
    const std::string message = GetErrorMessage();
    // One place is kept for the NUL: with maxChars 8, "Cancelled." becomes "Cancell".
    const std::size_t n = std::min(message.size(), maxChars - 1);
    std::memcpy(buf, message.data(), n);
    buf[n] = '\0';
    return true;
}

const char* CException::what() const noexcept {
    try {
        // Kept in the object so that the returned pointer outlives this call.
        m_whatCache = GetErrorMessage();
    } catch (...) {
        return "failure";
    }
    return m_whatCache.c_str();
}
