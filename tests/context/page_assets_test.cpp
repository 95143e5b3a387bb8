/*
 * Tests PageAssets over the fixture page table and over tables built by hand: exact-key lookup,
 * the compressed listing, the script hashes, and how damaged or highly compressed Brotli streams
 * are answered. fixture_text reads the same files from the source tree to compare against.
 * compress makes Brotli streams for the tables built inside a test, and bytes_of hands them over
 * as unsigned bytes.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "context/page_assets.h"

namespace rs::context {
PageTable test_fixture_page_table();
}

namespace fs = std::filesystem;
using rs::context::PageAssets;
using rs::context::PageTable;
using rs::context::StoredFile;

namespace {

// Reads the fixture file whole in binary, so its line endings stay as stored; a file that cannot
// be opened gives an empty string.
std::string fixture_text(const std::string& name) {
    std::ifstream in(fs::path(REELSMITH_SOURCE_DIR) / "tests/context/fixture" / name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(const std::string& text) {
    // The buffer holds the encoder's worst case plus slack; on return size holds the bytes
    // actually written, which the resize keeps.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 64;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// Views the string's bytes without copying, so the string must outlive the span.
std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(PageAssets, GetAnswersExactlyTheStoredFiles) {
    PageAssets assets(rs::context::test_fixture_page_table());
    for (const char* name : {"index.html", "style.css", "main.js", "updates.js", "feedback.js"}) {
        SCOPED_TRACE(name);
        auto text = assets.get(std::string("/") + name);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, fixture_text(name));
    }
}

TEST(PageAssets, KeysMatchOnlyExactly) {
    PageAssets assets(rs::context::test_fixture_page_table());
    // Wrong case, a missing or doubled slash, a trailing space, a shortened name, a bare slash,
    // the empty key and paths near but unequal to stored keys must all miss.
    for (const char* key : {"/Main.js", "main.js", "/main.js ", "//main.js", "/main", "/", "",
                            "/icons/32x32.png", "/favicon.ico", "/index.htm", "/src/main.js"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(assets.get(key).has_value());
    }
}

TEST(PageAssets, ListGivesEveryEntryCompressed) {
    PageAssets assets(rs::context::test_fixture_page_table());
    auto entries = assets.list();
    std::vector<std::string> keys;
    for (const auto& [key, stored] : entries) {
        keys.emplace_back(key);
        auto text = rs::context::brotli_decompress(stored);
        ASSERT_TRUE(text.has_value()) << key;
        // substr(1) drops the leading slash to give the fixture file's name.
        EXPECT_EQ(*text, fixture_text(std::string(key.substr(1))));
        // The stored bytes must differ from the text, showing they are compressed and not kept as
        // plain text.
        EXPECT_NE(std::string(stored.begin(), stored.end()), *text) << "stored uncompressed";
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"/feedback.js", "/index.html", "/main.js",
                                              "/style.css", "/updates.js"}));
}

// The hashes are those of the texts with CR LF read as LF (a lone CR stays), in the order
// feedback.js, updates.js, main.js; every page gets the same three.
TEST(PageAssets, ScriptHashesAreOfTheTextsWithLineFeedsOnly) {
    PageAssets assets(rs::context::test_fixture_page_table());
    const std::vector<std::string_view> expected = {
        "'sha256-Z+gHItfEWarqR1VZi+pyiBY+1T1I/KXqeGLZh5+ltH4='",
        "'sha256-GG+abKf4WvEIp7PbYUAR9i4kMTRnJvhttvb5pH6vRd4='",
        "'sha256-tQUI/iso/NsRDk47JPJSBF4N49sxV2SHW8XVzX6oQtI='",
    };
    for (const char* page : {"/index.html", "/style.css", "/no-such-page.html"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(assets.script_hashes(page), expected);
    }
    for (auto hash : expected) {
        // 44 base64 characters for a 32-byte digest, plus nine for the opening quote, sha256- and
        // the closing quote.
        EXPECT_EQ(hash.size(), 44u + 9u);
    }
    // The hash of the stored bytes as they are would differ.
    EXPECT_NE(expected[1], "'sha256-JdYzR4sH/8pAyGQX2N6JlQqmupZIvDRpfUVS5eBBJ4w='");
}

TEST(PageAssets, DamagedStreamAnswersNothing) {
    std::string good = compress("<!doctype html><title>ok</title>");
    // Half of a good stream, bytes that are not Brotli, and a complete stream with extra bytes
    // after it.
    std::string truncated = good.substr(0, good.size() / 2);
    std::string garbage = "\xff\xfe\xfd\xfc not brotli at all";
    std::string trailing = good + "extra";
    StoredFile slots[rs::context::PAGE_SLOTS] = {};
    const std::pair<const char*, const std::string*> files[] = {
        {"/index.html", &good},
        {"/main.js", &truncated},
        {"/style.css", &garbage},
        {"/updates.js", &trailing},
    };
    std::uint32_t seed = 0;
    std::vector<std::string_view> keys;
    for (const auto& [key, bytes] : files) {
        keys.emplace_back(key);
    }
    // Tries seeds from 0 upward until is_perfect_seed accepts one for these four keys; the slots
    // below are then placed with that seed.
    while (!rs::context::is_perfect_seed(keys, seed)) {
        ++seed;
    }
    for (const auto& [key, bytes] : files) {
        slots[rs::context::page_slot(key, seed)] = {key, bytes_of(*bytes)};
    }
    PageAssets assets(PageTable{slots, seed, {}, {}});
    EXPECT_EQ(assets.get("/index.html"), "<!doctype html><title>ok</title>");
    // Only the intact stream answers: the cut-off stream, the non-Brotli bytes and the stream with
    // trailing bytes all give nothing.
    EXPECT_FALSE(assets.get("/main.js").has_value());
    EXPECT_FALSE(assets.get("/style.css").has_value());
    EXPECT_FALSE(assets.get("/updates.js").has_value());
    // With main.js and updates.js unreadable and feedback.js absent, the page gets no hashes at
    // all.
    EXPECT_TRUE(assets.script_hashes("/index.html").empty());
}

TEST(PageAssets, DecompressesTextsManyTimesTheirStoredSize) {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "line " + std::to_string(i % 7) + " of the page\n";
    }
    std::string stored = compress(text);
    // Each line takes one of seven forms, so the stream is over fifty times smaller than the text;
    // the output must not be capped near the stored size.
    ASSERT_LT(stored.size() * 50, text.size());
    EXPECT_EQ(rs::context::brotli_decompress(bytes_of(stored)), text);
    // An empty text round-trips to an empty string, which is not the same as the empty optional a
    // failure gives.
    EXPECT_EQ(rs::context::brotli_decompress(bytes_of(compress(""))), "");
}

} // namespace
