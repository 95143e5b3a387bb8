/*
 * Builds MP4 box trees byte by byte for the spherical tests and prints them back as an indented
 * outline. Small writers emit big-endian size headers in the 32-bit, 64-bit and size-0 forms.
 * Higher builders nest these into a track with a visual or audio sample entry, and media_prefix
 * supplies the ftyp, free and mdat that come before an index. dump_boxes walks a buffer with the
 * same size rules and descends only into known containers. read_file and write_file move whole
 * buffers to and from disk and throw on failure.
 */
#include "spherical/support/mp4_fixture.h"

#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include <stdlib.h>

namespace rs::test {
namespace {

// Writes the low 32 bits of value, most significant byte first; any higher bits are dropped.
void put_u32(Bytes& out, std::uint64_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void put_u64(Bytes& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Reads width bytes from offset at as a big-endian integer; callers keep at + width inside the
// buffer.
std::uint64_t get(const Bytes& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// Box types whose payload is only child boxes, so dump_range descends straight into it.
const std::set<std::string> CONTAINERS = {"moov", "trak", "mdia", "minf", "stbl", "sv3d", "proj"};
// Visual sample entry types whose children follow 78 bytes of fixed fields.
const std::set<std::string> VISUAL_ENTRIES = {"hvc1", "hev1", "avc1"};

void dump_range(const Bytes& bytes, std::size_t start, std::size_t end, int depth,
                std::string& out) {
    // A remainder shorter than an 8-byte header ends the walk and prints nothing.
    while (start + 8 <= end) {
        std::uint64_t size = get(bytes, start, 4);
        std::size_t header = 8;
        // Size 0 means the box runs to the end of the enclosing range, as open_box writes it.
        if (size == 0) {
            size = end - start;
        } else if (size == 1 && start + 16 <= end) {
            size = get(bytes, start + 8, 8);
            header = 16;
        }
        // A box smaller than its header, or one that overruns its parent, ends this level's walk.
        // The caller still goes on with its own later siblings.
        if (size < header || size > end - start) {
            out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + "(broken)\n";
            return;
        }
        const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(start + 4),
                               bytes.begin() + static_cast<std::ptrdiff_t>(start + 8));
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + type + " " +
               std::to_string(size) + "\n";
        const std::size_t box_end = start + static_cast<std::size_t>(size);
        if (CONTAINERS.count(type)) {
            dump_range(bytes, start + header, box_end, depth + 1, out);
        } else if (type == "stsd") {
            // stsd has 8 bytes of version, flags and entry count before its entries.
            dump_range(bytes, start + header + 8, box_end, depth + 1, out);
        } else if (VISUAL_ENTRIES.count(type) && start + header + 78 <= box_end) {
            dump_range(bytes, start + header + 78, box_end, depth + 1, out);
        }
        start = box_end;
    }
}

} // namespace

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes zeros(std::size_t count) {
    return Bytes(count, 0);
}

// The stored size counts the 8-byte header, so an empty payload gives 8.
Bytes box(std::string_view type, const Bytes& payload) {
    Bytes out;
    put_u32(out, payload.size() + 8);
    return out + text_bytes(type) + payload;
}

// The stored size is 1, then comes the type, then the 64-bit size counting the 16-byte header.
Bytes box64(std::string_view type, const Bytes& payload) {
    Bytes out;
    put_u32(out, 1);
    out = out + text_bytes(type);
    put_u64(out, payload.size() + 16);
    return out + payload;
}

Bytes open_box(std::string_view type, const Bytes& payload) {
    return zeros(4) + text_bytes(type) + payload;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out = out + part;
    }
    return out;
}

// The hdlr payload holds 4 bytes of version and flags, 4 predefined bytes, the four-character
// handler type, 12 reserved bytes and a NUL-terminated name.
Bytes handler(std::string_view handler_type) {
    return box("hdlr",
               zeros(8) + text_bytes(handler_type) + zeros(12) + text_bytes("Handler") + zeros(1));
}

Bytes visual_entry(std::string_view type, const Bytes& children) {
    // The fixed fields are big-endian 16-bit values, so setting the low byte stores the whole
    // small number, e.g. width 64 at offsets 24–25.
    Bytes fields = zeros(78);
    fields[7] = 1;     // data reference index
    fields[25] = 64;   // width
    fields[27] = 32;   // height
    fields[75] = 24;   // depth
    fields[76] = 0xff; // pre-defined -1
    fields[77] = 0xff;
    return box(type, fields + children);
}

Bytes sample_description(const Bytes& entries) {
    Bytes header = zeros(8);
    // The entry count is written as 1 whatever entries holds, even when it is empty.
    header[7] = 1;
    return box("stsd", header + entries);
}

Bytes track(std::string_view handler_type, const Bytes& entries, const Bytes& trak_extra) {
    const Bytes stbl = box("stbl", sample_description(entries) + box("stts", zeros(8)));
    const Bytes minf = box("minf", box("vmhd", zeros(12)) + stbl);
    const Bytes mdia = box("mdia", box("mdhd", zeros(24)) + handler(handler_type) + minf);
    // trak_extra follows mdia, which is where a tagged index carries its uuid box.
    return box("trak", box("tkhd", zeros(84)) + mdia + trak_extra);
}

// hvcC comes first, so anything in entry_children follows it inside the hvc1 entry.
Bytes video_track(const Bytes& entry_children, const Bytes& trak_extra) {
    return track("vide", visual_entry("hvc1", box("hvcC", zeros(23)) + entry_children), trak_extra);
}

Bytes audio_track() {
    return track("soun", box("mp4a", zeros(28)));
}

// Each media byte is i * 7 + 3 cut to 8 bits (3, 10, 17, ...), so a moved or altered byte shows up
// in a comparison.
Bytes media_prefix(std::size_t media_size) {
    Bytes media(media_size);
    for (std::size_t i = 0; i < media_size; ++i) {
        media[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    // ftyp holds brand isom, minor version 0 and compatible brands isom and iso2. With the empty
    // free box, the whole prefix is 24 + 8 + 8 + media_size bytes.
    return box("ftyp", text_bytes("isom") + zeros(4) + text_bytes("isomiso2")) + box("free") +
           box("mdat", media);
}

std::string dump_boxes(const Bytes& bytes) {
    std::string out;
    dump_range(bytes, 0, bytes.size(), 0, out);
    return out;
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Failing to open throws instead of returning an empty buffer, so a missing file can't pass as
    // an empty one.
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    // trunc replaces any earlier content; an empty buffer leaves an empty file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace rs::test
