#pragma once

// What went wrong with a transfer, told in families the program has words for; the internet
// client's own sentences are never shown.
enum class InternetFailure {
    connectionCut,    // the connection broke, or the answer ended before its announced end
    noAnswer,         // nothing came for too long
    unreachable,      // the host could not be found or reached
    secureChannel,    // the secure connection could not be made or checked
    tooMuchAtOnce,    // the server pushed more than the transfer holds
    unaskedEncoding,  // the answer came in a coding that was not asked for
    outOfMemory,      // memory ran out
    other,
};

// The family of a libcurl error code (a CURLcode).
InternetFailure InternetFailureOf(unsigned long code);
