// Frames and pictures that are damaged, or are no pictures at all, must end the render with an
// error that names them: the encoder skips a frame it cannot decode and the shot's padding hides
// the gap, so without a check the video would show another frame in its place and be called done.
// The real encoder through the command driver, on files the test makes and then damages.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/file_bytes.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::test {
namespace {

// What is done to the frames of a six-frame sequence "f_0001.{ext}" to "f_0006.{ext}".
enum class Damage {
    CutTo100Bytes,    // the file ends early, as after a failed copy
    CutInHalf,        // half of the picture's data is there
    ListScript,       // the file holds a concat list that names other frames
    EndMarkerMissing, // a JPEG whose last two bytes (the end marker) are gone
    // PNG: the picture data's zlib stream, and the chunks around it.
    ZlibHeaderSpoilt,    // the stream's first two bytes are zero
    DeflateDataSpoilt,   // eight bytes in the middle of the stream are flipped
    ZlibChecksumSpoilt,  // the stream's own checksum, after its last row, is wrong
    ChunkLengthPastEnd,  // the picture data's chunk claims more bytes than the file has
    EndChunkCut,         // the file's last byte, part of the end chunk's checksum, is gone
    ChunkChecksumSpoilt, // the picture data's chunk checksum is wrong (nobody checks it)
    EndChunkMissing,     // the file ends right after the picture data
    // Other formats.
    JpegHuffmanTableSpoilt, // the first Huffman table's codes are all ones
    TiffStripPastEnd,       // the first strip's byte count runs past the end of the file
};

struct FrameCase {
    const char* name;
    const char* ext;
    std::vector<int> damaged;
    Damage damage;
    int removed; // a frame number deleted, so the shot is read through a gap list; or 0
    const char* final_event;
    const char* message; // for "render-error"
};

// CTest lists a case by its name.
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

std::string frame_name(int number, const std::string& ext) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%04d.", number);
    return name + ext;
}

void flip(std::string& bytes, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count; ++i) {
        bytes.at(i) = static_cast<char>(~bytes.at(i));
    }
}

// Edits the bytes of a PNG's first picture data chunk.
void spoil_png(const fs::path& frame, Damage how) {
    std::string png = read_bytes(frame);
    const std::size_t chunk = first_png_chunk(png, "IDAT");
    const std::size_t length = big_endian(png, chunk);
    const std::size_t data = chunk + 8;
    switch (how) {
    case Damage::ZlibHeaderSpoilt:
        png.replace(data, 2, std::string(2, '\0'));
        break;
    case Damage::DeflateDataSpoilt:
        flip(png, data + length / 2, 8);
        break;
    case Damage::ZlibChecksumSpoilt:
        flip(png, data + length - 4, 4);
        break;
    case Damage::ChunkLengthPastEnd:
        png.replace(chunk, 4, std::string("\x00\x01\x00\x00", 4));
        break;
    case Damage::ChunkChecksumSpoilt:
        flip(png, data + length, 4);
        break;
    case Damage::EndChunkMissing:
        png.resize(data + length + 4);
        break;
    default:
        break;
    }
    write_bytes(frame, png);
}

void spoil_jpeg_huffman_table(const fs::path& frame) {
    std::string jpeg = read_bytes(frame);
    const std::size_t table = jpeg.find("\xFF\xC4");
    ASSERT_NE(table, std::string::npos);
    jpeg.replace(table + 5, 16, std::string(16, '\xFF'));
    write_bytes(frame, jpeg);
}

// The encoder writes little-endian TIFF files with the strip byte counts in a table of LONGs or in
// the directory entry itself.
void spoil_tiff_strip_count(const fs::path& frame) {
    std::string tiff = read_bytes(frame);
    auto little = [&tiff](std::size_t at, std::size_t bytes) {
        std::uint32_t value = 0;
        for (std::size_t i = bytes; i-- > 0;) {
            value = value << 8 | static_cast<std::uint8_t>(tiff.at(at + i));
        }
        return value;
    };
    ASSERT_EQ(tiff.substr(0, 4), std::string("II*\0", 4));
    const std::size_t directory = little(4, 4);
    for (std::size_t entry = directory + 2; entry < directory + 2 + 12 * little(directory, 2);
         entry += 12) {
        if (little(entry, 2) != 279) {
            continue;
        }
        ASSERT_EQ(little(entry + 2, 2), 4U) << "strip byte counts as LONGs";
        const std::size_t first = little(entry + 4, 4) == 1 ? entry + 8 : little(entry + 8, 4);
        tiff.replace(first, 4, std::string("\x00\x00\x00\x10", 4));
        write_bytes(frame, tiff);
        return;
    }
    FAIL() << "no strip byte counts";
}

