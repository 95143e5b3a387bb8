/*
 * Builds a file whose moov index is exactly LARGEST_TAGGED_INDEX bytes, tags it with
 * tag_spherical_file, and reads bytes back to check the result. Most of the index is a free box
 * whose zero content comes from resize_file rather than written bytes, so the file is sparse. The
 * test checks both the grown header and tracks at the front and the zero tail at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "spherical/spherical_boxes.h"
#include "spherical/spherical_tag.h"
#include "spherical/support/mp4_fixture.h"

namespace rs::spherical {
namespace {

using test::box;
using test::Bytes;
using test::media_prefix;
using test::video_track;
using test::zeros;

// Reads up to `size` bytes at `at` with pread; gives an empty buffer when the file cannot be
// opened, and a shorter one when the file ends first or the read fails.
Bytes read_range(const std::filesystem::path& path, std::uint64_t at, std::size_t size) {
    Bytes bytes(size);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ssize_t got = ::pread(fd, bytes.data(), size, static_cast<off_t>(at));
    ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

// The 4 big-endian bytes of `value`, as a 32-bit box size is stored.
Bytes u32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// An index of exactly the largest size that is tagged: its tracks, then a free box whose zero
// content is left as a hole of a sparse file.
TEST(LargeIndex, IndexOfExactlyTheLimitIsTagged) {
    test::TempFolder dir;
    const auto file = dir.path() / "large.mp4";
    const Bytes prefix = media_prefix();
    const Bytes tracks = box("mvhd", zeros(100)) + video_track();
    // The moov header (8 bytes) plus the tracks plus the free box add up to exactly
    // LARGEST_TAGGED_INDEX.
    const std::uint64_t free_size = LARGEST_TAGGED_INDEX - 8 - tracks.size();
    // Only the free box's 8-byte header is written here; its content is left to the resize below.
    const Bytes head = u32(static_cast<std::uint32_t>(LARGEST_TAGGED_INDEX)) +
                       test::text_bytes("moov") + tracks +
                       u32(static_cast<std::uint32_t>(free_size)) + test::text_bytes("free");
    test::write_file(file, prefix + head);
    // Extends the file with zeros up to the end of the moov box, so the free box's content never
    // has to be written.
    std::filesystem::resize_file(file, prefix.size() + LARGEST_TAGGED_INDEX);

    Status status = tag_spherical_file(file);
    ASSERT_TRUE(status.has_value()) << status.error();

    // The index grows by 530 bytes: sv3d (90) inside the sample entry plus the spherical uuid box
    // (440) in the track.
    EXPECT_EQ(std::filesystem::file_size(file), prefix.size() + LARGEST_TAGGED_INDEX + 530);
    const Bytes tagged_tracks =
        box("mvhd", zeros(100)) + video_track(build_sv3d_box(), build_spherical_uuid_box());
    const Bytes expected = prefix + u32(static_cast<std::uint32_t>(LARGEST_TAGGED_INDEX + 530)) +
                           test::text_bytes("moov") + tagged_tracks +
                           u32(static_cast<std::uint32_t>(free_size)) + test::text_bytes("free");
    EXPECT_EQ(read_range(file, 0, expected.size()), expected);
    // Starts 16 bytes before the new end and asks for 32; pread stops at the end of the file, so
    // exactly 16 zero bytes must come back, which shows the free tail stayed zero and nothing was
    // written past it.
    EXPECT_EQ(read_range(file, prefix.size() + LARGEST_TAGGED_INDEX + 530 - 16, 32), zeros(16));
}

} // namespace
} // namespace rs::spherical
