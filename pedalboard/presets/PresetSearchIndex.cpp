/*
 * Builds and queries a fuzzy search over preset texts. rebuild clears the index, then addDocument
 * splits each preset's name, vendor and category into lower-case tokens. Each distinct token is
 * interned once in tokenText with its letter mask and span, and each document keeps a sorted list
 * of (token, field, position) postings. query copies and tokenizes its text in a reusable arena,
 * scores every index token against each query token through scoreToken, and folds those scores
 * into document scores in scoreDocuments. It returns the documents at or above a threshold;
 * because scratch arrays and results share the arena, each query or reset ends the life of the
 * previous results.
 */
#include "pedalboard/presets/PresetSearchIndex.h"

#include "plugin_base/presets/PresetManager.h"

#include <algorithm>
#include <cstring>

namespace gsc
{
namespace
{
constexpr std::size_t arenaAlignment = 16;

// Extra penalty by where a match starts: none at the start (j is 0), 0.02 when it ends flush with
// the longer text (j equals d, the length difference), 0.06 in between. Example: "tort" in
// "distortion" has j 3 and d 6, so 0.06.
float positionPenalty (std::size_t j, std::size_t d) noexcept
{
    if (j == 0)
        return 0.0f;
    return j == d ? 0.02f : 0.06f;
}

// ASCII-only lowering; every other byte passes unchanged.
char toLower (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
}
} // namespace

// Fills the inline array first; the first push past inlineCapacity copies the inline items into
// heap, after which data() serves heap.
void PresetSearchIndex::PostingList::push_back (const Posting& p)
{
    if (heap.empty() && count < inlineCapacity)
    {
        inlineItems[count++] = p;
        return;
    }
    if (heap.empty())
        heap.assign (inlineItems, inlineItems + count);
    heap.push_back (p);
    ++count;
}

// Only shrinks: count takes the smaller size, and heap follows so data() and size() stay in step.
void PresetSearchIndex::PostingList::resize (std::size_t newSize)
{
    count = std::min (count, newSize);
    if (! heap.empty())
        heap.resize (count);
}

std::size_t PresetSearchIndex::Fnv1a64::operator() (const std::string& s) const noexcept
{
    // Each byte is xored in and then multiplied, so every byte affects the whole 64-bit value;
    // bytes are read unsigned so high bytes hash alike whatever the signedness of char.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : s)
    {
        hash ^= (std::uint8_t) c;
        hash *= 0x100000001b3ull;
    }
    return (std::size_t) hash;
}

PresetSearchIndex::PresetSearchIndex()
    : tokenIds (8)
{
    tokenIds.max_load_factor (1.0f);
    reset (100);
}

// Weights and thresholdBase return to neutral values that rebuild overrides; the scratch pointers
// are cleared because they point into the arena being resized.
void PresetSearchIndex::reset (std::size_t expectedDocuments)
{
    tokenText.clear();
    tokenMasks.clear();
    tokenSpans.clear();
    tokenIds.clear();
    documents.clear();
    fieldWeights[0] = fieldWeights[1] = fieldWeights[2] = 1.0f;
    thresholdBase = 0.1f;
    documents.reserve (expectedDocuments);
    tokenText.reserve (8000);
    tokenMasks.reserve (1000);
    tokenSpans.reserve (1000);
    tokenIds.reserve (1000);
    sizeArena (buildArenaBytes);
    tokenScore = nullptr;
    docScore = nullptr;
    docHit = nullptr;
}

void PresetSearchIndex::sizeArena (std::size_t bytes)
{
    // Reallocates only on a size change, but arenaUsed always returns to zero, so every earlier
    // arena pointer is stale afterwards.
    if (bytes != arenaSize)
    {
        arena = std::make_unique<std::byte[]> (bytes);
        arenaSize = bytes;
    }
    arenaUsed = 0;
}

void* PresetSearchIndex::allocate (std::size_t bytes) noexcept
{
    // Rounds up to the alignment: with arenaUsed 5 the block starts at 16. The room is checked by
    // subtraction, so a huge request cannot wrap around.
    const auto start = (arenaUsed + arenaAlignment - 1) & ~(arenaAlignment - 1);
    if (start > arenaSize || bytes > arenaSize - start)
        return nullptr;
    arenaUsed = start + bytes;
    return arena.get() + start;
}

void PresetSearchIndex::rebuild (const kvb::PresetManager& manager)
{
    const auto& presets = manager.getPresets();
    reset (presets.size());
    fieldWeights[nameField] = 1.0f;
    // Vendor matches count slightly less; a base of 0.5 makes the single-token threshold 0.5.
    fieldWeights[vendorField] = 0.9f;
    fieldWeights[categoryField] = 1.0f;
    thresholdBase = 0.5f;

    for (const auto& [key, preset] : presets)
        addDocument (key, preset.name.toStdString(), preset.vendor.toStdString(), preset.category.toStdString());

    // Documents were added with the build-sized arena; only now is it sized for queries over the
    // final counts.
    sizeArenaForQueries();
}

void PresetSearchIndex::sizeArenaForQueries()
{
    // 4 bytes per token for tokenScore, 24 per document for DocScore, DocHit and Result (8 each),
    // and 3072 for the query copy (at most 100 bytes) and its ranges (at most 100 × 16 = 1600)
    // plus alignment padding.
    sizeArena (4 * getNumTokens() + 24 * documents.size() + 3072);
}

std::string_view PresetSearchIndex::getToken (std::uint32_t id) const noexcept
{
    const auto& span = tokenSpans[id];
    return std::string_view (tokenText).substr (span.start, span.end - span.start);
}

bool PresetSearchIndex::isTokenChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '&' || c == '+' || c == '-';
}

