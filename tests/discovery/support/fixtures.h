#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace rs::test {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / std::string(name); }

private:
    std::filesystem::path m_path;
};

// Writes a small file with the given bytes.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Writes a real PNG (8-bit grey) of the given size.
void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

// Writes a real JPEG, baseline or progressive.
void write_jpeg(const std::filesystem::path& path, int width, int height, bool progressive);

// Writes an uncompressed true-colour TGA of the given size.
void write_tga(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height);

} // namespace rs::test
