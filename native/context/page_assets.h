#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/page_table.h"

namespace rs::context {

// The page's stored files, served to the web view by the shell. Holds only references to data
// compiled into the executable; every get decompresses afresh.
class PageAssets {
public:
    explicit PageAssets(PageTable table)
        : m_table(table) {}

    // Called by the shell when it starts; there is nothing to prepare.
    void setup() const {}

    // The file's decompressed bytes. The key matches only exactly ("/main.js"); a missing key
    // and a stream that does not decompress both give nothing.
    std::optional<std::string> get(std::string_view key) const;

    // Every stored entry with its compressed bytes.
    std::vector<std::pair<std::string_view, std::span<const unsigned char>>> list() const;

    // The hashes every page gets (feedback.js, updates.js, main.js), then the page's own.
    std::vector<std::string_view> script_hashes(std::string_view page_key) const;

private:
    PageTable m_table;
};

// Decompresses one Brotli stream whole; nothing when the stream is damaged or incomplete.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream);

// The tables of the application's own page files, written by the build step.
PageTable stored_page_table();

// The window icon pictures (PNG, 16 to 256 pixels square), written by the build step.
std::span<const std::span<const unsigned char>> stored_icon_pictures();

} // namespace rs::context