int PresetSearchIndex::letterClass (char c) noexcept
{
    // Lower-case letters map to 0..25; every other byte shares class 31, so masks and pair tables
    // cannot tell digits and symbols apart.
    return (c >= 'a' && c <= 'z') ? c - 'a' : 31;
}

std::uint32_t PresetSearchIndex::letterMask (std::string_view token) noexcept
{
    std::uint32_t mask = 0;
    for (const char c : token)
        mask |= 1u << letterClass (c);
    return mask;
}

void PresetSearchIndex::buildPairTable (std::string_view token, PairTable& table) noexcept
{
    // Row a gets a bit for each class b where "ab" occurs in the token; the table is cleared first
    // because callers pass stack memory.
    std::fill (std::begin (table), std::end (table), 0u);
    for (std::size_t i = 0; i + 1 < token.size(); ++i)
        table[letterClass (token[i])] |= 1u << letterClass (token[i + 1]);
}

// For q "dist" and t "distortion", the pairs di, is and st hit, so 3.
int PresetSearchIndex::countPairs (std::string_view t, const PairTable& table) noexcept
{
    int hits = 0;
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if ((table[letterClass (t[i])] >> letterClass (t[i + 1])) & 1u)
            ++hits;
    return hits;
}

std::span<PresetSearchIndex::Token> PresetSearchIndex::tokenize (const char* bytes, std::size_t length)
{
    static_assert (sizeof (Token) == 16);
    // One range per input byte covers any split of the text.
    auto* ranges = static_cast<Token*> (allocate (length * sizeof (Token)));
    if (ranges == nullptr)
        return {};

    std::size_t n = 0;
    for (std::size_t i = 0; i < length;)
    {
        if (! isTokenChar (bytes[i]))
        {
            ++i;
            continue;
        }
        const auto start = i;
        while (i < length && isTokenChar (bytes[i]))
            ++i;
        ranges[n++] = { bytes + start, i - start };
    }
    return { ranges, n };
}

