/*
 * Maps a packing, or the name of an HTTP coding, to a newly made decoder. The two entry points
 * differ on what they do not match: the first falls back to a copying decoder, the second returns
 * null.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/decode/DecoderFactories.h"
#include "platform/decode/StreamDecoder.h"

std::unique_ptr<StreamDecoder> MakeStreamDecoder(Compression compression) {
    switch (compression) {
        case Compression::gzip:
            return decoders::MakeZlib(decoders::ZlibWrapper::gzip);
        case Compression::xz:
            return decoders::MakeXz();
        case Compression::zstd:
            return decoders::MakeZstd();
        case Compression::bzip2:
            return decoders::MakeBzip2();
        case Compression::lz4:
            return decoders::MakeLz4();
        case Compression::none:
            break;
    }
    return decoders::MakeCopy();
}

std::unique_ptr<StreamDecoder> MakeContentDecoder(std::string_view coding) {
    std::string name(coding);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "gzip" || name == "x-gzip") return decoders::MakeZlib(decoders::ZlibWrapper::gzip);
    if (name == "deflate") return decoders::MakeZlib(decoders::ZlibWrapper::zlibOrRaw);
    if (name == "br") return decoders::MakeBrotli();
    if (name == "zstd") return decoders::MakeZstd();
    if (name == "identity") return decoders::MakeCopy();
    // The whole name must match, so a list such as "gzip, br" or a name with a space around it
    // ends here too.
    return nullptr;
}
