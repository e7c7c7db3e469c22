// Scans of real folders behind a fake drives layer: the stick is a folder of the test.
#include "scanner/scan_driver.h"
#include "catalog/text_codec.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "fake_drives.h"
#include "scan_support.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

using FakeDrives = test::FakeDrives;

// Answers the questions as told and runs the walk to its end (or stops it at once).
class TestUi : public ScanUi {
  public:
    Replace answer = kReplace;
    bool stopAtOnce = false;
    std::vector<std::string> said;
    void driveNotResponding() override { said.push_back("155"); }
    void alreadyCatalogued(const std::string& name) override { said.push_back("143 " + name); }
    Replace askReplace(const std::string& name) override {
        said.push_back("145 " + name);
        return answer;
    }
    void networkPathRefused() override { said.push_back("network"); }
    void virtualFileSystemRefused(const std::string& folder) override {
        said.push_back("virtual " + folder);
    }
    void runProgress(ScanJob& job, const std::string&, uint64_t) override {
        job.start();
        if (stopAtOnce) job.stop();
        job.wait(std::chrono::seconds(60));
    }
};

void touch(const fs::path& p, size_t size = 1) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << std::string(size, 'x');
}

class ScanDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stick = dir.path() / "media" / "STICK";
        touch(stick / "photos" / "plage.jpg", 100);
        touch(stick / "photos" / "mer.jpg", 200);
        touch(stick / "notes.txt", 10);
        system.list = {
            {"/dev/sdb1", stick.string(), "CLE", "ABCD-1234", {1000000, 400000, 400000}}};
        root = dir.path() / "Volumes";
        fs::create_directories(root / "Photos");
        stores.follow(catalog);
        catalog.load(root);
    }
    // `pause`: the worker's wait before walking; a stop within it comes before the walk.
    ScanDriver driver(std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        return ScanDriver({catalog, stores, drives, settings, ui, nullptr, [this] { return now; },
                           nullptr, pause});
    }
    std::map<std::string, std::vector<uint8_t>> snapshot() const {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) files[e.path().string()] = test::readFile(e.path());
        return files;
    }
    int32_t driveD() { return drives.list().at(1).number(); }

    test::TempDir dir;
    fs::path stick, root;
    FakeDrives system;
    DriveLetterMap letters;
    Drives drives{system, letters};
    Settings settings;
    TestUi ui;
    FixedAnswerPrompt quiet{false};
    test::NoTrash trash;
    Catalog catalog{quiet, trash};
    CatalogStores stores;
    int64_t now = 1700000000;
};

TEST_F(ScanDriverTest, ADriveBecomesANewVolume) {
    const ScanOutcome out = driver().scanDrive(driveD(), root / "Photos", false);
    ASSERT_EQ(out.status, ScanOutcome::kAdded) << out.error;
    EXPECT_EQ(out.volumeId, 1700000000);
    EXPECT_EQ(out.file, root / "Photos" / "CLEL0001.cat");  // the label over "D_VL0001"
    ASSERT_EQ(catalog.volumeCount(), 1);
    const VolumeRecord& r = catalog.descriptor(1).record;
    EXPECT_EQ(r.label().view(), "CLE");
    EXPECT_EQ(r.name().view(), "CLE");
    EXPECT_EQ(r.fileCount(), 3u);
    EXPECT_EQ(r.driveNumber(), 4);
    EXPECT_EQ(r.serial(), 0xABCD1234u);
    auto reader = catalog.openVolume(out.volumeId);
    ASSERT_TRUE(reader);
    EXPECT_GT(reader->recordsSize(), 0);
    // Another scan within the same second still gets its own identifier.
    system.list[0].space.available = 300000;
    ui.answer = ScanUi::kCreateAnother;
    const ScanOutcome second = driver().scanDrive(driveD(), root, false);
    ASSERT_EQ(second.status, ScanOutcome::kAdded);
    EXPECT_EQ(second.volumeId, 1700000001);
    EXPECT_EQ(catalog.volumeCount(), 2);
}

