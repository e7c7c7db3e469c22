#include "platform/trash.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "test_support.h"

namespace orvanex {
namespace {

TEST(DesktopTrashTest, MovesToTheFreedesktopTrashWithItsRecord) {
    test::TempDir dir;
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    ::setenv("HOME", dir.path().c_str(), 1);
    std::filesystem::create_directories(dir.path() / "data");
    const auto file = dir.path() / "DATA0001.cat";
    test::writeFile(file, {1, 2, 3});
    DesktopTrash trash;
    ASSERT_TRUE(trash.moveToTrash(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "Trash" / "files" / "DATA0001.cat"));
    EXPECT_TRUE(
        std::filesystem::exists(dir.path() / "data" / "Trash" / "info" / "DATA0001.cat.trashinfo"));
}

TEST(DesktopTrashTest, TheRecordHoldsThePathPercentEncoded) {
    test::TempDir dir;
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    ::setenv("HOME", dir.path().c_str(), 1);
    std::filesystem::create_directories(dir.path() / "data");
    const std::string name = "Vacances d'\xC3\xA9t\xC3\xA9 100% #1.cat";
    const auto file = dir.path() / name;
    test::writeFile(file, {1, 2, 3});
    ASSERT_TRUE(DesktopTrash().moveToTrash(file));
    // What it must read, by Python's own URL quoting ("/" kept).
    const auto quote = test::runProgram(
        {"python3", "-c", "import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))",
         file.string()},
        dir.path());
    ASSERT_EQ(quote.status, 0) << quote.err;
    const auto info =
        test::readFile(dir.path() / "data" / "Trash" / "info" / (name + ".trashinfo"));
    const std::string text(info.begin(), info.end());
    EXPECT_NE(text.find("\nPath=" + quote.out), std::string::npos) << text;  // quote ends in \n
    EXPECT_NE(text.find("[Trash Info]\n"), std::string::npos);
    EXPECT_NE(text.find("\nDeletionDate="), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "Trash" / "files" / name));
}

}  // namespace
}  // namespace orvanex
