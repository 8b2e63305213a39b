#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/AddedChunk.h"
#include "platform/text/Content.h"

// An edited text over a content that is never copied: the text is a list of pieces, each a
// span of a source (the original content, a chunk of added bytes, or any content a pasted
// piece came from), so an edit costs the same whatever the content's size. Each piece keeps
// its count of line breaks, so that lines are counted over pieces, not bytes.
class PieceTable {
public:
    struct Piece {
        std::shared_ptr<const Content> source;
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        std::uint64_t lineBreaks = 0;  // LFs in the piece, once counted
        bool counted = false;
        bool operator==(const Piece&) const = default;
    };
    // Counts and finds line breaks in spans of sources. Either may answer nothing when it
    // would cost more than a screenful now (the pieces are then counted later, by CountLines).
    class Counter {
    public:
        virtual ~Counter() = default;
        // The LFs in [from, to) of source.
        virtual std::optional<std::uint64_t> Count(const Content& source, std::uint64_t from,
                                                   std::uint64_t to) const;
        // Where the k-th LF (from 0) in [from, to) of source is.
        virtual std::optional<std::uint64_t> Find(const Content& source, std::uint64_t from,
                                                  std::uint64_t to, std::uint64_t k) const;
    };
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    // Its first length bytes of original are the text. counter, borrowed, must outlive the
    // table; without one, line breaks are counted by reading.
    PieceTable(std::shared_ptr<const Content> original, std::uint64_t length,
               const Counter* counter = nullptr);

    std::uint64_t Size() const { return m_size; }
    std::size_t Read(std::uint64_t offset, char* out, std::size_t count) const;
    std::string Text(std::uint64_t from, std::uint64_t to) const;
    const std::shared_ptr<const Content>& Original() const { return m_original; }

    void Insert(std::uint64_t offset, std::string_view bytes);
    // Inserts what write puts at out, written straight into the added bytes: a large insert
    // costs its bytes once. write is called until it returns 0, each time with the room left
    // (of most bytes in all), and returns how many it put there; each part is counted while
    // it is still in the cache.
    using Writer = std::function<std::size_t(char* out, std::size_t room)>;
    std::size_t Insert(std::uint64_t offset, std::size_t most, const Writer& write);
    // Inserts pieces of another text (a paste of our own copy): no byte is copied.
    void Insert(std::uint64_t offset, const std::vector<Piece>& pieces);
    void Erase(std::uint64_t from, std::uint64_t to);

    // The original grew: its bytes from where the text's last original byte stands up to end
    // join the text's end: the last piece grows if both are counted, else a new piece comes.
    void GrowOriginal(std::uint64_t end);
    // Drops whatever the pieces show of the original from offset end on (the original learnt
    // that it ends there).
    void CutOriginal(std::uint64_t end);
    static void CutOriginal(std::vector<Piece>& pieces, const Content* original, std::uint64_t end);

    // Where the text at offset comes from in the original, or the original offset before it.
    std::uint64_t OriginalBefore(std::uint64_t offset) const;
    // Where an offset of the original stands in the text, or what follows it if it was erased.
    std::uint64_t FromOriginal(std::uint64_t original) const;

    // Line breaks before offset; exact says whether every count taken was exact. An uncounted
    // span of the original is estimated at perByte line breaks a byte.
    std::uint64_t LineBreaksBefore(std::uint64_t offset, double perByte, bool* exact) const;
    // Where the text after the n-th line break (from 0) starts, or nothing if that break lies
    // where no count tells it (a piece not counted, past where the line pass has been) or there
    // is none.
    std::optional<std::uint64_t> AfterLineBreak(std::uint64_t n) const;
    // Counts the pieces not counted yet, here and in saved lists.
    void CountLines(std::vector<Piece>& pieces) const;
    void CountLines() { CountLines(m_pieces); }

    // The pieces, to save and restore for undo: sources only grow, so a saved list stays valid.
    const std::vector<Piece>& Pieces() const { return m_pieces; }
    void SetPieces(std::vector<Piece> pieces);

private:
    // The piece holding offset and that piece's start; the end if offset is the size.
    std::size_t find(std::uint64_t offset, std::uint64_t& pieceStart) const;
    void split(std::uint64_t offset);
    void count(Piece& piece) const;
    std::uint64_t countIn(const Piece& piece, std::uint64_t length, double perByte,
                          bool* exact) const;
    void insertPieces(std::uint64_t offset, std::vector<Piece> pieces);

    std::shared_ptr<const Content> m_original;
    Counter m_reading;
    const Counter* m_counter;
    std::shared_ptr<AddedChunk> m_chunk;  // where typing goes
    std::vector<Piece> m_pieces;
    std::uint64_t m_size = 0;
};
