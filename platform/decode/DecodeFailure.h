#pragma once

// Why decoding stopped short of the end of what was given; none while it has not.
enum class DecodeFailure {
    none,
    corrupt,     // the data is not what its format says: what decoded before it is kept
    truncated,   // the data ends inside a compressed stream
    trailing,    // bytes that belong to no stream follow the last one (all the text decoded)
    memory,      // the stream asks the decoder for more memory than it is allowed
    budget,      // the text passed the caller's byte budget: a decompression bomb, say
    unreadable,  // the compressed file could no longer be read
};
