// The build step that stores the page files: run for real on files made in the test.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own empty folder, made in SetUp and deleted with everything in it by
// TearDown, so the page files written by one test never reach the next.
class PagePacker : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rs-packer-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX of the pattern in place, so after this line the
        // string names the folder it made. The ASSERT ends the test before any file is written if
        // no folder could be made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps the text byte for byte, so a script's "\r\n" reaches the packer
        // exactly as the test wrote it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    // Runs the packer over the five page names in `dir`; the generated source.
    std::string pack() {
        std::string out = (dir / "pages.cpp").string();
        std::string packer = std::string(REELSMITH_BUILD_DIR) + "/native/context/page_packer";
        // The packer is given the string "pages", the file to write and "demo::pages", then one
        // "/name=path" pair per page. All five pairs are passed even when a test wrote fewer
        // files.
        std::vector<std::string> args = {packer, "pages", out, "demo::pages"};
        for (const char* name :
             {"index.html", "style.css", "main.js", "updates.js", "feedback.js"}) {
            args.push_back(std::string("/") + name + "=" + (dir / name).string());
        }
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        // g_spawn_sync needs the argument list to end with a null pointer.
        argv.push_back(nullptr);
        int status = -1;
        GError* error = nullptr;
        // Without G_SPAWN_SEARCH_PATH the packer is run from the full build path built above.
        // EXPECT rather than ASSERT lets the test go on and read whatever output file exists.
        EXPECT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                 nullptr, nullptr, &status, &error));
        EXPECT_EQ(status, 0);
        std::ifstream in(out, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The next search starts one character after the last match, so overlapping matches are
    // counted: "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(PagePacker, HashFollowsAnEditOfTheScript) {
    write("index.html", "<!doctype html>");
    write("updates.js", "let a = 1;\r\n");
    auto first = pack();
    EXPECT_NE(first.find("'sha256-3smTKsMnFX9i0OGCm4n/7GAEzudwCR3kiBveN8jVUAk='"),
              std::string::npos);
    write("updates.js", "let a = 2;\r\n");
    auto second = pack();
    EXPECT_EQ(second.find("'sha256-3smTKsMnFX9i0OGCm4n/7GAEzudwCR3kiBveN8jVUAk='"),
              std::string::npos);
    EXPECT_NE(second.find("'sha256-onv/74DhpZS7D4dAav6NUDV6cjGIEwK2wU5DxMw19EA='"),
              std::string::npos);
}

TEST_F(PagePacker, FilesNotYetWrittenAreLeftOut) {
    write("index.html", "<!doctype html>");
    write("main.js", "main();\n");
    auto source = pack();
    EXPECT_EQ(count(source, "\"/index.html\", {file_"), 1u);
    EXPECT_EQ(count(source, "\"/main.js\", {file_"), 1u);
    EXPECT_EQ(count(source, "\"/style.css\""), 0u);
    EXPECT_EQ(count(source, "\"/updates.js\""), 0u);
    // Only one script file exists in this test, and the generated source holds exactly one hash.
    EXPECT_EQ(count(source, "'sha256-"), 1u);
}

} // namespace
