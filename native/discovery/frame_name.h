#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rs::discovery {

// The longest digit run a frame name may have; every frame number then fits in 64 bits.
inline constexpr std::size_t MAX_FRAME_DIGITS = 18;

// The widest frame number a shot may ask for, as wide as the longest digit run of a frame name:
// wider numbers cannot be formatted sensibly.
inline constexpr std::uint64_t MAX_FRAME_PAD = MAX_FRAME_DIGITS;

// The parts of a frame file name such as shot_0001.png.
struct FrameName {
    std::string prefix;
    std::string digits;
    std::string ext;

    bool operator==(const FrameName&) const = default;
};

// What the frames of one sequence share. Texts compare byte for byte, so shot_1.png and
// shot_1.PNG, or shot_9.png and shot_10.png, belong to different groups.
struct FrameGroupKey {
    std::string prefix;
    std::uint32_t digit_count = 0;
    std::string ext;

    bool operator==(const FrameGroupKey&) const = default;
};

// The same parts as views into the name, for reading many names without copying them.
struct FrameNameView {
    std::string_view prefix;
    std::string_view digits;
    std::string_view ext;
};

// The frame-name parts of a file name, or nothing when it is no frame name.
std::optional<FrameNameView> split_frame_name(std::string_view name);
std::optional<FrameName> parse_frame_name(std::string_view name);

// The file name of frame `number`: `prefix`, the number zero-filled to at least `digit_count`
// digits, ".", `ext`.
std::string frame_file_name(std::string_view prefix, std::uint64_t number,
                            std::uint64_t digit_count, std::string_view ext);

// The frame number whose file name `frame_file_name` writes as exactly `name` with these
// `prefix`, `digit_count` and `ext`; nothing for any other name.
std::optional<std::uint64_t> frame_number_of(std::string_view name, std::string_view prefix,
                                             std::uint64_t digit_count, std::string_view ext);

// The group key of a path's last component, or nothing when it is no frame name.
std::optional<FrameGroupKey> frame_name_key(const std::filesystem::path& path);

} // namespace rs::discovery
