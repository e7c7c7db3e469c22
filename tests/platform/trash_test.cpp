#include "platform/trash.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// The trash rules' environment for one test: HOME, XDG_DATA_HOME (unset when none) and the
// current folder, all put back afterwards.
class TrashEnvironment {
  public:
    TrashEnvironment(const fs::path& home, const std::optional<std::string>& dataHome,
                     const fs::path& cwd)
        : oldCwd_(fs::current_path()) {
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        ::setenv("HOME", home.c_str(), 1);
        if (dataHome)
            ::setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        fs::create_directories(cwd);
        fs::current_path(cwd);
    }
    ~TrashEnvironment() {
        fs::current_path(oldCwd_);
        ::unsetenv("XDG_DATA_HOME");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    fs::path oldCwd_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

std::string textOf(const fs::path& file) {
    const auto bytes = test::readFile(file);
    return {bytes.begin(), bytes.end()};
}

// Where the home trash is, whatever XDG_DATA_HOME holds: a missing absolute folder gets its
// trash made (private), a relative or empty one is ignored as the base directory rules say,
// and one that cannot be made keeps the file and says why. Nothing ever lands in the
// current folder.
TEST(DesktopTrashTest, TheHomeTrashFollowsTheBaseDirectoryRules) {
    struct Case {
        const char* what;
        std::optional<std::string> dataHome;  // "@" stands for the test's folder
        const char* trash;                    // below the test's folder; null: refused
    };
    const std::vector<Case> cases = {
        {"missing absolute folder", "@/missing/data", "missing/data/Trash"},
        {"relative folder", "rel/data", "home/.local/share/Trash"},
        {"empty", "", "home/.local/share/Trash"},
        {"unset", std::nullopt, "home/.local/share/Trash"},
        {"below a regular file", "@/afile/data", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path cwd = dir.path() / "cwd";
        std::optional<std::string> dataHome = c.dataHome;
        if (dataHome && dataHome->starts_with("@"))
            dataHome = dir.path().string() + dataHome->substr(1);
        test::writeFile(dir.path() / "afile", {1});
        const fs::path file = dir.path() / "Volumes" / "DATA0001.cat";
        fs::create_directories(file.parent_path());
        test::writeFile(file, {1, 2, 3});
        std::string said;
        {
            TrashEnvironment env(dir.path() / "home", dataHome, cwd);
            DesktopTrash trash([&said](const std::string& why) { said = why; });
            EXPECT_EQ(trash.moveToTrash(file), c.trash != nullptr) << said;
        }
        EXPECT_TRUE(fs::is_empty(cwd));
        if (!c.trash) {
            EXPECT_TRUE(fs::exists(file));
            EXPECT_NE(said.find("afile/data: Not a directory"), std::string::npos) << said;
            continue;
        }
        const fs::path trash = dir.path() / c.trash;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(test::readFile(trash / "files" / "DATA0001.cat"),
                  (std::vector<uint8_t>{1, 2, 3}));
        const std::string info = textOf(trash / "info" / "DATA0001.cat.trashinfo");
        EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + file.string() + "\nDeletionDate="))
            << info;
        // Every folder the trash made is the user's alone.
        for (fs::path p = trash / "files"; p != dir.path(); p = p.parent_path()) {
            if (p == dir.path() / "home") break;  // the home folder was there before
            struct stat st {};
            ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
        }
    }
}

// The reproducer through the command line: rm with XDG_DATA_HOME a missing folder, then
// with one that cannot be made.
TEST(DesktopTrashTest, RmPutsTheVolumeInTheTrashOrKeepsItAndSaysWhy) {
    test::TempDir dir;
    ::setenv("ORVANEX_HOME", (dir.path() / "orvanex").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    test::writeFile(dir.path() / "afile", {1});
    fs::create_directories(dir.path() / "Disque");
    const fs::path cwd = dir.path() / "cwd";
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path(), cwd);
    };
    const fs::path volume = dir.path() / "orvanex" / "Volumes" / "Disque.cat";
    {
        TrashEnvironment env(dir.path(), (dir.path() / "afile" / "data").string(), cwd);
        ASSERT_EQ(cli({"scan", (dir.path() / "Disque").string()}).status, 0);
        const auto refused = cli({"rm", "Disque"});
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.err.find("cannot move " + volume.string() + " to the trash: "),
                  std::string::npos)
            << refused.err;
        EXPECT_TRUE(fs::exists(volume));
    }
    {
        TrashEnvironment env(dir.path(), (dir.path() / "missing").string(), cwd);
        const auto rm = cli({"rm", "Disque"});
        EXPECT_EQ(rm.status, 0) << rm.err;
        EXPECT_FALSE(fs::exists(volume));
        EXPECT_TRUE(fs::exists(dir.path() / "missing" / "Trash" / "files" / "Disque.cat"));
    }
    EXPECT_TRUE(fs::is_empty(cwd));
}

