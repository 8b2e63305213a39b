#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/text/Content.h"

// The text of a box as a screen reader's offsets are counted over it.
class ShownText {
public:
    virtual ~ShownText() = default;
    virtual std::uint64_t size() const = 0;
    virtual std::uint64_t lineOfPosition(std::uint64_t position) const = 0;
    virtual std::optional<std::uint64_t> lineStart(std::uint64_t line) const = 0;
    // The text of the bytes [from, to), decoded as the box shows it.
    virtual QString textOf(std::uint64_t from, std::uint64_t to) const = 0;
    // Goes up with every change of the text.
    virtual std::uint64_t revision() const = 0;
    virtual std::shared_ptr<const Content> snapshot() const = 0;
};

// Offsets of positions in UTF-16 units of the text as it is read out (copied), counted from
// the start. Marks after line breaks, about a MiB apart, keep what has been counted: the first
// look far in reads the text once up to there, later ones from the nearest mark. An edit keeps
// the marks before it; any other change of the text drops them all. Within a line, units are
// counted up to a MiB in; past that a byte counts as one, so that no look reads a whole very
// long line.
class ShownOffsets {
public:
    std::uint64_t unitsBefore(const ShownText& view, std::uint64_t position);
    // The first position whose offset is at least units.
    std::uint64_t positionOf(const ShownText& view, std::uint64_t units);
    // One edit changed the text from `from` on.
    void edited(const ShownText& view, std::uint64_t from);

private:
    void sync(const ShownText& view);
    // Units before target, counted on from the last mark before it; target is a line start
    // when lineStart says so, else the line it is in is read out up to it.
    std::uint64_t countTo(const ShownText& view, std::uint64_t target, bool lineStart);

    std::map<std::uint64_t, std::uint64_t> m_marks{{0, 0}};  // line start -> units before it
    std::optional<std::uint64_t> m_revision;
};
