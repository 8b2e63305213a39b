#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>

#include "platform/file/File.h"

// Every number the internet layer bounds itself by, in one place.
namespace inet_limits {

// How long connecting (name lookup included) may take.
constexpr std::chrono::milliseconds kConnectTimeout{30'000};
// How long a transfer may deliver nothing while it is waited on.
constexpr std::chrono::milliseconds kStallTimeout{30'000};
// How long after the transfer started the answer's headers must have ended, however slowly
// they keep coming.
constexpr std::chrono::milliseconds kOpenTimeout{60'000};
// How long one wait for the network lasts at most before the clocks are looked at again (a
// cancel wakes the wait at once).
constexpr std::chrono::milliseconds kPollSlice{1000};

// What libcurl receives at once at most, and so hands over in one chunk: fewer, larger reads of
// the socket than its default of 16 KiB.
constexpr std::size_t kReceiveChunk = 128 * 1024;
// Received bytes beyond which receiving pauses until the reader has drained the buffer.
constexpr std::size_t kBufferLimit = 256 * 1024;
// Where the buffer's storage starts: the limit and one more chunk.
constexpr std::size_t kBufferStart = kBufferLimit + kReceiveChunk;
// Undelivered bytes a transfer may hold at most; more fails the transfer.
constexpr std::size_t kBufferCap = 8 * 1024 * 1024;

// Redirects followed in a row at most.
constexpr long kMaxRedirects = 10;

// A stream's stored name is cut to this many characters, its file name to the second.
constexpr std::size_t kStoredNameLimit = 259;
constexpr std::size_t kFileNameLimit = CFile::kMaxFileName;

}  // namespace inet_limits
