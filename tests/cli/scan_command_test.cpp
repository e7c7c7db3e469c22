// orvanex-cli scan, ls and tree on a real folder, end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "catalog/volume_file.h"
#include "organisation/store_bytes.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

class ScanCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        folder = dir.path() / "Vacances";
        fs::create_directories(folder / "jour 1");
        std::ofstream(folder / "jour 1" / "plage.jpg") << std::string(1000, 'x');
        std::ofstream(folder / "notes.txt") << "bonjour";
        const auto zip =
            test::runProgram({"zip", "-q", "-r", "archive.zip", "jour 1"}, dir.path(), folder);
        ASSERT_EQ(zip.status, 0) << zip.err;
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path());
    }
    test::TempDir dir;
    fs::path folder;
};

TEST_F(ScanCommand, CataloguesAFolderAndListsIt) {
    const auto scan = cli({"scan", folder.string(), "--category", "Photos/2024", "--archives"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const std::string id = scan.out.substr(0, scan.out.find('\t'));
    const fs::path file =
        scan.out.substr(scan.out.find('\t') + 1, scan.out.size() - scan.out.find('\t') - 2);
    EXPECT_EQ(file, dir.path() / "home" / "Volumes" / "Photos" / "2024" / "Vacances.cat");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(scan.err.empty());  // quiet when stderr is not a terminal

    const auto volumes = nlohmann::json::parse(cli({"volumes", "--json"}).out);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0]["name"], "Vacances");
    EXPECT_EQ(volumes[0]["category"], "Photos/2024");
    EXPECT_EQ(volumes[0]["files"], 3);
    EXPECT_EQ(cli({"categories"}).out, "Photos/2024\nPhotos\n");

    // The folder's own path sits above its contents.
    const std::string inside = (folder.relative_path()).string();
    const auto ls = cli({"ls", "Vacances", inside});
    ASSERT_EQ(ls.status, 0) << ls.err;
    EXPECT_NE(ls.out.find("jour 1\tdossier\t1 000"), std::string::npos) << ls.out;
    EXPECT_NE(ls.out.find("archive.zip\tarchive"), std::string::npos);
    EXPECT_NE(ls.out.find("notes.txt\tdocument\t7\t"), std::string::npos);
    const auto tree = cli({"tree", id});
    EXPECT_NE(tree.out.find("plage.jpg\tdocument\t1 000"), std::string::npos);
    EXPECT_EQ(cli({"ls", id, "nulle/part"}).status, 1);

    // Without archive listing, the archive has no contents.
    const auto plain = cli({"scan", folder.string(), "--no-archives"});
    ASSERT_EQ(plain.status, 0);
    const std::string plainId = plain.out.substr(0, plain.out.find('\t'));
    const auto plainTree = cli({"tree", plainId});
    EXPECT_EQ(
        std::count(plainTree.out.begin(), plainTree.out.end(), '\n') + 2,  // "jour 1", plage.jpg
        std::count(tree.out.begin(), tree.out.end(), '\n'));
}

TEST_F(ScanCommand, AFirstRunCataloguesZipContentsAsTheReadmeSays) {
    // No settings file at all: the scan writes the initial one and lists the archive.
    const auto scan = cli({"scan", folder.string()});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_TRUE(fs::exists(dir.path() / "config" / "Quillmoor" / "Orvanex.reg"));
    const auto tree = cli({"tree", "Vacances"});
    // "jour 1/plage.jpg" on the disk, and again inside archive.zip.
    size_t found = 0;
    for (size_t at = 0; (at = tree.out.find("plage.jpg", at)) != std::string::npos; ++at) ++found;
    EXPECT_EQ(found, 2u) << tree.out;
}

TEST_F(ScanCommand, AnInterruptedScanKeepsNothing) {
    // The scan has no pause to press Ctrl+C in: the signal is held back (blocked) from
    // the start and reaches the program once it is ready for it, before its walk ends.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(ORVANEX_CLI, ORVANEX_CLI, "scan", folder.c_str(), nullptr);
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(cli({"volumes"}).out, "");
    const fs::path root = dir.path() / "home" / "Volumes";
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_FALSE(e.path().extension() == ".cat") << e.path();
}