void damage(const fs::path& frame, Damage how) {
    const auto size = fs::file_size(frame);
    switch (how) {
    case Damage::CutTo100Bytes:
        fs::resize_file(frame, 100);
        return;
    case Damage::CutInHalf:
        fs::resize_file(frame, size / 2);
        return;
    case Damage::ListScript:
        std::ofstream(frame, std::ios::trunc)
            << "ffconcat version 1.0\nfile 'f_0001." << frame.extension().string().substr(1)
            << "'\nfile 'f_0001." << frame.extension().string().substr(1) << "'\n";
        return;
    case Damage::EndMarkerMissing:
        fs::resize_file(frame, size - 2);
        return;
    case Damage::EndChunkCut:
        fs::resize_file(frame, size - 1);
        return;
    case Damage::ZlibHeaderSpoilt:
    case Damage::DeflateDataSpoilt:
    case Damage::ZlibChecksumSpoilt:
    case Damage::ChunkLengthPastEnd:
    case Damage::ChunkChecksumSpoilt:
    case Damage::EndChunkMissing:
        spoil_png(frame, how);
        return;
    case Damage::JpegHuffmanTableSpoilt:
        spoil_jpeg_huffman_table(frame);
        return;
    case Damage::TiffStripPastEnd:
        spoil_tiff_strip_count(frame);
        return;
    }
}

