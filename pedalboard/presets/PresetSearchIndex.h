#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvb
{
class PresetManager;
}

namespace gsc
{
/** A small fuzzy search over the presets' names, vendors and categories. Texts are split into
    lower-case word tokens; a query token is scored against every distinct token (exact, prefix,
    substring and a bounded edit distance) and documents rank by their tokens' scores.

    Queries allocate nothing: all scratch data lives in one arena sized when the index is built.
    Message thread only; no locks. */
class PresetSearchIndex
{
public:
    struct Posting
    {
        std::uint32_t tokenId, field, position;
    };

    /** Up to inlineCapacity postings live inside the record; more move to the heap. */
    class PostingList
    {
    public:
        static constexpr std::size_t inlineCapacity = 15;
        void push_back (const Posting& p);
        void resize (std::size_t newSize);
        Posting* data() noexcept { return heap.empty() ? inlineItems : heap.data(); }
        const Posting* data() const noexcept { return heap.empty() ? inlineItems : heap.data(); }
        std::size_t size() const noexcept { return count; }
        bool isInline() const noexcept { return heap.empty(); }
        const Posting& operator[] (std::size_t i) const noexcept { return data()[i]; }

    private:
        Posting inlineItems[inlineCapacity] {};
        std::vector<Posting> heap;
        std::size_t count = 0;
    };

    struct Document
    {
        std::int32_t presetKey = 0;
        PostingList postings;
    };

    struct Result
    {
        std::int32_t presetKey;
        float score;
    };

    /** A byte range of a text. */
    struct Token
    {
        const char* text;
        std::size_t length;
        std::string_view view() const noexcept { return { text, length }; }
    };

    using PairTable = std::uint32_t[32];

    enum Field : std::uint32_t { nameField = 0, vendorField = 1, categoryField = 2 };

    /** Longer queries give no results. */
    static constexpr std::size_t maxQueryBytes = 100;
    /** Arena size while documents are added. */
    static constexpr std::size_t buildArenaBytes = 16384;

    PresetSearchIndex();

    void reset (std::size_t expectedDocuments);
    void addDocument (std::int32_t presetKey, std::string_view name, std::string_view vendor, std::string_view category);
    void rebuild (const kvb::PresetManager& manager);
    /** Sizes the arena so that a query over what was added fits; rebuild ends with it. */
    void sizeArenaForQueries();

    /** Best first; the results live in the arena until the next query, insertion or reset. */
    std::span<const Result> query (std::string_view text);

    std::size_t getNumTokens() const noexcept { return tokenSpans.size(); }
    const std::vector<Document>& getDocuments() const noexcept { return documents; }
    std::string_view getToken (std::uint32_t id) const noexcept;

    // Scoring pieces, public for measurement.
    static bool isTokenChar (char c) noexcept;
    static int letterClass (char c) noexcept;
    static std::uint32_t letterMask (std::string_view token) noexcept;
    static void buildPairTable (std::string_view token, PairTable& table) noexcept;
    /** Adjacent byte pairs of t found in the pair table. */
    static int countPairs (std::string_view t, const PairTable& table) noexcept;
    static float scoreContained (std::string_view q, std::string_view t, const PairTable& table) noexcept;
    static int editDistance (std::string_view a, std::string_view b, int& prefix, int& suffix) noexcept;
    static float scoreToken (std::string_view q, std::string_view t, const PairTable& table) noexcept;

    /** Splits bytes into maximal runs of token characters; ranges come from the arena, and none
        come back when it has no room for them. */
    std::span<Token> tokenize (const char* bytes, std::size_t length);

    float fieldWeights[3] { 1.0f, 1.0f, 1.0f };
    float thresholdBase = 0.1f;

private:
    struct DocScore
    {
        std::uint32_t document;
        float score;
    };
    struct DocHit
    {
        std::int32_t position, inversions;
    };

    void scoreDocuments (std::size_t k);

    /** Aligned scratch memory; null when there is no room. */
    void* allocate (std::size_t bytes) noexcept;
    void sizeArena (std::size_t bytes);

    struct Fnv1a64
    {
        std::size_t operator() (const std::string& s) const noexcept;
    };

    std::string tokenText;
    std::vector<std::uint32_t> tokenMasks;
    struct Span
    {
        std::uint32_t start, end;
    };
    std::vector<Span> tokenSpans;
    std::unordered_map<std::string, int, Fnv1a64> tokenIds;
    std::vector<Document> documents;

    std::unique_ptr<std::byte[]> arena;
    std::size_t arenaSize = 0, arenaUsed = 0;

    // Query scratch, pointing into the arena during a query.
    float* tokenScore = nullptr;
    DocScore* docScore = nullptr;
    DocHit* docHit = nullptr;
};

} // namespace gsc
