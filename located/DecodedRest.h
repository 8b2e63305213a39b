#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "located/LocatedFile.h"
#include "platform/decode/DecodeFailure.h"

class CStdioFile;
class Content;

// The rest of a local file whose first bytes say it is packed (gzip, xz, zstd, bzip2, lz4) or
// UTF-16, as the text it holds, for the content box; nullopt, the stream untouched, for any
// other file. gzip is read at random through an index, the others stream into a spill file on
// the content's own thread (in memory, under memoryLimit, when no disk has room). Throws what
// the stream throws when its rest is taken.
std::optional<TakenContent> TakeDecodedRest(CStdioFile& file, std::uint64_t memoryLimit);

// The program's words for why the text of a packed file ends where it does; empty when it
// ends with the file. shown: the bytes of text decoded.
std::string DecodeStopWords(DecodeFailure failure, std::uint64_t shown);

// How a body read into memory is to be read: the charset its server named, else a mark, else
// the box's own rule (automatic).
text_decoder::Encoding BodyEncoding(const CStdioFile& file, const Content& body);

// How a web body whose first bytes are head reads, by its charset or its mark; automatic for
// any other stream.
text_decoder::Encoding BodyHeadEncoding(const CStdioFile& file, std::string_view head);

// Whether a web body whose first bytes are head is UTF-16, by its charset or its mark.
bool IsUtf16Body(const CStdioFile& file, std::string_view head);

// Where the text of a stream whose first bytes are head starts: past a UTF-8 mark, unless the
// server named another charset.
std::size_t BodyTextStart(const CStdioFile& file, std::string_view head);