void PresetSearchIndex::addDocument (std::int32_t presetKey, std::string_view name, std::string_view vendor,
                                     std::string_view category)
{
    Document doc;
    doc.presetKey = presetKey;
    const std::string_view fields[3] { name, vendor, category };

    // A field's copy and ranges are needed only while its tokens are interned, so arenaUsed
    // returns to mark after each field and all fields reuse the same space.
    const auto mark = arenaUsed;
    for (std::uint32_t f = 0; f < 3; ++f)
    {
        // A field that does not fit the arena, copy and token ranges together, adds nothing.
        auto* copy = static_cast<char*> (allocate (fields[f].size()));
        if (copy != nullptr)
        {
            if (! fields[f].empty())
                std::memcpy (copy, fields[f].data(), fields[f].size());
            const auto tokens = tokenize (copy, fields[f].size());
            std::uint32_t position = 0;
            for (auto& token : tokens)
            {
                // Lowers the arena copy in place, so the caller's texts stay untouched and
                // interned keys are lower-case.
                auto* text = const_cast<char*> (token.text);
                for (std::size_t i = 0; i < token.length; ++i)
                    text[i] = toLower (text[i]);

                std::string key (token.view());
                auto found = tokenIds.find (key);
                int id = 0;
                if (found != tokenIds.end())
                {
                    id = found->second;
                }
                else
                {
                    // Ids are dense and in order of first appearance, so they index tokenSpans,
                    // tokenMasks and tokenScore directly.
                    id = (int) tokenSpans.size();
                    const auto start = (std::uint32_t) tokenText.size();
                    tokenText.append (key);
                    tokenMasks.push_back (letterMask (key));
                    tokenSpans.push_back ({ start, (std::uint32_t) tokenText.size() });
                    tokenIds.emplace (std::move (key), id);
                }
                doc.postings.push_back ({ (std::uint32_t) id, f, position++ });
            }
        }
        arenaUsed = mark;
    }

    auto* p = doc.postings.data();
    const auto n = doc.postings.size();
    // Sorting by token then field puts repeats of a token within one field side by side; the loop
    // keeps one posting for each pair with its earliest position, so a name "Drive Drive" leaves
    // drive at position 0.
    std::sort (p, p + n, [] (const Posting& a, const Posting& b)
               { return a.tokenId != b.tokenId ? a.tokenId < b.tokenId : a.field < b.field; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (out > 0 && p[out - 1].tokenId == p[i].tokenId && p[out - 1].field == p[i].field)
            p[out - 1].position = std::min (p[out - 1].position, p[i].position);
        else
            p[out++] = p[i];
    }
    doc.postings.resize (out);
    documents.push_back (std::move (doc));
}

float PresetSearchIndex::scoreContained (std::string_view q, std::string_view t, const PairTable& table) noexcept
{
    // A t containing q holds every pair of q, so fewer than q.size() − 1 hits rules it out before
    // find.
    if ((std::size_t) countPairs (t, table) + 1 < q.size())
        return 0.0f;
    const auto j = t.find (q);
    if (j == std::string_view::npos)
        return 0.0f;
    // Example: q "dist" in "distortion" has d 6 and j 0, giving 1 / 1.12 ≈ 0.89.
    const auto d = t.size() - q.size();
    return 1.0f / (1.0f + 0.02f * (float) d + positionPenalty (j, d));
}

int PresetSearchIndex::editDistance (std::string_view a, std::string_view b, int& prefix, int& suffix) noexcept
{
    prefix = 0;
    suffix = 0;
    // The common prefix and suffix are stripped and their lengths reported for scoreToken to
    // soften the distance.
    while (! a.empty() && ! b.empty() && a.front() == b.front())
    {
        a.remove_prefix (1);
        b.remove_prefix (1);
        ++prefix;
    }
    if (a.empty())
        return (int) b.size();
    while (! a.empty() && ! b.empty() && a.back() == b.back())
    {
        a.remove_suffix (1);
        b.remove_suffix (1);
        ++suffix;
    }
    if (a.empty() || b.empty())
        return (int) (a.size() + b.size());

    // Cores are compared on their first 15 bytes only, so the row fits the fixed stack array.
    constexpr std::size_t maxBytes = 15;
    a = a.substr (0, maxBytes);
    b = b.substr (0, maxBytes);

    int row[maxBytes + 1];
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = (int) j;
    for (std::size_t i = 1; i <= a.size(); ++i)
    {
        // diagonal keeps the previous row's value at j − 1 before it is overwritten.
        int diagonal = row[0];
        row[0] = (int) i;
        for (std::size_t j = 1; j <= b.size(); ++j)
        {
            const int above = row[j];
            row[j] = std::min ({ above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[b.size()];
}

float PresetSearchIndex::scoreToken (std::string_view q, std::string_view t, const PairTable& table) noexcept
{
    const auto lq = (int) q.size();
    const auto lt = (int) t.size();

    // Query tokens of up to 3 bytes match only as a substring of an index token at least as long.
    if (lq <= 3)
        return lt < lq ? 0.0f : scoreContained (q, t, table);
    if (lt > lq + 3)
        return scoreContained (q, t, table);

    // Index tokens at least 2 bytes shorter are matched as substrings of the query, scaled to at
    // most 0.7, or 0.6 below 4 bytes.
    if (lt <= lq - 2)
    {
        // The index token lies inside the query.
        if (lt < 2 || (lt == 2 && lq > 5) || lq > lt + 8)
            return 0.0f;
        if (countPairs (t, table) + 1 < lt)
            return 0.0f;
        const auto j = q.find (t);
        if (j == std::string_view::npos)
            return 0.0f;
        const auto d = (std::size_t) (lq - lt);
        const float f = lt >= 4 ? 0.7f : 0.6f;
        return f / (1.0f + 0.02f * (float) d + positionPenalty (j, d));
    }

    // Remaining lengths lie from one byte shorter to three longer than the query, so the edit
    // distance decides.
    const int hits = countPairs (t, table);
    if (hits + 4 < lq)
        return 0.0f;
    // When t equals q each of its lt − 1 pairs hits, so identical tokens return 1 without the
    // distance.
    if (hits + 1 == lq && lt == lq && q == t)
        return 1.0f;
    int prefix = 0, suffix = 0;
    auto d = (float) editDistance (q, t, prefix, suffix);
    if (d >= (float) lq)
        return 0.0f;
    // Shared prefixes soften the distance more than suffixes. Example: q "fuzz", t "fuz" has
    // distance 1 and prefix 3, so d becomes 4 / 4.75 ≈ 0.84 and the score 1 − 0.84 / 3 ≈ 0.72.
    if (prefix > 0)
        d = d * 4.0f / ((float) prefix * 0.25f + 4.0f);
    if (suffix > 0)
        d = d * 4.0f / ((float) suffix * 0.125f + 4.0f);
    if (2.0f * d > (float) lt)
        return 0.0f;
    return 1.0f - d / (float) lt;
}

std::span<const PresetSearchIndex::Result> PresetSearchIndex::query (std::string_view text)
{
    // This bound keeps the copy and its ranges within the 3072 bytes that sizeArenaForQueries sets
    // aside.
    if (text.size() > maxQueryBytes)
        return {};

    // Starting the arena over ends the life of the previous results.
    arenaUsed = 0;
    // Copied because tokenize's ranges point into the text and lowering writes in place.
    auto* copy = static_cast<char*> (allocate (text.size()));
    if (copy == nullptr)
        return {};
    if (! text.empty())
        std::memcpy (copy, text.data(), text.size());
    const auto queryTokens = tokenize (copy, text.size());
    if (queryTokens.empty())
        return {};
    for (auto& token : queryTokens)
        for (std::size_t i = 0; i < token.length; ++i)
            const_cast<char*> (token.text)[i] = toLower (token.text[i]);

    const auto numTokens = getNumTokens();
    const auto numDocs = documents.size();
    tokenScore = static_cast<float*> (allocate (numTokens * sizeof (float)));
    docScore = static_cast<DocScore*> (allocate (numDocs * sizeof (DocScore)));
    docHit = static_cast<DocHit*> (allocate (numDocs * sizeof (DocHit)));
    // A scratch pointer may be null only when its count is zero.
    if ((numTokens > 0 && tokenScore == nullptr) || (numDocs > 0 && (docScore == nullptr || docHit == nullptr)))
        return {};
    std::fill (tokenScore, tokenScore + numTokens, 0.0f);
    std::fill (docScore, docScore + numDocs, DocScore { 0, 0.0f });
    std::fill (docHit, docHit + numDocs, DocHit { 0, 0 });

    for (std::size_t k = 0; k < queryTokens.size(); ++k)
    {
        const auto q = queryTokens[k].view();
        const auto mask = letterMask (q);
        PairTable table;
        buildPairTable (q, table);
        for (std::size_t t = 0; t < numTokens; ++t)
            tokenScore[t] = (tokenMasks[t] & mask) != 0 ? scoreToken (q, getToken ((std::uint32_t) t), table) : 0.0f;
        // Each query token's scores are folded in before the next token overwrites tokenScore.
        scoreDocuments (k);
    }

    // Each inversion adds 0.1 to the divisor, so two give a factor of 1 / 1.2.
    if (queryTokens.size() > 1)
        for (std::size_t i = 0; i < numDocs; ++i)
            if (docHit[i].inversions > 0)
                docScore[i].score *= 1.0f / ((float) docHit[i].inversions * 0.1f + 1.0f);

    // Document scores multiply across query tokens, so the threshold does too: with base 0.5, one
    // token needs 0.5 and two need 0.25.
    float threshold = 1.0f;
    for (std::size_t i = 0; i < std::max<std::size_t> (1, queryTokens.size()); ++i)
        threshold *= thresholdBase;

    // Equal scores keep the documents' order, so results do not shuffle between keystrokes.
    std::sort (docScore, docScore + numDocs, [] (const DocScore& a, const DocScore& b)
               { return a.score != b.score ? a.score > b.score : a.document < b.document; });

    std::size_t count = 0;
    // After the sort, the scores at or above threshold form a prefix.
    while (count < numDocs && docScore[count].score >= threshold)
        ++count;
    auto* results = static_cast<Result*> (allocate (count * sizeof (Result)));
    if (results == nullptr)
        return {};
    for (std::size_t i = 0; i < count; ++i)
        results[i] = { documents[docScore[i].document].presetKey, docScore[i].score };
    return { results, count };
}

void PresetSearchIndex::scoreDocuments (std::size_t k)
{
    for (std::size_t i = 0; i < documents.size(); ++i)
    {
        const auto& postings = documents[i].postings;
        const auto n = postings.size();
        float sum = 0.0f, best = 0.0f;
        std::int32_t bestPosition = 0;
        for (std::size_t p = 0; p < n; ++p)
        {
            const auto& posting = postings[p];
            const float ts = tokenScore[posting.tokenId];
            if (ts <= 0.0f)
                continue;
            const float g = ts * fieldWeights[posting.field];
            sum += g;
            if (g > best)
            {
                best = g;
                bestPosition = (std::int32_t) posting.position;
            }
        }

        float s = 0.0f;
        if (sum >= 0.001f)
        {
            // The best match dominates and the sum adds at most 0.125. Example: one posting of
            // 0.89 gives 0.89 / 1.89 × 0.125 + 0.89 ≈ 0.95; with 10 postings that is divided by
            // 1.05.
            s = (sum / (sum + 1.0f)) * 0.125f + best;
            if (n > 1)
                s *= 1.0f / ((float) n * 0.005f + 1.0f);
        }

        // The first query token sets each document's score and the position of its best match.
        if (k == 0)
        {
            docScore[i] = { (std::uint32_t) i, s };
            docHit[i] = { bestPosition, 0 };
            continue;
        }

        auto& entry = docScore[i];
        // A document that missed an earlier token stays at zero, and missing this one zeroes it,
        // so every query token must match.
        if (entry.score < 0.001f)
            continue;
        if (sum < 0.001f || s < 0.001f)
        {
            entry.score = 0.0f;
            continue;
        }
        // An inversion counts when this token's best match sits at an earlier field position than
        // the last recorded one.
        if (bestPosition < docHit[i].position)
        {
            ++docHit[i].inversions;
            docHit[i].position = bestPosition;
        }
        entry.score *= s;
    }
}

} // namespace gsc
