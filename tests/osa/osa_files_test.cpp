// The OS layer's files on either platform: the whole-file write, its failures that leave the file as it
// was, and the open.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include "platform/osa.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

// Through the temporary file the program names: "<path>.tmp".
int32_t WriteWhole(const fs::path& path, const std::string& text) {
    const std::string temp = path.string() + ".tmp";
    return OsaFileWriteWhole(path.string().c_str(), temp.c_str(), text.data(), text.size());
}

bool TempLeft(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path.string() + ".tmp", error));
}

// The bytes land as they are (no line ends translated, a NUL and a Ctrl-Z kept), a longer old text is
// gone, no temporary file stays, and a stale one left by a killed run is taken over.
TEST(OsaFile, WholeWriteReplacesTheFileByteForByte) {
    const fs::path path = fs::path(MakeTempDir()) / "r.json";
    WriteFileText(path.string(), "the old text, longer than the new one");
    const std::string text("a\nb\r\nc\0d\x1A" "e", 10);
    EXPECT_EQ(kOsaWriteDone, WriteWhole(path, text));
    EXPECT_EQ(text, ReadFileText(path.string()));
    EXPECT_FALSE(TempLeft(path));

    WriteFileText(path.string() + ".tmp", "stale");
    EXPECT_EQ(kOsaWriteDone, WriteWhole(path, "new"));
    EXPECT_EQ("new", ReadFileText(path.string()));
    EXPECT_FALSE(TempLeft(path));

    EXPECT_EQ(kOsaWriteDone, WriteWhole(path, ""));
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(0u, fs::file_size(path));
}

// A step that fails says which, and leaves what was there and no temporary file: a folder under the
// temporary's name is not a stale file of ours and stops the create, a missing folder too, and a
// folder in the path's place stops the rename.
TEST(OsaFile, FailedWholeWriteLeavesWhatWasThereAndNoTemporary) {
    const fs::path dir = MakeTempDir();
    const fs::path path = dir / "r.json";
    WriteFileText(path.string(), "old");
    fs::create_directory(path.string() + ".tmp");
    WriteFileText(path.string() + ".tmp/kept", "kept");
    EXPECT_EQ(kOsaWriteCreate, WriteWhole(path, "new"));
    EXPECT_EQ("old", ReadFileText(path.string()));
    EXPECT_EQ("kept", ReadFileText(path.string() + ".tmp/kept"));

    const fs::path missing = dir / "none" / "r.json";
    EXPECT_EQ(kOsaWriteCreate, WriteWhole(missing, "new"));
    EXPECT_FALSE(fs::exists(dir / "none"));

    const fs::path folder = dir / "sub";
    fs::create_directory(folder);
    WriteFileText((folder / "kept").string(), "kept");
    EXPECT_EQ(kOsaWriteRename, WriteWhole(folder, "new"));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ("kept", ReadFileText((folder / "kept").string()));
    EXPECT_FALSE(TempLeft(folder));
}

// Writing creates or truncates; reading reads back what was written; a missing file gives null.
TEST(OsaFile, OpenWritesAnewAndReadsBack) {
    const fs::path path = fs::path(MakeTempDir()) / "data.bin";
    WriteFileText(path.string(), "the old text");
    FILE* pFile = OsaFileOpen(path.string().c_str(), "wb");
    ASSERT_NE(nullptr, pFile);
    EXPECT_EQ(4u, std::fwrite("a\nb\x1A", 1, 4, pFile));
    EXPECT_EQ(0, std::fclose(pFile));
    pFile = OsaFileOpen(path.string().c_str(), "rb");
    ASSERT_NE(nullptr, pFile);
    char text[16] = {};
    EXPECT_EQ(4u, std::fread(text, 1, sizeof(text), pFile));
    EXPECT_EQ(std::string("a\nb\x1A"), std::string(text));
    std::fclose(pFile);
    EXPECT_EQ(nullptr, OsaFileOpen((path.string() + ".none").c_str(), "rb"));
}

}  // namespace
