#include "discovery/exif_orientation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "discovery/picture_header.h"

namespace rs::discovery {

namespace {

constexpr std::uint16_t ORIENTATION_TAG = 0x0112;

// The entries whose value the decoder takes for the offset of another directory.
bool points_to_directory(std::uint16_t tag) {
    constexpr std::uint16_t EXIF = 0x8769;
    constexpr std::uint16_t GPS = 0x8825;
    constexpr std::uint16_t INTEROPERABILITY = 0xA005;
    return tag == EXIF || tag == GPS || tag == INTEROPERABILITY;
}

// Directories below this depth (the first directory being 0) are not read.
constexpr int DEEPEST = 2;

enum Type : std::uint16_t {
    BYTE = 1,
    ASCII = 2,
    SHORT = 3,
    LONG = 4,
    RATIONAL = 5,
    SBYTE = 6,
    UNDEFINED = 7,
    SSHORT = 8,
    SLONG = 9,
    SRATIONAL = 10,
    DOUBLE = 12,
};

// The bytes one value of each type takes; the types from 1 to 13 are the ones the decoder knows.
constexpr std::array<std::uint32_t, 14> TYPE_SIZES{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

bool known_type(std::uint16_t type) {
    return type >= 1 && type < TYPE_SIZES.size();
}

// An orientation from the text the decoder keeps for an entry: a C integer of any base, all of
// the text or nothing, held in an int.
Orientation from_text(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0') {
        return UPRIGHT;
    }
    const auto held = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return held >= 1 && held <= 8 ? static_cast<Orientation>(held) : UPRIGHT;
}

Orientation from_number(std::int64_t value) {
    return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : UPRIGHT;
}

// One walk over a block, entry by entry in the decoder's order.
class Walk {
public:
    Walk(std::span<const unsigned char> block, bool little)
        : m_block(block)
        , m_little(little) {}

    // What the walk found: the last orientation entry taken, if any.
    std::optional<Orientation> orientation;
    // The walk met more entries than a block may make it visit.
    bool too_large = false;

    // Reads the directory at `at` and those it points to. False where the decoder stops reading
    // the block: what it took before stays.
    bool directory(std::size_t at, int depth) {
        std::size_t position = at;
        std::uint32_t entries = 0;
        if (position + 2 <= m_block.size()) {
            entries = number(position, 2);
            position += 2;
        } else {
            position = m_block.size();
        }
        if (m_block.size() - position < std::size_t{entries} * 12) {
            return false;
        }
        if (depth <= DEEPEST) {
            for (std::uint32_t i = 0; i < entries; ++i) {
                if (++m_visited > EXIF_ENTRY_LIMIT) {
                    too_large = true;
                    return false;
                }
                if (!entry(position + std::size_t{12} * i, depth)) {
                    return false;
                }
            }
            position += std::size_t{12} * entries;
        }
        // A directory's result is the offset of the next one, and one that does not fit an int
        // counts as a failure.
        return number(position, 4) <= INT_MAX;
    }

    // Where the decoder goes for an offset: an int, so a larger one is 0; at most the block's end.
    std::size_t place(std::uint32_t offset) const {
        if (offset > INT_MAX) {
            return 0;
        }
        return std::min<std::size_t>(offset, m_block.size());
    }

    // The value of `bytes` bytes at `at` in the block's byte order; 0 past the block's end, as
    // the decoder reads it.
    std::uint32_t number(std::size_t at, std::size_t bytes) const {
        if (at > m_block.size() || m_block.size() - at < bytes) {
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::size_t from = m_little ? at + bytes - 1 - i : at + i;
            value = (value << 8) | m_block[from];
        }
        return value;
    }

private:
    bool entry(std::size_t at, int depth) {
        const auto tag = static_cast<std::uint16_t>(number(at, 2));
        const auto type = static_cast<std::uint16_t>(number(at + 2, 2));
        const std::uint32_t count = number(at + 4, 4);
        std::size_t value_at = at + 8;
        // Values that do not fit the entry's four bytes stand at the offset those bytes hold;
        // the decoder counts up to four ASCII characters as fitting, and a directory's offset
        // is always one.
        if (known_type(type) && (points_to_directory(tag) || count > 4 ||
                                 !(TYPE_SIZES[type] * count <= 4 || type == ASCII))) {
            value_at = place(number(at + 8, 4));
        }
        if (value_at == 0) {
            return true;
        }
        if (points_to_directory(tag)) {
            return directory(value_at, depth + 1);
        }
        return value(tag, type, count, value_at);
    }

    // Every other entry's values are made text; an entry whose values do not fit the block, or
    // are too many, stops the reading.
    bool value(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::size_t at) {
        const auto values = static_cast<std::int32_t>(count);
        const std::size_t left = m_block.size() - at;
        std::optional<Orientation> taken;
        switch (type) {
        case BYTE:
        case SBYTE:
        case UNDEFINED:
            if (values < 0 || values == INT_MAX || left < count) {
                return false;
            }
            if (values == 1) {
                taken = from_number(type == SBYTE ? static_cast<std::int8_t>(m_block[at])
                                                  : m_block[at]);
            } else {
                taken = UPRIGHT;
            }
            break;
        case ASCII: {
            if (values < 0 || values == INT_MAX || left < count) {
                return false;
            }
            const auto* start = reinterpret_cast<const char*>(m_block.data() + at);
            taken = from_text(std::string(start, std::find(start, start + count, '\0')));
            break;
        }
        case SHORT:
        case SSHORT:
        case LONG:
        case SLONG:
        case RATIONAL:
        case SRATIONAL:
        case DOUBLE: {
            const std::uint32_t size = TYPE_SIZES[type];
            if (values <= 0 || static_cast<std::uint32_t>(values) >= INT_MAX / size ||
                left < std::size_t{count} * size) {
                return false;
            }
            if (values != 1 || type == RATIONAL || type == SRATIONAL) {
                taken = UPRIGHT;
            } else if (type == SHORT) {
                taken = from_number(number(at, 2));
            } else if (type == SSHORT) {
                taken = from_number(static_cast<std::int16_t>(number(at, 2)));
            } else if (type == LONG || type == SLONG) {
                taken = from_number(static_cast<std::int32_t>(number(at, 4)));
            } else {
                std::uint64_t bits = std::uint64_t{number(at, 4)} << 32 | number(at + 4, 4);
                if (m_little) {
                    bits = std::uint64_t{number(at + 4, 4)} << 32 | number(at, 4);
                }
                char text[64];
                std::snprintf(text, sizeof text, "%.15g", std::bit_cast<double>(bits));
                taken = from_text(text);
            }
            break;
        }
        default:
            // Unknown types, FLOAT and IFD make no text.
            return true;
        }
        if (tag == ORIENTATION_TAG) {
            orientation = taken;
        }
        return true;
    }

    std::span<const unsigned char> m_block;
    bool m_little;
    std::size_t m_visited = 0;
};

} // namespace

Result<std::optional<Orientation>> exif_orientation(std::span<const unsigned char> block) {
    if (block.size() < 8) {
        return std::optional<Orientation>();
    }
    const bool little = block[0] == 'I' && block[1] == 'I';
    if (!little && !(block[0] == 'M' && block[1] == 'M')) {
        return std::optional<Orientation>();
    }
    Walk walk(block, little);
    if (walk.number(2, 2) != 42) {
        return std::optional<Orientation>();
    }
    walk.directory(walk.place(walk.number(4, 4)), 0);
    if (walk.too_large) {
        return fail(HEADER_TOO_LARGE);
    }
    return walk.orientation;
}

} // namespace rs::discovery
