/*
 * Makes a unique folder in the system temporary folder with mkdtemp and removes it with its
 * contents on destruction.
 */
#include "render/support/temp_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace rs::test {

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "render-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable buffer.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Owner rights are added back first, so a folder a test made read-only can still be emptied;
    // errors are ignored so the destructor cannot throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

} // namespace rs::test