TEST_F(ScanDriverTest, AnUnchangedVolumeIsNotScannedAgain) {
    ASSERT_EQ(driver().scanDrive(driveD(), root, false).status, ScanOutcome::kAdded);
    const auto before = snapshot();
    EXPECT_EQ(driver().scanDrive(driveD(), root, false).status, ScanOutcome::kUnchanged);
    EXPECT_EQ(ui.said, (std::vector<std::string>{"143 CLE"}));
    settings.replaceConfirm = 1;
    EXPECT_EQ(driver().scanDrive(driveD(), root, true).status, ScanOutcome::kUnchanged);
    EXPECT_EQ(ui.said.size(), 1u);  // nothing shown at all
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ScanDriverTest, AChangedVolumeReplacedKeepsWhatTheUserAttached) {
    const ScanOutcome first = driver().scanDrive(driveD(), root / "Photos", false);
    ASSERT_EQ(first.status, ScanOutcome::kAdded);
    ASSERT_TRUE(catalog.renameVolume(first.volumeId, "Ma cl\xE9"));
    ASSERT_TRUE(setVolumeComment(catalog, first.volumeId, "La cl\xE9 bleue"));
    // A comment and a mark on plage.jpg, masking on notes.txt.
    auto reader = catalog.openVolume(first.volumeId);
    int32_t plageKey = -1;
    forEachItem(*reader, [&](VolumeReader& r) {
        ItemInfo info;
        decodeItemInfo(r, info);
        if (info.name.view() == "plage.jpg") {
            plageKey = r.cursor();
            r.commentCurrent("au soleil");
            r.changeFlags(vf::kFlagMarked, 0);
        }
        if (info.name.view() == "notes.txt") r.changeState(vf::kStateMasked, 0);
        return true;
    });
    ASSERT_TRUE(reader->save());
    const int32_t mark = stores.marks().create("Vacances", 0).id;
    stores.marks().addLink(first.volumeId, plageKey, mark);
    stores.marks().addLink(first.volumeId, -1, mark);
    ItemInfo volumeInfo;  // the volume's marks bit, as marking it sets it
    volumeInfo.volumeId = first.volumeId;
    volumeInfo.flags = vf::kFlagMarked;
    ASSERT_TRUE(writeBackItem(catalog, volumeInfo, std::nullopt));

    touch(stick / "nouveau.txt", 5000);
    system.list[0].space.available = 350000;
    now += 100;
    const ScanOutcome second = driver().scanDrive(driveD(), root, false);  // asked for the root
    ASSERT_EQ(second.status, ScanOutcome::kAdded) << second.error;
    EXPECT_EQ(ui.said, (std::vector<std::string>{"145 Ma cl\xC3\xA9"}));
    ASSERT_EQ(catalog.volumeCount(), 1);
    const VolumeDescriptor& d = catalog.descriptor(1);
    EXPECT_NE(d.id(), first.volumeId);
    EXPECT_EQ(d.category, root / "Photos");  // where the old one was
    EXPECT_EQ(d.record.name().view(), "Ma cl\xE9");
    EXPECT_EQ(d.record.fileCount(), 4u);
    EXPECT_TRUE(d.record.flags() & vf::kFlagMarked);
    EXPECT_FALSE(fs::exists(first.file));
    auto fresh = catalog.openVolume(d.id());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->comment(d.record.commentNumber()), "La cl\xE9 bleue");
    int32_t newKey = -1;
    forEachItem(*fresh, [&](VolumeReader& r) {
        ItemInfo info;
        decodeItemInfo(r, info);
        if (info.name.view() == "plage.jpg") {
            newKey = r.cursor();
            EXPECT_EQ(commentText(*fresh, info), "au soleil");
            EXPECT_TRUE(info.hasMarks());
        }
        if (info.name.view() == "notes.txt") {
            EXPECT_TRUE(info.masked());
        }
        return true;
    });
    EXPECT_TRUE(stores.marks().hasLink(d.id(), newKey, mark));
    EXPECT_TRUE(stores.marks().hasLink(d.id(), -1, mark));
    EXPECT_EQ(stores.marks().links().size(), 2u);
}

