#pragma once

#include <string>

#include "platform/Exception.h"
#include "platform/inet/InternetFailure.h"

// A failure of the internet client: its error code (a libcurl CURLcode) and the context value
// of the session or stream that met it.
class CInternetException : public CException {
public:
    explicit CInternetException(unsigned long error, unsigned long context = 1);
    // A failure the internet layer found itself, told by its own sentence.
    CInternetException(unsigned long error, unsigned long context, std::string message);

    // The layer's own sentence if it gave one, else libcurl's sentence for the error code.
    // Neither ever holds the address, so never a password.
    std::string GetErrorMessage() const override;
    using CException::GetErrorMessage;

    // The family of the error code, for the program to say in its own words.
    InternetFailure GetFailure() const { return InternetFailureOf(m_dwError); }

    unsigned long m_dwError;
    unsigned long m_dwContext;

private:
    std::string m_strMessage;
};