TEST_F(ScanCommand, SaysWhatCouldNotBeRead) {
    fs::create_directories(folder / "ferme" / "dedans");
    std::ofstream(folder / "ferme" / "secret.txt") << "x";
    ::chmod((folder / "ferme").c_str(), 0);
    // Root reads every folder: the scan then runs as "nobody", in a catalog it may write.
    for (const fs::path& p : {dir.path(), dir.path() / "config"}) {
        fs::create_directories(p);
        ::chmod(p.c_str(), 0777);
    }
    ::chmod(dir.path().c_str(), 0777);
    std::vector<std::string> args = {ORVANEX_CLI, "scan", folder.string(), "--json"};
    if (::geteuid() == 0)
        args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const auto scan = test::runProgram(args, dir.path());
    ::chmod((folder / "ferme").c_str(), 0755);
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.err,
              "orvanex-cli: 1 folder or file could not be read; the volume lacks what it "
              "holds\n");
    const auto out = nlohmann::json::parse(scan.out);
    EXPECT_EQ(out["unreadable"], 1);
    EXPECT_TRUE(fs::exists(out["file"].get<std::string>()));
    const auto volumes = nlohmann::json::parse(cli({"volumes", "--json"}).out);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0]["files"], 3);  // secret.txt is not among them

    // Nothing to say when everything was read.
    const auto clean = cli({"scan", (folder / "jour 1").string(), "--json"});
    ASSERT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(nlohmann::json::parse(clean.out)["unreadable"], 0);
}

TEST_F(ScanCommand, AFolderScanSaysReplaceIsForDrives) {
    const auto scan = cli({"scan", folder.string(), "--replace", "yes"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.err.find("a folder scan always makes a new volume"), std::string::npos)
        << scan.err;
    ASSERT_EQ(cli({"scan", folder.string(), "--replace", "yes"}).status, 0);
    EXPECT_EQ(nlohmann::json::parse(cli({"volumes", "--json"}).out).size(), 2u);
}

// The kernel's file systems are no volumes: refused with exit code 1, and no volume file.
TEST_F(ScanCommand, RefusesProcAndSys) {
    for (const char* system : {"/proc", "/sys", "/proc/self"}) {
        const auto scan = cli({"scan", system});
        EXPECT_EQ(scan.status, 1) << system << scan.out;
        EXPECT_EQ(scan.out, "") << system;
        EXPECT_NE(scan.err.find(std::string("Le dossier \"") + system +
                                "\" fait partie d'un système de fichiers virtuel"),
                  std::string::npos)
            << scan.err;
    }
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "home"))
        EXPECT_NE(e.path().extension(), ".cat") << e.path();
    EXPECT_EQ(nlohmann::json::parse(cli({"volumes", "--json"}).out).size(), 0u);
}

TEST_F(ScanCommand, WatchRunsUntilCtrlC) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::execl(ORVANEX_CLI, ORVANEX_CLI, "watch", nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Its "watching" line comes once Ctrl+C is handled; a loaded machine may take a while.
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && ::read(pipeFds[0], &c, 1) == 1) said += c;
    EXPECT_NE(said.find("watching"), std::string::npos) << said;
    ::kill(pid, SIGINT);
    while (::read(pipeFds[0], &c, 1) == 1) {
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The bookmarks and the applications list belong to the window as much as to us: a scan
// that did not change them, even one that failed, leaves their files as they were, and a
// damaged list is moved aside before a scan's programs replace it.
TEST_F(ScanCommand, ScansKeepTheSharedStores) {
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    const std::vector<uint8_t> bookmarks =
        test::bookmarksFileBytes({test::treeElement(1, 0, "Vacances")});
    std::vector<uint8_t> applications = {'O', 'R', 'V', '4', 'A', 'P', 'P', 'L'};
    const auto none = test::leRecordListBytes({});
    applications.insert(applications.end(), none.begin(), none.end());
    test::writeFile(home / "Orvanex.personal", bookmarks);
    test::writeFile(home / "Orvanex.appli", applications);

    EXPECT_NE(cli({"scan", "Z:"}).status, 0);
    ASSERT_EQ(cli({"scan", folder.string()}).status, 0);
    EXPECT_EQ(test::readFile(home / "Orvanex.personal"), bookmarks);
    EXPECT_EQ(test::readFile(home / "Orvanex.appli"), applications);

    // A program found by the scan must go into the list: the damaged list goes aside first.
    std::vector<uint8_t> damaged = applications;
    damaged.push_back('!');
    test::writeFile(home / "Orvanex.appli", damaged);
    std::ofstream(folder / "outil.exe") << "MZ";
    test::writeTextFile(dir.path() / "config" / "Quillmoor" / "Orvanex.reg",
                        "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Quillmoor\\Orvanex\\Analyse]\r\n"
                        "\"UpdateApplications\"=hex:01\r\n");
    const auto scan = cli({"scan", folder.string()});
    ASSERT_EQ(scan.status, 0) << scan.err;
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(home))
        if (e.path().filename().string().rfind("Orvanex.appli.damaged-", 0) == 0)
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << scan.err;
    EXPECT_EQ(test::readFile(aside[0]), damaged);
    EXPECT_NE(scan.err.find(aside[0].string()), std::string::npos) << scan.err;
    EXPECT_NE(test::readFile(home / "Orvanex.appli"), damaged);
}

}  // namespace
}  // namespace orvanex
