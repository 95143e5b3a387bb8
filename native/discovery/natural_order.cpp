#include "discovery/natural_order.h"

#include <glib.h>

#include "base/ascii.h"
#include "platform/path_parts.h"

using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::discovery {

namespace {

// Decodes the code point at `pos` and moves past it. Texts handed in are valid UTF-8; a stray
// byte is still taken as one character of its own so the walk always moves on.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        ++pos;
        return byte;
    }
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length > 1 && pos + length <= text.size()) {
        gunichar c = g_utf8_get_char_validated(text.data() + pos, static_cast<gssize>(length));
        if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2)) {
            pos += length;
            return c;
        }
    }
    ++pos;
    return 0xFFFD;
}

// The full lower-case mapping of one character, at most three code points. GLib's simple mapping
// covers the letters but one: capital I with dot above lowers to two code points. GLib lowers
// only letters, so the Roman numerals and the circled capitals, which have lower-case forms too,
// are mapped here.
struct Lowered {
    char32_t points[3];
    int size;
};

Lowered lower_full(char32_t c) {
    if (c < 0x80) {
        return {{static_cast<char32_t>(ascii_lower(static_cast<char>(c))), 0, 0}, 1};
    }
    if (c == 0x130) {
        return {{U'i', 0x307, 0}, 2};
    }
    if (c >= 0x2160 && c <= 0x216F) {
        return {{c + 0x10, 0, 0}, 1};
    }
    if (c >= 0x24B6 && c <= 0x24CF) {
        return {{c + 0x1A, 0, 0}, 1};
    }
    return {{static_cast<char32_t>(g_unichar_tolower(c)), 0, 0}, 1};
}

// Compares two digit runs as the numbers they write, without forming the numbers.
int compare_runs(std::string_view a, std::string_view b) {
    auto strip = [](std::string_view run) {
        std::size_t zeros = 0;
        while (zeros < run.size() && run[zeros] == '0') {
            ++zeros;
        }
        return run.substr(zeros);
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

int natural_cmp(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        if (j >= b.size()) {
            return i < a.size() ? 1 : 0;
        }
        if (i >= a.size()) {
            return -1;
        }
        if (is_ascii_digit(a[i]) && is_ascii_digit(b[j])) {
            std::size_t run_a = i;
            while (i < a.size() && is_ascii_digit(a[i])) {
                ++i;
            }
            std::size_t run_b = j;
            while (j < b.size() && is_ascii_digit(b[j])) {
                ++j;
            }
            int c = compare_runs(a.substr(run_a, i - run_a), b.substr(run_b, j - run_b));
            if (c != 0) {
                return c;
            }
            continue;
        }
        Lowered la = lower_full(next_code_point(a, i));
        Lowered lb = lower_full(next_code_point(b, j));
        for (int k = 0; k < la.size && k < lb.size; ++k) {
            if (la.points[k] != lb.points[k]) {
                return la.points[k] < lb.points[k] ? -1 : 1;
            }
        }
        if (la.size != lb.size) {
            return la.size < lb.size ? -1 : 1;
        }
    }
}

std::string cell_sort_label(const SequenceInfo& cell) {
    if (cell.mode.kind() == ShotKind::Video) {
        return cell.files.empty() ? std::string() : platform::file_name_text(cell.files.front());
    }
    return platform::file_name_text(cell.dir) + " " + cell.prefix;
}

} // namespace rs::discovery
