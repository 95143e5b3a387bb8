/*
 * Serves the page files compiled into the executable. A lookup hashes the key with the table's
 * seed to one of its fixed slots, compares that slot's key exactly, and decompresses the slot's
 * Brotli stream into a fresh string on every call. Listing walks all slots and skips the empty
 * ones. Script hashes join the shared list with the hashes of the named page.
 */
#include "context/page_assets.h"

#include <algorithm>

#include <brotli/decode.h>

namespace rs::context {

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (decoder == nullptr) {
        return std::nullopt;
    }
    // The output starts at the stored size and doubles as the text unfolds.
    std::string out(std::max<std::size_t>(stream.size(), 64), '\0');
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    std::size_t written = 0;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Growth only happens when the buffer is full: a 100-byte stream starts with 100 bytes, then
    // grows to 200 and 400 while the decoder keeps asking for more output.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        if (written == out.size()) {
            out.resize(out.size() * 2);
        }
        std::size_t available_out = out.size() - written;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        // The decoder lowered available_out by what it wrote, so its distance from the buffer's
        // end is the running total.
        written = out.size() - available_out;
    }
    BrotliDecoderDestroyInstance(decoder);
    // A stream that ends early asks for more input; that is as damaged as an error.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
        return std::nullopt;
    }
    out.resize(written);
    return out;
}

std::optional<std::string> PageAssets::get(std::string_view key) const {
    // page_slot only answers 0 to PAGE_SLOTS-1, so a table of any other size cannot be indexed
    // safely and gives nothing.
    if (m_table.slots.size() != PAGE_SLOTS) {
        return std::nullopt;
    }
    const StoredFile& file = m_table.slots[page_slot(key, m_table.seed)];
    // Unknown keys can hash to an occupied slot; the exact compare rejects them, and an empty key
    // marks an unused slot.
    if (file.key.empty() || file.key != key) {
        return std::nullopt;
    }
    return brotli_decompress(file.bytes);
}

std::vector<std::pair<std::string_view, std::span<const unsigned char>>> PageAssets::list() const {
    std::vector<std::pair<std::string_view, std::span<const unsigned char>>> entries;
    for (const auto& file : m_table.slots) {
        if (!file.key.empty()) {
            entries.emplace_back(file.key, file.bytes);
        }
    }
    return entries;
}

std::vector<std::string_view> PageAssets::script_hashes(std::string_view page_key) const {
    std::vector<std::string_view> hashes(m_table.every_page_hashes.begin(),
                                         m_table.every_page_hashes.end());
    for (const auto& page : m_table.per_page_hashes) {
        if (page.page == page_key) {
            hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
        }
    }
    return hashes;
}

} // namespace rs::context