TEST_F(ScanDriverTest, StopLeavesTheCatalogAsItWas) {
    ASSERT_EQ(driver().scanDrive(driveD(), root, false).status, ScanOutcome::kAdded);
    touch(stick / "autre.txt", 99);
    system.list[0].space.available = 1;
    const auto before = snapshot();
    ui.stopAtOnce = true;
    EXPECT_EQ(driver(std::chrono::seconds(10)).scanDrive(driveD(), root, true).status,
              ScanOutcome::kStopped);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(catalog.volumeCount(), 1);
    ui.answer = ScanUi::kCancel;
    ui.stopAtOnce = false;
    EXPECT_EQ(driver().scanDrive(driveD(), root, false).status, ScanOutcome::kCancelled);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ScanDriverTest, FolderScans) {
    // The root of a drive: one folder without a name, the contents below it.
    ScanOutcome out = driver().scanFolder(stick, root);
    ASSERT_EQ(out.status, ScanOutcome::kAdded) << out.error;
    auto reader = catalog.openVolume(out.volumeId);
    ASSERT_TRUE(reader);
    std::vector<std::pair<int, std::string>> rows;
    forEachItem(*reader, [&](VolumeReader& r) {
        ItemInfo info;
        decodeItemInfo(r, info);
        rows.emplace_back(r.level(), info.name.str());
        return true;
    });
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::pair<int, std::string>{1, ""}));
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i].first, 2);
    EXPECT_EQ(catalog.descriptor(catalog.findVolume(out.volumeId)).record.driveType(),
              kDriveFolder);
    EXPECT_EQ(catalog.descriptor(catalog.findVolume(out.volumeId)).record.label().view(), "CLE");

    // A folder inside: its path below the drive as folders, its name as the volume's.
    now += 10;
    out = driver().scanFolder(stick / "photos", root);
    ASSERT_EQ(out.status, ScanOutcome::kAdded);
    const VolumeRecord& r = catalog.descriptor(catalog.findVolume(out.volumeId)).record;
    EXPECT_EQ(r.name().view(), "photos");
    EXPECT_EQ(r.capacity(), 300u);  // the size of the outermost folder
    EXPECT_EQ(r.freeSpace(), 0u);
    EXPECT_EQ(out.file.filename(), "photos.cat");

    // A long name of characters Windows-1252 lacks is cut between characters, with "...".
    const std::string longName = "日本語のフォルダの名前はとても長い";
    touch(stick / longName / "a.txt");
    now += 10;
    out = driver().scanFolder(stick / longName, root);
    ASSERT_EQ(out.status, ScanOutcome::kAdded);
    const std::string cut(
        catalog.descriptor(catalog.findVolume(out.volumeId)).record.name().view());
    EXPECT_LE(cut.size(), 31u);
    EXPECT_EQ(fromStoredText(cut), "日本語のフォルダ...");

    EXPECT_EQ(driver().scanFolder("//serveur/partage", root).status, ScanOutcome::kRefused);
    EXPECT_EQ(ui.said, (std::vector<std::string>{"network"}));
    EXPECT_EQ(driver().scanFolder(dir.path() / "absent", root).status, ScanOutcome::kFailed);
}

TEST(VirtualFileSystems, TheKernelsOwnAreToldFromVolumes) {
    struct Case {
        uint32_t magic;
        const char* mountType;
        bool isVirtual;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0x9FA0, "proc", true},
             {0x62656572, "sysfs", true},
             {0x27E0EB, "cgroup", true},
             {0x63677270, "cgroup2", true},
             {0x64626720, "debugfs", true},
             {0x74726163, "tracefs", true},
             {0x1CD1, "devpts", true},
             {0x19800202, "mqueue", true},    // a magic <linux/magic.h> does not hold
             {0x62656570, "", true},          // configfs, known by its magic alone
             {0x01021994, "devtmpfs", true},  // /dev answers statfs as tmpfs
             {0x01021994, "tmpfs", false},    // a RAM disk is a volume
             {0x858458F6, "ramfs", false},
             {0xEF53, "ext4", false},
             {0x4D44, "vfat", false},
             {0x65735546, "fuse.sshfs", false},
             {0x6969, "nfs", false},
             {0x794C7630, "overlay", false},  // the root of a container
         })
        EXPECT_EQ(isVirtualFileSystem(c.magic, c.mountType), c.isVirtual)
            << std::hex << c.magic << " " << c.mountType;
}

