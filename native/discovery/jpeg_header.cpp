// The JPEG reader: the markers up to the start of the picture data, read through a source that
// counts what it reads, and the orientation of every EXIF segment on the way.

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <jpeglib.h>

#include "discovery/exif_orientation.h"
#include "discovery/header_readers.h"
#include "discovery/picture_refusals.h"

namespace rs::discovery {

namespace {

static_assert(sizeof(ErrorText::text) >= JMSG_LENGTH_MAX, "the library's messages fit");

// What reading one header may cost, whatever the file holds: a picture's size and orientation
// lie in its first bytes, so a file that needs more is not a picture to the app. Skipped spans
// (segments the reader passes over by seeking) are counted apart, as they read nothing.
constexpr std::size_t JPEG_READ_LIMIT = std::size_t{1} << 20;
constexpr std::size_t JPEG_SKIP_LIMIT = 4096;

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    ErrorText error;
};

// A source that reads the file by position, passes over segments by seeking, and gives up once
// it has read or skipped more than a header can hold.
struct JpegSource {
    jpeg_source_mgr manager;
    platform::OpenFile* file = nullptr;
    std::uint64_t position = 0;
    std::size_t bytes_read = 0;
    std::size_t skips = 0;
    bool over_limit = false;
    // The file ended: every read from now on gives the end marker, without asking the file.
    bool ended = false;
    // The last orientation the EXIF blocks gave, as the encoder's decoder takes it.
    Orientation orientation = UPRIGHT;
    // Small, since after each passed-over segment a read fetches little more than a marker.
    std::array<JOCTET, 1024> buffer{};
    // One EXIF block: a segment holds at most 65,533 bytes.
    std::array<unsigned char, 65536> exif{};
};

JpegSource& source_of(j_decompress_ptr info) {
    return *reinterpret_cast<JpegSource*>(info->src);
}

[[noreturn]] void give_up(j_decompress_ptr info) {
    source_of(info).over_limit = true;
    // Any message code will do: the error handler reports the limit instead.
    info->err->msg_code = 0;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    std::abort();
}

void jpeg_source_init(j_decompress_ptr) {
}

boolean jpeg_source_fill(j_decompress_ptr info) {
    JpegSource& source = source_of(info);
    if (source.bytes_read >= JPEG_READ_LIMIT) {
        give_up(info);
    }
    std::size_t length = 0;
    if (!source.ended) {
        Result<std::size_t> got = source.file->read_at(source.position, source.buffer);
        length = got ? *got : 0;
        source.ended = length == 0;
    }
    if (source.ended) {
        // The library's own answer to a file that ends early: an end marker, which ends the
        // header with "JPEG datastream contains no image".
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        length = 2;
    } else {
        source.position += length;
        source.bytes_read += length;
    }
    source.manager.next_input_byte = source.buffer.data();
    source.manager.bytes_in_buffer = length;
    return TRUE;
}

void jpeg_source_skip(j_decompress_ptr info, long count) {
    if (count <= 0) {
        return;
    }
    JpegSource& source = source_of(info);
    auto wanted = static_cast<std::size_t>(count);
    if (wanted <= source.manager.bytes_in_buffer) {
        source.manager.next_input_byte += wanted;
        source.manager.bytes_in_buffer -= wanted;
        return;
    }
    if (++source.skips > JPEG_SKIP_LIMIT) {
        give_up(info);
    }
    source.position += wanted - source.manager.bytes_in_buffer;
    source.manager.next_input_byte = source.buffer.data();
    source.manager.bytes_in_buffer = 0;
}

void jpeg_source_term(j_decompress_ptr) {
}

// Reads `count` bytes straight from the file into `into`, past the library's buffer, which is
// empty: a long segment costs one read rather than one per buffer. Answers how many there were.
std::size_t read_straight(j_decompress_ptr info, unsigned char* into, std::size_t count) {
    JpegSource& source = source_of(info);
    if (count > JPEG_READ_LIMIT - std::min(source.bytes_read, JPEG_READ_LIMIT)) {
        give_up(info);
    }
    std::size_t done = 0;
    while (done < count) {
        Result<std::size_t> got = source.file->read_at(
            source.position, std::span<std::uint8_t>(into + done, count - done));
        if (!got || *got == 0) {
            break;
        }
        done += *got;
        source.position += *got;
        source.bytes_read += *got;
    }
    return done;
}

// Copies `count` bytes of the segment being read into `into`, or as many as the file still holds:
// a segment that claims more than the file has ends with the file, and the end marker that
// follows is left for the library, which then reports the file cut short. Answers how many.
std::size_t read_bytes(j_decompress_ptr info, unsigned char* into, std::size_t count) {
    JpegSource& source = source_of(info);
    jpeg_source_mgr& manager = source.manager;
    std::size_t done = 0;
    while (done < count) {
        if (manager.bytes_in_buffer == 0) {
            if (!source.ended && count - done >= source.buffer.size()) {
                const std::size_t got = read_straight(info, into + done, count - done);
                done += got;
                if (done == count) {
                    break;
                }
            }
            (*manager.fill_input_buffer)(info);
            if (source.ended) {
                break;
            }
        }
        const std::size_t part = std::min(count - done, manager.bytes_in_buffer);
        std::memcpy(into + done, manager.next_input_byte, part);
        manager.next_input_byte += part;
        manager.bytes_in_buffer -= part;
        done += part;
    }
    return done;
}

// An APP1 segment. The encoder's decoder reads every one that starts with "Exif", whole, and the
// last orientation entry it meets in any of them counts (see exif_orientation); any other
// segment is passed over.
boolean jpeg_read_app1(j_decompress_ptr info) {
    JpegSource& source = source_of(info);
    unsigned char length_bytes[2];
    if (read_bytes(info, length_bytes, 2) < 2) {
        return TRUE;
    }
    const std::size_t length = static_cast<std::size_t>(length_bytes[0]) << 8 | length_bytes[1];
    const std::size_t remaining = length >= 2 ? length - 2 : 0;
    // The mark's four letters, then two bytes the decoder passes over whatever they hold.
    constexpr std::size_t EXIF_HEAD = 6;
    unsigned char head[EXIF_HEAD];
    if (remaining < EXIF_HEAD) {
        jpeg_source_skip(info, static_cast<long>(remaining));
        return TRUE;
    }
    if (read_bytes(info, head, EXIF_HEAD) < EXIF_HEAD) {
        return TRUE;
    }
    const std::size_t block = remaining - EXIF_HEAD;
    if (std::memcmp(head, "Exif", 4) != 0) {
        jpeg_source_skip(info, static_cast<long>(block));
        return TRUE;
    }
    if (read_bytes(info, source.exif.data(), block) < block) {
        return TRUE;
    }
    bool too_large = false;
    {
        // Gone before the library's error handler jumps out of this function.
        Result<std::optional<Orientation>> found =
            exif_orientation(std::span<const unsigned char>(source.exif.data(), block));
        if (!found) {
            too_large = true;
        } else if (found->has_value()) {
            source.orientation = **found;
        }
    }
    if (too_large) {
        give_up(info);
    }
    return TRUE;
}

void jpeg_fail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->src != nullptr && source_of(decompress).over_limit) {
        error->error.set(HEADER_TOO_LARGE);
    } else {
        (*info->err->format_message)(info, error->error.text);
    }
    std::longjmp(error->jump, 1);
}

