/*
 * Checks how Drives turns a mount table, volume labels, UUIDs, removable flags and space figures
 * into lettered drives, over a fake DriveSystem whose answers are plain fields the tests set. The
 * fixture builds Drives over that fake, a DriveLetterMap that remembers letters, and a clock that
 * reads the fixture's now, so letter ages follow whatever now holds when list runs. The tests
 * check the listed drives, letter reuse and its serialized form, the volume record built for a
 * drive number, and the mapping of lettered paths to real paths.
 */
#include "scanner/drives.h"

#include <gtest/gtest.h>

namespace orvanex {
namespace {

// Stands in for the system; mounts sends the mountInfo text through the real parseMountInfo, so
// escapes and broken lines take the same path as in use.
class FakeSystem : public DriveSystem {
  public:
    std::string mountInfo;
    std::map<std::string, std::string> labelMap, uuidMap;
    std::set<std::string> removable;
    std::map<std::string, SpaceInfo> spaces;

    std::vector<MountEntry> mounts() override { return parseMountInfo(mountInfo); }
    std::map<std::string, std::string> labels() override { return labelMap; }
    std::map<std::string, std::string> uuids() override { return uuidMap; }
    bool isRemovable(const std::string& device) override { return removable.count(device) > 0; }
    // Only paths present in spaces have a size; any other mount point gets no SpaceInfo.
    std::optional<SpaceInfo> space(const std::string& path) override {
        const auto it = spaces.find(path);
        return it == spaces.end() ? std::nullopt : std::optional(it->second);
    }
    std::string homeFolder() override { return "/home/u"; }
};

// Lines in the kernel's mountinfo layout; \040 is an escaped space, and /dev/sdb1 appears twice,
// the second time as a bind of its /sub folder.
const char* kMounts =
    "21 27 0:20 / /proc rw - proc proc rw\n"
    "23 27 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
    "25 23 0:23 / /dev/shm rw - tmpfs tmpfs rw\n"
    "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
    "28 27 8:1 / /boot/efi rw - vfat /dev/vda1 rw\n"
    "29 27 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
    "40 27 8:17 / /media/u/MY\\040STICK rw - vfat /dev/sdb1 rw\n"
    "41 27 8:17 /sub /home/u/bound rw - vfat /dev/sdb1 rw\n"  // a bind mount of the stick
    "42 27 11:0 / /media/u/CDROM ro - iso9660 /dev/sr0 ro\n"
    "43 27 0:50 / /mnt/nas rw - nfs4 nas:/photos rw\n"
    "44 27 0:51 / /home/u/ram rw - tmpfs tmpfs rw\n"
    "45 27 8:33 / /data rw - ntfs3 /dev/sdc1 rw\n";

class DrivesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        system.mountInfo = kMounts;
        system.labelMap = {{"/dev/sdb1", "my stick"}, {"/dev/sr0", "Photos_2001"}};
        system.uuidMap = {{"/dev/sdb1", "ABCD-1234"},
                          {"/dev/sdc1", "0123456789ABCDEF"},
                          {"/dev/vda", "c0ffee00-1111-2222-3333-444455556666"}};
        system.removable = {"/dev/sdb1"};
        // Each SpaceInfo holds total, free and available bytes in that order, as the freeField
        // check below shows: the root has 100 GB, 40 GB free, and 38 GB the user may write.
        system.spaces = {{"/", {100ull << 30, 40ull << 30, 38ull << 30}},
                         {"/media/u/MY STICK", {1000000, 250000, 250000}}};
    }
    std::vector<Drive> list() { return drives.list(); }
    const Drive* find(const std::vector<Drive>& all, const std::string& mount) {
        for (const Drive& d : all)
            if (d.mountPoint == mount) return &d;
        return nullptr;
    }

    FakeSystem system;
    DriveLetterMap letters;
    int64_t now = 1000;
    // Declared after the fake system and letter map it refers to; the clock reads now at each
    // call, so a test moves time by assigning now.
    Drives drives{system, letters, [this] { return now; }};
};

TEST_F(DrivesTest, RealFileSystemsBecomeDrives) {
    const std::vector<Drive> all = list();
    std::vector<std::string> mounts;
    for (const Drive& d : all) mounts.push_back(std::string(1, d.letter) + " " + d.mountPoint);
    // Letters start at C in mount-table order; proc, devtmpfs, the /dev/shm tmpfs, /boot/efi, the
    // squashfs snap and the stick's bind mount give no drive.
    EXPECT_EQ(mounts, (std::vector<std::string>{"C /", "D /media/u/MY STICK", "E /media/u/CDROM",
                                                "F /mnt/nas", "G /home/u/ram", "H /data"}));
    struct Expect {
        const char* mount;
        uint8_t type;
        const char* label;
        uint32_t serial;
    };
    // Labels come out upper-cased, from the label map or else from the mount point's last
    // component; serials take the UUID's first eight hex digits, so ABCD-1234 gives 0xABCD1234.
    const Expect expected[] = {
        {"/", kDriveFixed, "", 0xC0FFEE00},
        {"/media/u/MY STICK", kDriveRemovable, "MY STICK", 0xABCD1234},
        {"/media/u/CDROM", kDriveOptical, "PHOTOS_2001", 0},
        {"/mnt/nas", kDriveRemote, "NAS", 0},
        {"/home/u/ram", kDriveRamDisk, "RAM", 0},
        {"/data", kDriveFixed, "DATA", 0x89ABCDEF},  // NTFS: the low half of its serial
    };
    for (const Expect& e : expected) {
        const Drive* d = find(all, e.mount);
        ASSERT_TRUE(d) << e.mount;
        EXPECT_EQ(d->type, e.type) << e.mount;
        EXPECT_EQ(d->label, e.label) << e.mount;
        EXPECT_EQ(d->serial, e.serial) << e.mount;
    }
}