// /proc, and a drive or folder of a file system the mount table calls devtmpfs, are
// refused with a message before anything is saved or written.
TEST_F(ScanDriverTest, AVirtualFileSystemIsRefusedAndNothingChanges) {
    const auto before = snapshot();
    int saves = 0;
    ScanDriver counting({catalog, stores, drives, settings, ui, nullptr, [this] { return now; },
                         [&saves] { ++saves; }});
    EXPECT_EQ(counting.scanFolder("/proc", root).status, ScanOutcome::kRefused);
    EXPECT_EQ(counting.scanFolder("/proc/self", root).status, ScanOutcome::kRefused);

    struct stat st {};
    ASSERT_EQ(::stat(stick.c_str(), &st), 0);
    system.systemMounts.push_back(
        {major(st.st_dev), minor(st.st_dev), "/", "/dev", "devtmpfs", "udev"});
    EXPECT_EQ(counting.scanFolder(stick / "photos", root).status, ScanOutcome::kRefused);
    EXPECT_EQ(counting.scanDrive(driveD(), root, false).status, ScanOutcome::kRefused);

    EXPECT_EQ(ui.said, (std::vector<std::string>{"virtual /proc", "virtual /proc/self",
                                                 "virtual " + (stick / "photos").string(),
                                                 "virtual " + stick.string()}));
    EXPECT_EQ(saves, 1);  // the drive scan's first step, before anything is known
    EXPECT_EQ(catalog.volumeCount(), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ScanDriverTest, ADriveWithoutSerialNorLabelIsANewVolumeEveryTime) {
    // The folder volume was a part of the drive scanned afterwards, and nothing in a
    // drive without serial number or label says it was catalogued before.
    const ScanOutcome folder = driver().scanFolder(stick / "photos", root);
    ASSERT_EQ(folder.status, ScanOutcome::kAdded) << folder.error;
    // Like the root file system of a container: no UUID, hence serial 0, and no label
    // (nor a last component of the mount point to take one from).
    system.list[0].label.clear();
    system.list[0].mount = stick.string() + "/";
    system.list[0].uuid = "none";
    const std::string base = std::string(1, char('A' + driveD() - 1)) + "_VL0001";
    now += 10;
    const ScanOutcome first = driver().scanDrive(driveD(), root, true);
    ASSERT_EQ(first.status, ScanOutcome::kAdded) << first.error;
    EXPECT_TRUE(fs::exists(folder.file));
    EXPECT_TRUE(catalog.findVolume(folder.volumeId));
    // Named after its file, without the extension.
    EXPECT_EQ(first.file.filename(), base + ".cat");
    const VolumeRecord& r = catalog.descriptor(catalog.findVolume(first.volumeId)).record;
    EXPECT_EQ(r.name().view(), base);
    EXPECT_EQ(r.label().view(), base);
    EXPECT_EQ(r.fileName().view(), base + ".cat");

    now += 10;
    system.list[0].space.available = 100;
    const ScanOutcome second = driver().scanDrive(driveD(), root, true);
    ASSERT_EQ(second.status, ScanOutcome::kAdded) << second.error;
    EXPECT_EQ(second.file.filename(), base + "1.cat");
    EXPECT_EQ(catalog.volumeCount(), 3);
    EXPECT_TRUE(fs::exists(first.file));
    EXPECT_TRUE(ui.said.empty());  // nothing was asked
}

// A scan killed at any moment, walking, writing or replacing: every volume file in the
// catalog is whole, and the volume is there, old or new.
TEST_F(ScanDriverTest, KilledAtAnyMomentLeavesNoHalfVolume) {
    for (int i = 0; i < 3000; ++i) touch(stick / "lot" / ("f" + std::to_string(i) + ".txt"), 10);
    ASSERT_EQ(driver().scanDrive(driveD(), root, false).status, ScanOutcome::kAdded);
    // How long a whole replacing scan takes in a child, as the rounds below run: the
    // kills are spread over that time and a little beyond.
    auto runChild = [this] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            driver().scanDrive(driveD(), root, true);
            stores.save();
            ::_exit(0);
        }
        return pid;
    };
    system.list[0].space.available -= 1000;
    const auto start = std::chrono::steady_clock::now();
    ::waitpid(runChild(), nullptr, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    catalog.load(root);
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        system.list[0].space.available -= 1000;  // changed: every scan replaces
        now += 10;
        const pid_t pid = runChild();
        ::usleep(useconds_t(whole.count() * round / (kRounds - 6)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        Catalog after(quiet, trash);
        ASSERT_TRUE(after.load(root));
        int found = 0;
        for (int32_t v = 1; v <= after.volumeCount(); ++v) {
            const VolumeDescriptor& d = after.descriptor(v);
            VolumeFileImage image;
            const VolumeReadResult read = readVolumeFile(d.file(), image);
            EXPECT_EQ(read.status, VolumeReadStatus::Ok) << d.file() << ": " << read.error;
            if (d.record.label().view() == "CLE") ++found;
        }
        EXPECT_GE(found, 1) << "round " << round;
        catalog.load(root);  // the next round starts from what is on disk
    }
}

// Writers of one catalog at once, each a program of its own: a replacing scan of the
// stick, two folder scans within the same second, and a rename of the stick's volume.
// Whatever order they take, identifiers stay distinct, the replaced volume does not come
// back and no volume is lost.
TEST_F(ScanDriverTest, ConcurrentWritersKeepTheCatalogWhole) {
    for (int i = 0; i < 300; ++i) touch(stick / "lot" / ("f" + std::to_string(i) + ".txt"), 10);
    ASSERT_EQ(driver().scanDrive(driveD(), root, false).status, ScanOutcome::kAdded);
    enum Job { kReplace, kFolder, kRename };
    int expected = 1;
    for (int round = 0; round < 8; ++round) {
        system.list[0].space.available -= 1000;  // every round's drive scan replaces
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (Job job : {kReplace, kFolder, kFolder, kRename}) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(gate[1]);
                char c;
                (void)::read(gate[0], &c, 1);  // all start when the parent opens the gate
                Catalog mine(quiet, trash);
                CatalogStores myStores;
                myStores.follow(mine);
                mine.load(root);
                TestUi myUi;
                ScanDriver d({mine, myStores, drives, settings, myUi, nullptr,
                              [this] { return now; }, nullptr, std::chrono::milliseconds(0)});
                bool ok = true;
                if (job == kReplace)
                    ok = d.scanDrive(driveD(), root, true).status == ScanOutcome::kAdded;
                else if (job == kFolder)
                    ok = d.scanFolder(stick / "photos", root / "Photos").status ==
                         ScanOutcome::kAdded;
                else
                    for (int32_t v = 1; v <= mine.volumeCount(); ++v)
                        if (mine.descriptor(v).record.label().view() == "CLE")
                            mine.renameVolume(mine.descriptor(v).id(), "R" + std::to_string(round));
                ::_exit(ok ? 0 : 1);
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        expected += 2;

        Catalog after(quiet, trash);
        ASSERT_TRUE(after.load(root));
        EXPECT_EQ(after.volumeCount(), expected) << "round " << round;
        std::set<int32_t> ids;
        int sticks = 0;
        for (int32_t v = 1; v <= after.volumeCount(); ++v) {
            const VolumeDescriptor& d = after.descriptor(v);
            ids.insert(d.id());
            VolumeFileImage image;
            EXPECT_EQ(readVolumeFile(d.file(), image).status, VolumeReadStatus::Ok) << d.file();
            if (d.record.label().view() == "CLE") ++sticks;
        }
        EXPECT_EQ(ids.size(), size_t(after.volumeCount())) << "round " << round;
        EXPECT_EQ(sticks, 1) << "round " << round;
        EXPECT_TRUE(after.problems().empty());
    }
}

TEST(ScanProgress, PercentRule) {
    EXPECT_EQ(scanPercent(5, 0), 100);
    EXPECT_EQ(scanPercent(500, 1000), 50);
    EXPECT_EQ(scanPercent(2048000, 4096000), 50);
    EXPECT_EQ(scanPercent(uint64_t(3) << 40, uint64_t(6) << 40), 50);  // no overflow
    EXPECT_EQ(scanPercent(2000, 1000), 100);
}

}  // namespace
}  // namespace orvanex

namespace orvanex {
namespace {

TEST(ScanJobDisplay, TheFolderBeingReadIsShownAsAPathOfTheMountedFileSystem) {
    test::TempDir dir;
    const fs::path root = dir.path() / "Photos d'été";
    // A name Windows-1252 cannot hold is marked on its own within the stored path.
    touch(root / "Vidéos" / "日本" / "plage.mp4");
    WalkProgress progress;
    DirectoryWalk walk({}, progress);
    // A folder scan walks the real folder; its records sit below the folder's own path.
    ScanJob job(walk, root, 3, toStoredText("\\tmp\\Photos d'été"), std::chrono::milliseconds(0));
    job.start();
    job.join();
    EXPECT_EQ(job.currentRealFolder(), (root / "Vidéos" / "日本").string());
    EXPECT_EQ(job.currentFolder(),
              toStoredText("\\tmp\\Photos d'été\\Vidéos") + "\\" + toStoredText("日本"));
}

}  // namespace
}  // namespace orvanex