void jpeg_silent(j_common_ptr) {
}

// What the policy needs to know of a JPEG's colours.
JpegColours colours_of(const jpeg_decompress_struct& info) {
    JpegColours colours;
    colours.components = info.num_components;
    if (info.num_components != 3) {
        return colours;
    }
    const jpeg_component_info* components = info.comp_info;
    colours.named_rgb = components[0].component_id == 'R' && components[1].component_id == 'G' &&
                        components[2].component_id == 'B';
    colours.marked_rgb = info.saw_Adobe_marker && info.Adobe_transform == 0;
    for (int i = 1; i < 3; ++i) {
        colours.sampled_alike = colours.sampled_alike &&
                                components[i].h_samp_factor == components[0].h_samp_factor &&
                                components[i].v_samp_factor == components[0].v_samp_factor;
    }
    colours.read_as_rgb = info.jpeg_color_space == JCS_RGB;
    return colours;
}

} // namespace

Result<PictureHeader> read_jpeg_header(platform::OpenFile& file, FileHead head) {
    using namespace std::string_view_literals;
    if (!std::string_view(reinterpret_cast<const char*>(head.data()), head.size())
             .starts_with("\xFF\xD8\xFF"sv)) {
        return fail("not a JPEG file");
    }
    PictureHeader header;
    auto source = std::make_unique<JpegSource>();
    source->file = &file;
    source->manager.init_source = jpeg_source_init;
    source->manager.fill_input_buffer = jpeg_source_fill;
    source->manager.skip_input_data = jpeg_source_skip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = jpeg_source_term;

    jpeg_decompress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpeg_fail;
    jerr.manager.output_message = jpeg_silent;
    info.src = nullptr;
    if (setjmp(jerr.jump) != 0) {
        info.src = nullptr;
        jpeg_destroy_decompress(&info);
        return fail(jerr.error.text);
    }
    jpeg_create_decompress(&info);
    info.src = &source->manager;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, jpeg_read_app1);
    jpeg_read_header(&info, TRUE);
    header.stored = {info.image_width, info.image_height};
    header.orientation = source->orientation;
    header.refusal = jpeg_refusal(colours_of(info));
    header.layout = static_cast<std::uint64_t>(info.jpeg_color_space) << 40 |
                    static_cast<std::uint64_t>(info.progressive_mode != 0) << 39 |
                    static_cast<std::uint64_t>(info.data_precision) << 32;
    for (int i = 0; i < info.num_components && i < 4; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        header.layout |=
            static_cast<std::uint64_t>(component.h_samp_factor << 4 | component.v_samp_factor)
            << (8 * i);
    }
    info.src = nullptr;
    jpeg_destroy_decompress(&info);
    return header;
}

} // namespace rs::discovery