TEST(DesktopTrashTest, TheSameNameTwiceGetsTwoPlacesAndTwoRecords) {
    test::TempDir dir;
    TrashEnvironment env(dir.path(), (dir.path() / "data").string(), dir.path() / "cwd");
    const fs::path trash = dir.path() / "data" / "Trash";
    for (uint8_t round : {1, 2}) {
        test::writeFile(dir.path() / "DATA0001.cat", {round});
        ASSERT_TRUE(DesktopTrash().moveToTrash(dir.path() / "DATA0001.cat"));
    }
    EXPECT_EQ(test::readFile(trash / "files" / "DATA0001.cat"), std::vector<uint8_t>{1});
    EXPECT_EQ(test::readFile(trash / "files" / "DATA0001.2.cat"), std::vector<uint8_t>{2});
    EXPECT_TRUE(fs::exists(trash / "info" / "DATA0001.2.cat.trashinfo"));
    // A folder (a category) goes the same way.
    fs::create_directories(dir.path() / "Photos" / "2024");
    ASSERT_TRUE(DesktopTrash().moveToTrash(dir.path() / "Photos"));
    EXPECT_TRUE(fs::is_directory(trash / "files" / "Photos" / "2024"));
}

TEST(DesktopTrashTest, TheRecordHoldsThePathPercentEncoded) {
    test::TempDir dir;
    TrashEnvironment env(dir.path(), (dir.path() / "data").string(), dir.path() / "cwd");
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
    const std::string text = textOf(dir.path() / "data" / "Trash" / "info" / (name + ".trashinfo"));
    EXPECT_NE(text.find("\nPath=" + quote.out), std::string::npos) << text;  // quote ends in \n
    EXPECT_NE(text.find("[Trash Info]\n"), std::string::npos);
    EXPECT_NE(text.find("\nDeletionDate="), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.path() / "data" / "Trash" / "files" / name));
}

// A file of another file system goes to that file system's own trash, its record giving
// the path from the file system's top. /dev/shm is such a file system on most machines.
TEST(DesktopTrashTest, AFileOfAnotherFileSystemGoesToItsOwnTrash) {
    test::TempDir dir;
    struct stat home {
    }, shm{};
    if (::stat(dir.path().c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        home.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/shm on a file system of its own";
    struct stat shared {};
    if (::lstat("/dev/shm/.Trash", &shared) == 0)
        GTEST_SKIP() << "/dev/shm has an administrator's .Trash";
    std::string pattern = "/dev/shm/orvanex-test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    const bool trashWasThere = fs::exists(trash);
    test::writeFile(folder / "DATA0001.cat", {7});
    bool moved = false;
    {
        TrashEnvironment env(dir.path(), (dir.path() / "data").string(), dir.path() / "cwd");
        moved = DesktopTrash().moveToTrash(folder / "DATA0001.cat");
    }
    // Where it went, found by its record, whatever name it took.
    std::optional<fs::path> record;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(trash / "info", ec))
        if (textOf(e.path()).find("\nPath=" + folder.filename().string() + "/DATA0001.cat\n") !=
            std::string::npos)
            record = e.path();
    EXPECT_TRUE(moved);
    EXPECT_FALSE(fs::exists(folder / "DATA0001.cat"));
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "Trash"));
    ASSERT_TRUE(record);
    const fs::path inTrash = trash / "files" / record->stem();
    EXPECT_EQ(test::readFile(inTrash), std::vector<uint8_t>{7});
    struct stat st {};
    ASSERT_EQ(::lstat(trash.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Leave /dev/shm as it was.
    fs::remove(inTrash, ec);
    fs::remove(*record, ec);
    fs::remove_all(folder, ec);
    if (!trashWasThere) {
        ::rmdir((trash / "files").c_str());
        ::rmdir((trash / "info").c_str());
        ::rmdir(trash.c_str());
    }
}

}  // namespace
}  // namespace orvanex
