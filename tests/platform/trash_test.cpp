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

}  // namespace
}  // namespace orvanex
