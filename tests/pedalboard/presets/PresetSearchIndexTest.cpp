/*
 * Tests a preset search index at two levels. The first level scores a single query token against a
 * single index token, and checks the edit-distance helper behind that score. The second level
 * ranks whole documents in an index that makeIndex fills with name, vendor and category fields.
 * Further cases check the threshold cut-off, the ordering and storage of many postings, a field
 * too large for the arena, and queries that allocate nothing once the arena is sized.
 */
#include "support/AllocationCounter.h"

#include "pedalboard/presets/PresetSearchIndex.h"

#include <gtest/gtest.h>

#include <string>

using gsc::PresetSearchIndex;

namespace
{
// Mirrors how the index scores one token pair: the pair table is built from the query first, and
// scoreToken then reads it, so these two calls must stay in this order.
float tokenScore (std::string_view q, std::string_view t)
{
    PresetSearchIndex::PairTable table;
    PresetSearchIndex::buildPairTable (q, table);
    return PresetSearchIndex::scoreToken (q, t, table);
}

/** The index as a rebuild from a manager sets it up, filled with (key, name, vendor, category). */
struct Doc
{
    int key;
    const char *name, *vendor, *category;
};

PresetSearchIndex makeIndex (std::initializer_list<Doc> docs)
{
    PresetSearchIndex index;
    index.reset (docs.size());
    index.fieldWeights[0] = 1.0f;
    index.fieldWeights[1] = 0.9f;
    index.fieldWeights[2] = 1.0f;
    index.thresholdBase = 0.5f;
    for (const auto& d : docs)
        index.addDocument (d.key, d.name, d.vendor, d.category);
    return index;
}
} // namespace

