/*
 * Parses decimal numbers strictly and trims Unicode white space from both ends of a text, using
 * GLib for case-insensitive ASCII comparison and UTF-8 stepping. read_decimal checks the whole
 * text's shape by hand first and only then hands it to std::from_chars, so only the forms it
 * allows ever read. trim_space walks characters rather than bytes, so a multi-byte space such as
 * U+3000 is removed whole. Neither function keeps state.
 */
#include "discovery/text_scan.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <glib.h>

#include "base/ascii.h"

namespace rs::discovery {

namespace {

// Exactly the code points with the Unicode White_Space property, 25 in all.
bool is_white_space(gunichar c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::optional<double> read_decimal(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    // std::from_chars rejects a leading '+', so the sign is taken off here and applied to the
    // result at the end.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) {
        return std::nullopt;
    }
    // Only plain decimal forms and the names of infinity and not-a-number are numbers here;
    // "nan(...)" and hexadecimal forms are not.
    bool named = false;
    // Names match case-insensitively and only at full length: "INF" and "NaN" read, "info" does
    // not.
    for (std::string_view name : {"inf", "infinity", "nan"}) {
        if (body.size() == name.size() &&
            g_ascii_strncasecmp(body.data(), name.data(), name.size()) == 0) {
            named = true;
        }
    }
    if (named) {
        // "inf" also has three letters, so the length alone cannot tell the two apart.
        bool is_nan = body.size() == 3 && g_ascii_strncasecmp(body.data(), "nan", 3) == 0;
        double value = is_nan ? std::numeric_limits<double>::quiet_NaN()
                              : std::numeric_limits<double>::infinity();
        return negative ? -value : value;
    }
    std::size_t i = 0;
    // Integer and fraction digits count together, so "5." and ".5" read but "." alone does not.
    std::size_t digits = 0;
    while (i < body.size() && is_ascii_digit(body[i])) {
        ++i;
        ++digits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_ascii_digit(body[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            ++i;
        }
        std::size_t exponent_digits = 0;
        while (i < body.size() && is_ascii_digit(body[i])) {
            ++i;
            ++exponent_digits;
        }
        // "1e" and "1e+" are refused.
        if (exponent_digits == 0) {
            return std::nullopt;
        }
    }
    // Anything left over, a trailing space included, refuses the whole text.
    if (i != body.size()) {
        return std::nullopt;
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // The exponent's sign picks the side: "1e-400" gives 0.0 and "1e400" gives infinity.
    if (error == std::errc::result_out_of_range) {
        // Too large becomes infinity and too small zero, as a correctly rounded reading gives.
        std::size_t e = body.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string_view trim_space(std::string_view text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end) {
        const char* next = g_utf8_find_next_char(begin, end);
        if (next == nullptr) {
            next = end;
        }
        // An invalid or cut-off sequence (-1 or -2) stops trimming, so malformed bytes are kept.
        // For example, NBSP + " 12 " + U+3000 trims to "12".
        gunichar c = g_utf8_get_char_validated(begin, next - begin);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ||
            !is_white_space(c)) {
            break;
        }
        begin = next;
    }
    while (end > begin) {
        // With nothing before `end`, GLib answers null, and trimming falls back to `begin`.
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (previous == nullptr) {
            previous = begin;
        }
        gunichar c = g_utf8_get_char_validated(previous, end - previous);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ||
            !is_white_space(c)) {
            break;
        }
        end = previous;
    }
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

} // namespace rs::discovery
