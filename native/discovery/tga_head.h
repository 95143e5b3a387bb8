#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rs::discovery {

// The fixed head a TGA file starts with, little-endian, which both its header's reader and the
// whole-picture check read.
struct TgaHead {
    unsigned id_length = 0;
    // 1 when a colour map follows the head.
    unsigned map_type = 0;
    unsigned type = 0;
    unsigned map_length = 0;
    unsigned map_entry_bits = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;

    // Pixels stored as indices into the colour map.
    bool colour_mapped() const { return type == 1 || type == 9; }
    bool run_length() const { return type == 9 || type == 10 || type == 11; }
    // Colour-mapped, true-colour or grey pixels, raw or run-length coded.
    bool known_type() const { return run_length() || type == 1 || type == 2 || type == 3; }
};

inline constexpr std::size_t TGA_HEAD_LENGTH = 18;

// Nothing when `bytes` is shorter than a head.
inline std::optional<TgaHead> read_tga_head(std::span<const unsigned char> bytes) {
    if (bytes.size() < TGA_HEAD_LENGTH) {
        return std::nullopt;
    }
    TgaHead head;
    head.id_length = bytes[0];
    head.map_type = bytes[1];
    head.type = bytes[2];
    head.map_length = bytes[5] | bytes[6] << 8;
    head.map_entry_bits = bytes[7];
    head.width = bytes[12] | bytes[13] << 8;
    head.height = bytes[14] | bytes[15] << 8;
    head.depth = bytes[16];
    return head;
}

} // namespace rs::discovery
