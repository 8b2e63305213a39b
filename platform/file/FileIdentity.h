#pragma once

#include <sys/stat.h>

#include <optional>

#include "platform/text/Content.h"

// The identity of an open file now: fstat, and a hash of its first and last blocks (two reads of
// at most ContentIdentity::kBlockBytes). None when the file can no longer be asked.
std::optional<ContentIdentity> FileIdentityOf(int fd);

// How the open file differs from before: its size and change time say whether to look, and
// the hash of before's first and last blocks, read again where they stood, tells a growth from
// a rewrite. Another file (device, inode) is a replacement.
ContentChange FileChangeSince(const ContentIdentity& before, int fd);

// The same between before and what fstat (or stat of a name) told now, and the file to hash.
ContentChange FileChangeSince(const ContentIdentity& before, const struct stat& now, int fd);
