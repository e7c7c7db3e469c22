// The command line on files that are not what their names say: FIFOs and devices under the
// names of our files, a settings file too large, a volume file whose header announces far
// more than it holds. Each command ends at once with a message and its exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "catalog/volume_file.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

struct GuardedRun : test::ProgramRun {
    // The child's peak resident memory (wait4). The kernel counts in it the memory of this
    // test process up to the child's exec, a few tens of megabytes: bounds on it are loose.
    long maxRssKb = 0;
};

// Runs the program with its output caught. A command that hangs (the fault these tests
// look for) is killed after two minutes so that the run ends: a guard only, never a
// measure; it then gives the status -1.
GuardedRun runGuarded(std::vector<std::string> args, const fs::path& scratch) {
    const auto outPath = scratch / ".run-stdout", errPath = scratch / ".run-stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GuardedRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int raw = 0;
        rusage usage{};
        while (::wait4(pid, &raw, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > deadline) ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.maxRssKb = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto out = test::readFile(outPath), err = test::readFile(errPath);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

class OddFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        root = dir.path() / "Volumes";
        fs::create_directories(root);
        fs::create_directories(settings.parent_path());
        VolumeRecord v;
        v.setIdentifier(10);
        v.setLabel("DISQUE");
        RecordsBlockBuilder records;
        NewItem file;
        file.name = "a.txt";
        records.append(file);
        ASSERT_TRUE(writeNewVolumeFile(root, 'D', v, records, RecordList()).ok);
    }
    GuardedRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return runGuarded(args, dir.path());
    }
    // The most a command may take over the program's own footprint (which the sanitizers
    // of a test build make large, and which grows with the program): a command that read
    // what it must not would take hundreds of megabytes more.
    long memoryCeilingKb() {
        if (!footprintKb_) footprintKb_ = cli({"--version"}).maxRssKb;
        return footprintKb_ + 100 * 1024;
    }
    long footprintKb_ = 0;
    static bool isFifo(const fs::path& p) {
        return fs::symlink_status(p).type() == fs::file_type::fifo;
    }

    test::TempDir dir;
    fs::path root;
    fs::path settings = dir.path() / "config" / "Quillmoor" / "Orvanex.reg";
};

TEST_F(OddFiles, FifosUnderOurNamesAreRefusedNotWaitedOn) {
    const fs::path volume = root / "x.cat", marks = root / "Orvanex.mark";
    ASSERT_EQ(::mkfifo(volume.c_str(), 0600), 0);
    const GuardedRun inspect = cli({"inspect", volume.string()});
    EXPECT_EQ(inspect.status, 2);
    EXPECT_EQ(inspect.err, "orvanex-cli: " + volume.string() + ": cannot open " + volume.string() +
                               ": not a regular file\n");
    // The catalog is listed without it.
    GuardedRun volumes = cli({"volumes"});
    EXPECT_EQ(volumes.status, 0) << volumes.err;
    EXPECT_NE(volumes.out.find("DISQUE"), std::string::npos);

    // The marks file: the commands end; what a marks file that cannot be read means is
    // the marks' own business, but it is never replaced by a file here.
    ASSERT_EQ(::mkfifo(marks.c_str(), 0600), 0);
    for (const char* command : {"volumes", "marks"})
        EXPECT_NE(cli({command}).status, -1) << command;
    EXPECT_TRUE(isFifo(marks));
    fs::remove(marks);

    // The settings file: refused with a message, left as it is; the command does its job.
    fs::remove(settings);  // written by the first command
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    volumes = cli({"volumes"});
    EXPECT_EQ(volumes.status, 0);
    EXPECT_NE(volumes.out.find("DISQUE"), std::string::npos);
    EXPECT_EQ(volumes.err, "orvanex-cli: the settings file " + settings.string() +
                               " was not read (not a regular file); it is left as it is and "
                               "the initial settings are used\n");
    EXPECT_TRUE(isFifo(settings));
    EXPECT_FALSE(fs::exists(settings.string() + ".bad"));
}

TEST_F(OddFiles, ASettingsFileThatNeverEndsOrIsTooLargeIsRefusedAndKept) {
    // A link to /dev/zero used to be read until memory ran out.
    fs::create_symlink("/dev/zero", settings);
    GuardedRun run = cli({"volumes"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("(not a regular file)"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_symlink(settings));
    fs::remove(settings);
    // 50 MB of settings cost seven times their size; nothing of them is read now.
    test::writeTextFile(settings, "Windows Registry Editor Version 5.00\r\n");
    fs::resize_file(settings, 50 << 20);
    run = cli({"volumes"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("(larger than 1 MB)"), std::string::npos) << run.err;
    EXPECT_EQ(fs::file_size(settings), uint64_t{50} << 20);
    EXPECT_LT(run.maxRssKb, memoryCeilingKb());
}

// A 676-byte header announcing 1.5 GB of records, in a sparse file of that size: the volume
// is mapped, not copied, and its walk stops at the first record, of length 0.
TEST_F(OddFiles, AHugeRecordsBlockInASparseFileIsDamagedAndCostsNoMemory) {
    const uint32_t announced = 1536u << 20;
    VolumeRecord v;
    v.setIdentifier(20);
    v.setLabel("SPARSE");
    v.setName("SPARSE");
    v.setFileName("SPARSE.cat");
    v.setRecordsSize(announced);
    const std::array<uint8_t, vf::kHeaderSize> header = buildHeader(v, {676, 676 + announced});
    const fs::path file = root / "SPARSE.cat";
    test::writeFile(file, {header.begin(), header.end()});
    fs::resize_file(file, 676 + uint64_t{announced} + 8);  // an empty comment list after it

    for (const std::vector<std::string>& command : {std::vector<std::string>{"ls", "SPARSE"},
                                                    {"inspect", file.string()},
                                                    {"inspect", "--json", file.string()}}) {
        const GuardedRun run = cli(command);
        EXPECT_EQ(run.status, 2) << command[0];
        EXPECT_TRUE(run.out.empty()) << command[0];
        EXPECT_NE(run.err.find("record at key 0: record length 0"), std::string::npos) << run.err;
        // It used to take the whole 1.5 GB.
        EXPECT_LT(run.maxRssKb, memoryCeilingKb()) << command[0];
    }
}

}  // namespace
}  // namespace orvanex
