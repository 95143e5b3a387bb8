#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/temp_folder.h"

namespace rs::test {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b);
Bytes text_bytes(std::string_view text);
Bytes zeros(std::size_t count);

// A box with a 32-bit size around `payload`.
Bytes box(std::string_view type, const Bytes& payload = {});
// The same in the 64-bit size form (stored size 1, 16-byte header).
Bytes box64(std::string_view type, const Bytes& payload = {});
// A box whose stored size is 0: it runs to the end of what holds it.
Bytes open_box(std::string_view type, const Bytes& payload = {});
Bytes concat(std::initializer_list<Bytes> parts);

Bytes handler(std::string_view handler_type);
// A visual sample entry: 78 bytes of fixed fields, then `children`.
Bytes visual_entry(std::string_view type, const Bytes& children = {});
// stsd: version, flags and entry count, then the entries.
Bytes sample_description(const Bytes& entries);
// trak > mdia > (hdlr, minf > stbl > stsd).
Bytes track(std::string_view handler_type, const Bytes& entries, const Bytes& trak_extra = {});
Bytes video_track(const Bytes& entry_children = {}, const Bytes& trak_extra = {});
Bytes audio_track();

// ftyp and an mdat of `media_size` patterned bytes, as an encoder writes them before the index.
Bytes media_prefix(std::size_t media_size = 4096);

// The box tree as indented "type size" lines, descending into the containers of the index
// (and the children of a visual sample entry), for comparisons with a readable diff.
std::string dump_boxes(const Bytes& bytes);

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

} // namespace rs::test

namespace rs::spherical {
// Byte buffers read best joined with '+' in the box fixtures.
using test::operator+;
} // namespace rs::spherical
