#pragma once

#include <string_view>

// The packings a file is told apart by, from its first bytes, never from its name.
enum class Compression { none, gzip, xz, zstd, bzip2, lz4 };

// The packing whose magic bytes start head; none when head starts no known one.
Compression SniffCompression(std::string_view head);
