/*
 * Writes each fuzz input to a file in one temporary folder per process, with an extension picked
 * from the input's first bytes. The folder is made on first use and removed at exit. Inputs with
 * the same extension reuse one file name, so each call overwrites the last.
 */
#include "support/fuzz_file.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace rs::fuzz {

namespace {

// Made once, removed when the process ends.
const std::filesystem::path& fuzz_folder() {
    // Runs once, on the first call; mkdtemp fills in the XXXXXX of `pattern` in place, so
    // `pattern` afterwards names the folder it made.
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "rs-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        // The exit handler calls fuzz_folder() again, which only returns the folder already made.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(fuzz_folder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

bool starts_with(const std::uint8_t* data, std::size_t size, std::string_view prefix) {
    return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

} // namespace

std::string_view picture_extension(const std::uint8_t* data, std::size_t size) {
    using namespace std::string_view_literals;
    if (starts_with(data, size, "\x89PNG"sv)) {
        return "png";
    }
    if (starts_with(data, size, "\xFF\xD8"sv)) {
        return "jpg";
    }
    if (starts_with(data, size, "II"sv) || starts_with(data, size, "MM"sv)) {
        return "tif";
    }
    // An input shorter than every signature, including an empty one, also ends here.
    return "tga";
}

std::filesystem::path picture_file(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path =
        fuzz_folder() / ("picture." + std::string(picture_extension(data, size)));
    // O_TRUNC keeps a longer earlier input's tail out of a shorter new one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::abort();
    }
    // write may take only part of the bytes, so the loop goes on from `done`; a write of zero or
    // an error aborts.
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
    return path;
}

} // namespace rs::fuzz
