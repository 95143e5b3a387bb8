/*
 * Runs tag_spherical_file on real files in a temporary folder and compares the resulting bytes
 * with fixture-built expectations. A tagged file's last index gains the sv3d box inside the
 * video's sample entry and the uuid box at the end of its track, and every enclosing size is
 * updated. A refused file must report the exact message and stay byte-for-byte unchanged. A system
 * failure must carry the platform's error text and number.
 */
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "spherical/spherical_boxes.h"
#include "spherical/spherical_tag.h"
#include "spherical/support/mp4_fixture.h"

namespace rs::spherical {
namespace {

using test::audio_track;
using test::box;
using test::box64;
using test::Bytes;
using test::concat;
using test::media_prefix;
using test::open_box;
using test::read_file;
using test::TempFolder;
using test::video_track;
using test::write_file;
using test::zeros;

const std::string STRUCTURE =
    "The video file's structure isn't what was expected, so it wasn't tagged as 360°.";
const std::string NO_INDEX = "The video has no index (moov), so it can't be tagged as 360°.";
const std::string NOT_LAST =
    "The video's index isn't at the end of the file, so it wasn't tagged as 360°.";
const std::string TOO_LARGE = "The video's index is unusually large, so it wasn't tagged as 360°.";

const Bytes MVHD = box("mvhd", zeros(100));

// The index as an encoder leaves it: a movie header, then an audio and a video track, neither of
// them tagged.
Bytes fresh_index() {
    return box("moov", MVHD + audio_track() + video_track());
}
// The expected result of tagging fresh_index: sv3d follows hvcC inside the hvc1 entry, and the
// uuid box is appended to the video trak.
Bytes tagged_index() {
    return box("moov",
               MVHD + audio_track() + video_track(build_sv3d_box(), build_spherical_uuid_box()));
}

// Folds success and failure into one string, so each test compares a single value and sees the
// refusal text directly.
std::string outcome(const std::filesystem::path& path) {
    Status status = tag_spherical_file(path);
    return status ? "tagged" : status.error();
}

TEST(TagSphericalFile, FreshFileIsTaggedInPlace) {
    TempFolder dir;
    const auto file = dir.path() / "v.mp4.partial";
    const Bytes prefix = media_prefix(10000);
    write_file(file, prefix + fresh_index());

    ASSERT_EQ(outcome(file), "tagged");
    const Bytes after = read_file(file);
    // The growth is the 90-byte sv3d plus the 440-byte uuid box, 530 in all, and the index keeps
    // its offset after the prefix.
    EXPECT_EQ(after.size(), prefix.size() + fresh_index().size() + 530);
    EXPECT_EQ(after, prefix + tagged_index());

    // Tagging an already tagged file succeeds and leaves every byte as it was, so the boxes are
    // not added twice.
    ASSERT_EQ(outcome(file), "tagged");
    EXPECT_EQ(read_file(file), after);
}

TEST(TagSphericalFile, LaterIndexIsTheOneTagged) {
    TempFolder dir;
    const auto file = dir.path() / "two.mp4";
    const Bytes first = box("moov", MVHD + video_track());
    // The first moov is followed by more media, so only the index that ends the file is changed.
    write_file(file, media_prefix() + first + box("mdat", zeros(64)) + fresh_index());
    ASSERT_EQ(outcome(file), "tagged");
    EXPECT_EQ(read_file(file), media_prefix() + first + box("mdat", zeros(64)) + tagged_index());
}

TEST(TagSphericalFile, SixtyFourBitBoxesAtTheTopLevel) {
    TempFolder dir;
    const auto file = dir.path() / "large.mp4";
    const Bytes head = box("ftyp", zeros(8)) + box64("mdat", Bytes(300, 0x5a));
    // The grown index keeps its 16-byte header form, and the 64-bit mdat before it passes through
    // untouched.
    write_file(file, head + box64("moov", MVHD + video_track()));
    ASSERT_EQ(outcome(file), "tagged");
    EXPECT_EQ(read_file(file),
              head +
                  box64("moov", MVHD + video_track(build_sv3d_box(), build_spherical_uuid_box())));
}

TEST(TagSphericalFile, RefusedFilesAreLeftUntouched) {
    const Bytes prefix = media_prefix();
    // A size-1 box whose 10 remaining bytes can't hold the 16-byte extended header.
    Bytes size_one_cut = prefix + fresh_index() + Bytes{0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0};
    Bytes below_eight = prefix + Bytes{0, 0, 0, 7, 'f', 'r', 'e', 'e'} + fresh_index();
    Bytes past_end = prefix + fresh_index();
    // Raises the low byte of the moov's 32-bit size, so the index claims one byte more than the
    // file has.
    past_end[prefix.size() + 3] += 1;
    Bytes wide_below_eight = prefix + box64("free") + fresh_index();
    // Offset 15 is the low byte of the 64-bit size of the 16-byte free box; setting it makes that
    // size 7.
    wide_below_eight[prefix.size() + 15] = 7;

    // Where a size-0 box or trailing bytes sit decides the outcome: after the index they make it
    // not last, and before it they swallow it. An index with size 0 is refused for its structure,
    // while a broken box inside the index only leaves no video track to find.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"empty file", {}, NO_INDEX},
        {"shorter than a header", Bytes{0, 0, 0, 8, 'm', 'o', 'o'}, NO_INDEX},
        {"no index", prefix, NO_INDEX},
        {"index at the front", fresh_index() + prefix, NOT_LAST},
        {"size-0 box after the index runs to the end",
         prefix + fresh_index() + open_box("mdat", zeros(40)), NOT_LAST},
        {"size-0 box hides a later index", open_box("mdat", zeros(40) + fresh_index()), NO_INDEX},
        {"trailing bytes shorter than a header", prefix + fresh_index() + zeros(7), NOT_LAST},
        {"64-bit size with a cut header", size_one_cut, STRUCTURE},
        {"size below 8", below_eight, STRUCTURE},
        {"64-bit size below 8", wide_below_eight, STRUCTURE},
        {"index running past the end", past_end, STRUCTURE},
        {"no video track", prefix + box("moov", MVHD + audio_track()),
         "No video track was found to tag as 360°."},
        {"index whose only child is broken",
         prefix + box("moov", Bytes{0, 0, 0, 3, 'x', 'x', 'x', 'x'}),
         "No video track was found to tag as 360°."},
        {"no sample description", prefix + box("moov", MVHD + test::track("vide", {})),
         "Couldn't find the video's sample description."},
        {"index with an open size", prefix + open_box("moov", MVHD + video_track()), STRUCTURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const auto file = dir.path() / "bad.mp4";
        write_file(file, c.bytes);
        EXPECT_EQ(outcome(file), c.message);
        // A refusal must leave the file exactly as it was written.
        EXPECT_EQ(read_file(file), c.bytes);
    }
}

TEST(TagSphericalFile, OneByteOverTheIndexLimitIsRefused) {
    // A sparse file: only the headers are real, and only the headers are read.
    TempFolder dir;
    const auto file = dir.path() / "huge.mp4";
    const Bytes prefix = media_prefix();
    // A stored size of 0x20000001 is 512 MiB + 1. After the resize this moov ends exactly at the
    // end of the file, so its size alone causes the refusal.
    Bytes header = {0x20, 0x00, 0x00, 0x01, 'm', 'o', 'o', 'v'};
    write_file(file, prefix + header);
    std::filesystem::resize_file(file, prefix.size() + 0x20000001ULL);
    EXPECT_EQ(outcome(file), TOO_LARGE);
    // Neither the length nor the leading headers change when the index is refused.
    EXPECT_EQ(std::filesystem::file_size(file), prefix.size() + 0x20000001ULL);
    Bytes start(prefix.size() + 8);
    int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pread(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
    ::close(fd);
    EXPECT_EQ(start, prefix + header);
}

TEST(TagSphericalFile, SystemErrorsCarryTheSystemText) {
    TempFolder dir;
    // The text is the system's message for the error number: 2 for a missing file, 21 when the
    // path is a directory.
    EXPECT_EQ(outcome(dir.path() / "missing.mp4"),
              "Couldn't tag the video as 360°: No such file or directory (os error 2)");
    EXPECT_EQ(outcome(dir.path()), "Couldn't tag the video as 360°: Is a directory (os error 21)");
}

TEST(TagError, Text) {
    // tag_error builds the same message from a bare error number, here 28.
    EXPECT_EQ(tag_error(28),
              "Couldn't tag the video as 360°: No space left on device (os error 28)");
}

} // namespace
} // namespace rs::spherical