TEST_F(DrivesTest, LettersAreRememberedAndReusedOldestFirst) {
    list();
    // The stick goes away and a new disk comes: the stick's letter stays reserved.
    system.mountInfo =
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "50 27 8:49 / /media/u/NEW rw - ext4 /dev/sdd1 rw\n";
    system.uuidMap["/dev/sdd1"] = "dddddddd-0000";
    now = 2000;
    // C is the root, D stays held by the absent stick and E to H by the drives seen at time 1000,
    // so the new disk gets I.
    EXPECT_EQ(list().back().letter, 'I');
    system.mountInfo = kMounts;
    EXPECT_EQ(find(list(), "/media/u/MY STICK")->letter, 'D');

    // Across runs, through the settings.
    DriveLetterMap restored = DriveLetterMap::parse(letters.serialize());
    EXPECT_EQ(restored.serialize(), letters.serialize());
    // The stick's letter is kept under a uuid: key, so the restored map gives D back.
    EXPECT_EQ(restored.letterFor("uuid:ABCD-1234", {}, 3000), 'D');
    // Malformed lines are dropped, leaving an empty map.
    EXPECT_TRUE(DriveLetterMap::parse("garbage\nC\t1\tx\n").serialize().empty());

    // When every letter is remembered, the one unseen the longest is given again.
    DriveLetterMap full;
    // Twenty-three keys fill D through Z: k0 gets D at time 100 and k22 gets Z at 122.
    for (int i = 0; i < 23; ++i) full.letterFor("k" + std::to_string(i), {}, 100 + i);
    EXPECT_EQ(full.letterFor("new", {}, 500), 'D');  // k0 was seen first and never since
    // k0's letter went to new, named in the second argument, so k0 gets E, k1's letter, which is
    // now the one unseen the longest.
    EXPECT_EQ(full.letterFor("k0", {"new"}, 600), 'E');
}

TEST_F(DrivesTest, VolumeInformationAndRealPaths) {
    list();
    // Drive numbers count A as 1, so 4 is D, the stick, and 3 is C.
    const auto stick = drives.volumeInformation(4);
    ASSERT_TRUE(stick);
    EXPECT_EQ(stick->label().view(), "MY STICK");
    EXPECT_EQ(stick->fileName().view(), "MY STICK.cat");
    EXPECT_EQ(stick->serial(), 0xABCD1234u);
    EXPECT_EQ(stick->driveType(), kDriveRemovable);
    EXPECT_EQ(stick->driveNumber(), 4);
    EXPECT_EQ(stick->origin(), 1);
    EXPECT_EQ(stick->capacityField(), 1000000u);
    // 1000000 bytes fit in 32 bits, so the capacity stays in bytes.
    EXPECT_FALSE(stick->flags() & vf::kFlagSizeInKb);
    const auto root = drives.volumeInformation(3);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->flags() & vf::kFlagSizeInKb);  // 100 GB needs more than 32 bits
    EXPECT_EQ(root->capacityField(), 100u << 20);
    // The space the user may still write, not the blocks kept for the administrator.
    EXPECT_EQ(root->freeField(), 38u << 20);
    // The root has no label, so the file name is built from its letter and a numbered suffix.
    EXPECT_EQ(root->fileName().view(), "C_VL0001.cat");
    // 26 is Z, which holds no drive, and 0 names no letter.
    EXPECT_FALSE(drives.volumeInformation(26));
    EXPECT_FALSE(drives.volumeInformation(0));

    // The letter maps to its mount point, backslashes become slashes and the Windows-1252 bytes
    // become UTF-8.
    EXPECT_EQ(drives.realPath("D:\\dossier\\\xE9t\xE9.txt"),
              "/media/u/MY STICK/dossier/\xC3\xA9t\xC3\xA9.txt");
    EXPECT_EQ(drives.realPath("c:\\etc\\..\\passwd"), "/etc/passwd");
    // A name's "/" stays inside its name, as the kernel shows it on a Mac OS volume.
    EXPECT_EQ(drives.realPath("D:\\a/../../../etc\\Images 1/2"),
              "/media/u/MY STICK/a:..:..:..:etc/Images 1:2");
    // A letter with no drive gives no path.
    EXPECT_EQ(drives.realPath("Z:\\x"), std::nullopt);
}

TEST(MountInfo, ParsesEscapesAndSkipsBrokenLines) {
    const auto m =
        parseMountInfo("36 35 98:0 /mnt1 /mnt\\0402 rw - ext3 /dev/r\\134oot rw\nbroken\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].mountPoint, "/mnt 2");
    EXPECT_EQ(m[0].root, "/mnt1");
    EXPECT_EQ(m[0].source, "/dev/r\\oot");
    // major is the number before the colon in 98:0.
    EXPECT_EQ(m[0].major, 98u);
}

}  // namespace
}  // namespace orvanex
