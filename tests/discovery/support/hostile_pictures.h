#pragma once

#include <cstdint>
#include <filesystem>

namespace rs::test {

// Pictures whose header is followed, or made, by far more than a header holds. The bulk is left
// as holes (sparse files): a few kilobytes on disk however large they claim to be.

// A valid 64x48 PNG header chunk, then `count` unknown ancillary chunks of `bytes` each, then a
// real picture's data. 1,250 chunks of 8 MiB make a 10 GiB file.
void write_png_with_large_chunks(const std::filesystem::path& path, std::uint32_t count,
                                 std::uint32_t bytes);

// A TIFF of one 8-bit grey sample per pixel, `width` wide and `height` high, declaring `strips`
// strips whose offset and count tables fill the file: 100 million strips make 800 MB.
void write_tiff_with_strips(const std::filesystem::path& path, std::uint32_t width,
                            std::uint32_t height, std::uint32_t strips);

// A one-bit TIFF, `width` wide and `height` high in strips of `rows_per_strip` rows, whose strip
// tables hold a single entry however many strips its rows need: one strip of real data, the rest
// without any. 16 x 553,712,903 pixels in strips of 2,730 rows make 202,826 strips in 5.5 KB.
void write_tiff_with_one_strip_entry(const std::filesystem::path& path, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t rows_per_strip);

// A small TIFF picture whose first directory also holds `count` private values of `bytes` each.
void write_tiff_with_large_values(const std::filesystem::path& path, std::uint32_t count,
                                  std::uint32_t bytes);

// A JPEG whose start-of-picture marker is followed by `count` application segments of the largest
// size (64 KiB) before the rest of a real 64x48 picture.
void write_jpeg_with_segments(const std::filesystem::path& path, std::uint32_t count);

} // namespace rs::test
