#pragma once

#include <memory>

#include "platform/decode/StreamDecoder.h"

// The decoders of each library, made by the factories of StreamDecoder.h.
namespace decoders {

enum class ZlibWrapper { gzip, zlibOrRaw };

std::unique_ptr<StreamDecoder> MakeZlib(ZlibWrapper wrapper);
std::unique_ptr<StreamDecoder> MakeXz();
std::unique_ptr<StreamDecoder> MakeZstd();
std::unique_ptr<StreamDecoder> MakeBzip2();
std::unique_ptr<StreamDecoder> MakeLz4();
std::unique_ptr<StreamDecoder> MakeBrotli();
std::unique_ptr<StreamDecoder> MakeCopy();

}  // namespace decoders
