#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace rs::context {

// One stored page file: its key ("/main.js") and its bytes as one Brotli stream.
struct StoredFile {
    std::string_view key;
    std::span<const unsigned char> bytes;
};

// The script hashes that belong to one page only.
struct PageHashes {
    std::string_view page;
    std::span<const std::string_view> hashes;
};

// Slots of the build-time lookup table; more than the five keys, so a seed that spreads them
// over distinct slots is quickly found.
inline constexpr std::uint32_t PAGE_SLOTS = 16;

// The stored tables as the build step writes them: the files by slot (an unused slot has an
// empty key), the seed that makes the slot function perfect for these keys, the hashes for
// every page and the per-page hashes.
struct PageTable {
    std::span<const StoredFile> slots;
    std::uint32_t seed = 0;
    std::span<const std::string_view> every_page_hashes;
    std::span<const PageHashes> per_page_hashes;
};

// FNV-1a over the key, started from the seed.
constexpr std::uint32_t page_slot(std::string_view key, std::uint32_t seed) {
    std::uint32_t hash = 2166136261u ^ (seed * 16777619u);
    for (char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash % PAGE_SLOTS;
}

// Whether the seed sends every key to a slot of its own.
inline bool is_perfect_seed(const std::vector<std::string_view>& keys, std::uint32_t seed) {
    std::vector<bool> used(PAGE_SLOTS, false);
    for (auto key : keys) {
        auto slot = page_slot(key, seed);
        if (used[slot]) {
            return false;
        }
        used[slot] = true;
    }
    return true;
}

} // namespace rs::context