TEST (PresetSearchIndex, TokenScoresFollowTheirRules)
{
    struct Case { const char* what; const char* q; const char* t; float expected; };
    // A query found inside a longer token scores 1 divided by a penalty that depends on where it
    // sits: 1.06 at the start, 1.08 at the end and 1.12 in the middle. One missing letter in a
    // six-byte token gives 1 - 0.8127/6 ≈ 0.865. A token inside a longer query scores 0.7 or 0.6
    // before its penalty, and a two-byte token scores nothing.
    const Case cases[] = {
        { "equal word", "lead", "lead", 1.0f },
        { "short query at the start of a token", "abc", "abcdef", 1.0f / 1.06f },
        { "short query at the end", "def", "abcdef", 1.0f / 1.08f },
        { "short query in the middle", "bcd", "abcdef", 1.0f / 1.12f },
        { "short query longer than the token", "abc", "ab", 0.0f },
        { "one letter missing", "abdef", "abcdef", 1.0f - 0.8127f / 6.0f },
        { "token inside a long query", "overdrive", "over", 0.7f / 1.10f },
        { "short token inside a long query", "overdrive", "ove", 0.6f / 1.12f },
        { "two-byte token inside a long query", "overdrive", "ov", 0.0f },
        { "long token containing the query", "fuzz", "superfuzzbox", 1.0f / (1.0f + 0.16f + 0.06f) },
        { "unrelated words", "lead", "drive", 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (tokenScore (c.q, c.t), c.expected, 1.0e-3f) << c.what;

    // editDistance also reports the shared prefix and suffix. For abdef against abcdef these are
    // ab (2) and def (3), which leaves one insertion.
    int prefix = 0, suffix = 0;
    EXPECT_EQ (PresetSearchIndex::editDistance ("abdef", "abcdef", prefix, suffix), 1);
    EXPECT_EQ (prefix, 2);
    EXPECT_EQ (suffix, 3);
    EXPECT_EQ (PresetSearchIndex::editDistance ("kitten", "sitting", prefix, suffix), 3);
}

TEST (PresetSearchIndex, DocumentScoresRankAndFilter)
{
    auto index = makeIndex ({
        { 1, "Crunch Lead", "Korvane", "Drive" },
        { 2, "Heavy Crunch", "", "" },
        { 3, "Fuzz Fuzz Box", "", "" },
        { 4, "Grüne Wolke", "", "" },
    });

    struct Case { const char* what; const char* query; int key; float score; };
    // A full word match is worth 1.0625, divided by 1 + 0.005 per posting. The first document's
    // four words (crunch, lead, korvane, drive) give 1.02. Two postings give 1.01, and the three
    // pieces of Grüne Wolke give 1.015.
    const Case cases[] = {
        { "one word equal to a name word, four postings", "lead", 1, 1.0625f / 1.02f },
        { "two words in reverse order: product times 1/1.1", "crunch heavy", 2, (1.0625f / 1.01f) * (1.0625f / 1.01f) / 1.1f },
        { "two words in order", "heavy crunch", 2, (1.0625f / 1.01f) * (1.0625f / 1.01f) },
        { "a repeated word is one posting", "box", 3, (0.5f * 0.125f + 1.0f) / 1.01f },
        { "ASCII letters after a non-ASCII one", "wolke", 4, (0.5f * 0.125f + 1.0f) / 1.015f },
    };
    for (const auto& c : cases)
    {
        const auto results = index.query (c.query);
        ASSERT_FALSE (results.empty()) << c.what;
        EXPECT_EQ (results[0].presetKey, c.key) << c.what;
        EXPECT_NEAR (results[0].score, c.score, 1.0e-4f) << c.what;
    }

    EXPECT_TRUE (index.query ("crunch zzzz").empty()) << "every query word must match";
    EXPECT_TRUE (index.query ("ü").empty()) << "non-ASCII letters are separators";
    EXPECT_TRUE (index.query ("").empty());
    EXPECT_TRUE (index.query (std::string (101, 'a')).empty()) << "too long";
    EXPECT_EQ (index.query ("CRUNCH").size(), 2u) << "A-Z fold";

    // "Grüne" splits at both bytes of the u-umlaut.
    EXPECT_EQ (index.getDocuments()[3].postings.size(), 3u);
    // Fuzz Fuzz Box yields only two postings: fuzz keeps its first position 0, and box is at 2
    // because the repeated word still counts as a position.
    const auto& fuzz = index.getDocuments()[2].postings;
    ASSERT_EQ (fuzz.size(), 2u);
    EXPECT_EQ (index.getToken (fuzz[0].tokenId), "fuzz");
    EXPECT_EQ (fuzz[0].position, 0u) << "the first occurrence counts";
    EXPECT_EQ (fuzz[1].position, 2u);
}

TEST (PresetSearchIndex, BelowTheThresholdNothingComesBack)
{
    // Each word sits in the middle of a 63-byte token of the second preset: 1 / 2.26 per token,
    // 0.4757 per word, 0.226 for both: under 0.5 for one word and under 0.5^2 for two.
    const auto pad = std::string (30, 'x');
    const auto far = pad + "abc" + pad + " " + pad + "def" + pad;
    auto index = makeIndex ({ { 1, "abc def", "", "" }, { 2, far.c_str(), "", "" } });
    for (const char* query : { "abc", "abc def" })
    {
        const auto results = index.query (query);
        ASSERT_EQ (results.size(), 1u) << query;
        EXPECT_EQ (results[0].presetKey, 1);
    }
    // At 0.4, the far document's one-word score of 0.4757 clears the threshold, so both documents
    // come back.
    index.thresholdBase = 0.4f;
    EXPECT_EQ (index.query ("abc").size(), 2u) << "a lower threshold lets it in";
}

TEST (PresetSearchIndex, ManyPostingsMoveToTheHeap)
{
    std::string name;
    // Twenty distinct words, w0 to w19, give twenty postings, which is more than the inline
    // storage holds. The loop below checks that they stay sorted by token id.
    for (int i = 0; i < 20; ++i)
        name += "w" + std::to_string (i) + " ";
    auto index = makeIndex ({ { 7, name.c_str(), "", "" } });
    const auto& postings = index.getDocuments()[0].postings;
    EXPECT_EQ (postings.size(), 20u);
    EXPECT_FALSE (postings.isInline());
    for (std::size_t i = 1; i < postings.size(); ++i)
        EXPECT_LT (postings[i - 1].tokenId, postings[i].tokenId);
}

TEST (PresetSearchIndex, AFieldLongerThanTheArenaAddsNothingAndHarmsNothing)
{
    // A 100 KiB name is longer than the arena, so the name contributes no postings. Korvane and
    // Fuzz still give the two postings, and the second document must index and answer queries as
    // usual.
    const std::string huge (100 * 1024, 'x');
    auto index = makeIndex ({ { 1, huge.c_str(), "Korvane", "Fuzz" }, { 2, "Small", "", "" } });
    EXPECT_EQ (index.getDocuments()[0].postings.size(), 2u) << "vendor and category still count";
    EXPECT_EQ (index.query ("fuzz").size(), 1u);
    EXPECT_EQ (index.query ("small")[0].presetKey, 2);
}

TEST (PresetSearchIndex, QueriesAllocateNothing)
{
    PresetSearchIndex index;
    index.reset (1000);
    for (int i = 0; i < 1000; ++i)
        index.addDocument (i, "Preset number " + std::to_string (i) + " crunchy lead", "User",
                           "Category " + std::to_string (i % 17));
    // Must run after the last addDocument and before counting starts, so that the queries below,
    // including a misspelled one and an empty one, find their scratch space already sized.
    index.sizeArenaForQueries();

    std::size_t found = 0;
    {
        allocation_counter::ScopedCount count;
        for (const char* query : { "crunchy lead 42", "preset", "categry 3", "zzz", "" })
            found += index.query (query).size();
        EXPECT_EQ (count.count(), 0u);
    }
    // preset matches every one of the 1000 documents, so a total above 1000 proves the counted
    // queries really ran.
    EXPECT_GT (found, 1000u);
}
