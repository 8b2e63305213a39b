#pragma once

#include <exception>
#include <string>

// Base of the platform's failures. Thrown by value, caught by const reference.
class CException : public std::exception {
public:
    ~CException() override = default;

    // The failure as a user-readable sentence.
    virtual std::string GetErrorMessage() const = 0;

    // Fills buf (of maxChars) with the message, cut to fit and always terminated.
    bool GetErrorMessage(char* buf, std::size_t maxChars) const;

    const char* what() const noexcept override;

private:
    mutable std::string m_whatCache;
};