class DamagedFrames : public ::testing::TestWithParam<FrameCase> {
protected:
    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_P(DamagedFrames, EndTheRenderNamingTheFrame) {
    const FrameCase& c = GetParam();
    const fs::path frames = m_folder / "frames";
    fs::create_directory(frames);
    // Noise, so that a JPEG has enough picture data for half of it to be missing.
    run_encoder({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25", "-frames:v", "6", "-start_number",
                 "1", (frames / ("f_%04d." + std::string(c.ext))).string()});
    for (int number : c.damaged) {
        damage(frames / frame_name(number, c.ext), c.damage);
    }
    if (c.removed != 0) {
        fs::remove(frames / frame_name(c.removed, c.ext));
    }
    const SequenceInfo shot = sequence_shot(frames, "f_", 4, c.ext, 1, 6, c.removed != 0 ? 1 : 0);

    const fs::path output = m_folder / "out.mp4";
    const RenderEvents events =
        render_to_end(m_driver, render_request({shot}, 25, 1, 160, 120, output));
    EXPECT_EQ(events.final_event, c.final_event) << events.final_payload.dump();
    if (std::string(c.final_event) == "render-error") {
        EXPECT_EQ(events.final_payload, c.message);
        EXPECT_FALSE(fs::exists(output));
    } else {
        EXPECT_EQ(probe(output).at("streams").at(0).at("nb_read_frames"), "6");
    }
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

const char* const FIRST = "Couldn't use the frame \"f_0001.png\": it is damaged or not a picture.";
const char* const SECOND = "Couldn't use the frame \"f_0002.png\": it is damaged or not a picture.";
const char* const THIRD = "Couldn't use the frame \"f_0003.png\": it is damaged or not a picture.";
const char* const FIFTH = "Couldn't use the frame \"f_0005.png\": it is damaged or not a picture.";
const char* const FOURTH = "Couldn't use the frame \"f_0004.png\": it is damaged or not a picture.";

INSTANTIATE_TEST_SUITE_P(
    Sequences, DamagedFrames,
    ::testing::Values(
        FrameCase{"middle_frame_cut", "png", {3}, Damage::CutTo100Bytes, 0, "render-error", THIRD},
        FrameCase{
            "last_two_frames_cut", "png", {5, 6}, Damage::CutTo100Bytes, 0, "render-error", FIFTH},
        FrameCase{
            "cut_frame_in_a_gap_list", "png", {3}, Damage::CutTo100Bytes, 5, "render-error", THIRD},
        FrameCase{
            "list_script_as_a_frame", "png", {4}, Damage::ListScript, 0, "render-error", FOURTH},
        FrameCase{
            "list_script_in_a_gap_list", "png", {4}, Damage::ListScript, 2, "render-error", FOURTH},
        FrameCase{"jpeg_cut_in_half",
                  "jpg",
                  {3},
                  Damage::CutInHalf,
                  0,
                  "render-error",
                  "Couldn't use the frame \"f_0003.jpg\": it is damaged or not a picture."},
        // Every line of the picture is there: the encoder shows it whole.
        FrameCase{"jpeg_without_its_end_marker",
                  "jpg",
                  {3},
                  Damage::EndMarkerMissing,
                  0,
                  "render-done",
                  ""},
        // Damaged picture data: the encoder drops the frame and the one before it stands in.
        FrameCase{"png_zlib_header_spoilt",
                  "png",
                  {2},
                  Damage::ZlibHeaderSpoilt,
                  0,
                  "render-error",
                  SECOND},
        FrameCase{"png_deflate_data_spoilt",
                  "png",
                  {2},
                  Damage::DeflateDataSpoilt,
                  0,
                  "render-error",
                  SECOND},
        FrameCase{"png_zlib_checksum_spoilt",
                  "png",
                  {2},
                  Damage::ZlibChecksumSpoilt,
                  0,
                  "render-error",
                  SECOND},
        FrameCase{"png_chunk_length_past_the_end",
                  "png",
                  {2},
                  Damage::ChunkLengthPastEnd,
                  0,
                  "render-error",
                  SECOND},
        FrameCase{"png_end_chunk_cut_by_a_byte",
                  "png",
                  {2},
                  Damage::EndChunkCut,
                  0,
                  "render-error",
                  SECOND},
        FrameCase{"png_zlib_checksum_spoilt_in_a_gap_list",
                  "png",
                  {2},
                  Damage::ZlibChecksumSpoilt,
                  5,
                  "render-error",
                  SECOND},
        // What the encoder does not look at leaves the frame whole.
        FrameCase{"png_chunk_checksum_spoilt",
                  "png",
                  {2},
                  Damage::ChunkChecksumSpoilt,
                  0,
                  "render-done",
                  ""},
        FrameCase{
            "png_without_its_end_chunk", "png", {2}, Damage::EndChunkMissing, 0, "render-done", ""},
        // Every frame damaged: the encoder gives up, in its own words.
        FrameCase{"every_png_cut",
                  "png",
                  {1, 2, 3, 4, 5, 6},
                  Damage::CutInHalf,
                  0,
                  "render-error",
                  FIRST},
        FrameCase{"every_png_zlib_checksum_spoilt",
                  "png",
                  {1, 2, 3, 4, 5, 6},
                  Damage::ZlibChecksumSpoilt,
                  0,
                  "render-error",
                  FIRST},
        FrameCase{"jpeg_huffman_table_spoilt",
                  "jpg",
                  {2},
                  Damage::JpegHuffmanTableSpoilt,
                  0,
                  "render-error",
                  "Couldn't use the frame \"f_0002.jpg\": it is damaged or not a picture."},
        FrameCase{"tiff_strip_past_the_end",
                  "tif",
                  {2},
                  Damage::TiffStripPastEnd,
                  0,
                  "render-error",
                  "Couldn't use the frame \"f_0002.tif\": it is damaged or not a picture."},
        FrameCase{"tga_cut_in_half",
                  "tga",
                  {2},
                  Damage::CutInHalf,
                  0,
                  "render-error",
                  "Couldn't use the frame \"f_0002.tga\": it is damaged or not a picture."}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

struct PictureCase {
    const char* name;
    const char* file;
    Damage damage;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedSlideshowPicture : public ::testing::TestWithParam<PictureCase> {
protected:
    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_P(DamagedSlideshowPicture, EndsTheRenderWithTheEncodersReason) {
    const PictureCase& c = GetParam();
    const fs::path good = m_folder / "good.png";
    const fs::path bad = m_folder / c.file;
    run_encoder({"-f", "lavfi", "-i", "testsrc2=s=160x120", "-frames:v", "1", "-update", "1",
                 good.string()});
    run_encoder({"-f", "lavfi", "-i", "testsrc2=s=160x120", "-frames:v", "1", "-update", "1",
                 bad.string()});
    damage(bad, c.damage);

    const fs::path output = m_folder / "show.mp4";
    const RenderEvents events = render_to_end(
        m_driver, render_request({slideshow_shot({good, bad}, 1.0)}, 25, 1, 160, 120, output));
    EXPECT_EQ(events.final_event, "render-error");
    const std::string text = events.final_payload;
    const std::string head = "Couldn't use the picture \"" + std::string(c.file) + "\":\n";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    // The encoder's reason in whole lines, each starting where the encoder's own line starts.
    const std::string reason = text.substr(head.size());
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reason.front(), '[') << reason;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Slideshows, DamagedSlideshowPicture,
    ::testing::Values(PictureCase{"png_cut", "bad.png", Damage::CutTo100Bytes},
                      PictureCase{"jpeg_cut_in_half", "bad.jpg", Damage::CutInHalf},
                      PictureCase{"list_script_as_a_picture", "bad.png", Damage::ListScript}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs::test
