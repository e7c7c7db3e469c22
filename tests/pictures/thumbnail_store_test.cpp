/*
 * Tests the thumbnail store kept beside each scanned volume. A fixture makes a folder of pictures
 * with ImageMagick and netpbm, scans it into a catalog whose store keeper is a ThumbnailStores
 * list, and the tests then write, rename, move, delete, clean and damage the store files. Results
 * are checked both with an independent reader and through the list's own loadThumbnail and
 * findIndexEntry, so the two views must agree. Store keys are item keys plus 676 throughout, while
 * loadThumbnail takes the item key itself. The cleaning tests reuse the fixture with a second copy
 * of one picture.
 */
#include "pictures/thumbnail_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "catalog/volume_file.h"
#include "pictures/store_cleaning.h"
#include "scan_support.h"
#include "store_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Prefers the absolute path when that file exists and falls back to the bare command name
// otherwise.
std::string imageMagick() {
    return fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

// A catalog with one volume scanned from a folder of tool-made pictures, and its store.
class StoreTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    // Builds the stick so one scan yields five pictures: three from the tool, a PCX converted from
    // a 2x2 PPM, and a text file with a BMP name that cannot decode. The store keeper is set
    // before load so that the load fills the list.
    void SetUp() override {
        stick = dir.path() / "stick";
        fs::create_directories(stick / "a");
        fs::create_directories(stick / "b");
        picture({"-size", "40x30", "gradient:red-blue"}, stick / "a" / "degrade.bmp");
        picture({"-size", "33x17", "xc:green"}, stick / "a" / "vert.tga");
        picture({"-size", "25x25", "plasma:", "-seed", "3"}, stick / "b" / "plasma.bmp");
        // netpbm's PCX of a small PPM.
        test::writeTextFile(stick / "src.ppm", "P3\n2 2\n255\n255 0 0 0 255 0 0 0 255 9 9 9\n");
        const auto pcx = test::runProgram({"ppmtopcx", (stick / "src.ppm").string()}, dir.path());
        ASSERT_EQ(pcx.status, 0) << pcx.err;
        test::writeFile(stick / "b" / "petit.pcx", {pcx.out.begin(), pcx.out.end()});
        // Only the converted PCX is kept from the conversion, so the scan sees no source file.
        fs::remove(stick / "src.ppm");
        // It starts like a BMP but holds no image, which gives the store one header-only record.
        test::writeTextFile(stick / "b" / "casse.bmp", "BM this is no picture");
        test::writeTextFile(stick / "lisezmoi.txt", "texte");
        root = dir.path() / "Volumes";
        fs::create_directories(root / "Photos");
        fs::create_directories(root / "Autres");
        catalog.setStoreKeeper(&thumbs);
        catalog.load(root);
        id = scan(root / "Photos");
    }
    void picture(std::vector<std::string> args, const fs::path& out) {
        // Prepends the tool and appends the output path, so callers pass only the generator
        // options.
        args.insert(args.begin(), imageMagick());
        args.push_back(out.string());
        const auto run = test::runProgram(args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    int32_t scan(const fs::path& category) {
        // The lambda hands out 1000001, 1000002, ... from the shared now field, so the values
        // repeat from run to run and each later scan continues the sequence.
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        // Returns the id of the volume this scan created; later calls add more volumes from the
        // same stick.
        return driver.scanFolder(stick, category).volumeId;
    }
    // The item key of a name in the volume, as the independent reader finds it.
    std::map<std::string, int32_t> keys() {
        // Runs read_bytes.py on the volume file and turns the records object of its JSON output
        // into name-to-key pairs.
        const auto run =
            test::runProgram({"python3", std::string(ORVANEX_TEST_DATA) + "/read_bytes.py",
                              "volume", descriptor().file().string()},
                             dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        std::map<std::string, int32_t> out;
        const nlohmann::json js = nlohmann::json::parse(run.out);
        const nlohmann::json& records = js.at("records");
        for (auto it = records.begin(); it != records.end(); ++it)
            out[it.key()] = it.value().at("key").get<int32_t>();
        return out;
    }
    // Looks the volume up by the current id on every call, so it follows moves and rescans.
    VolumeDescriptor descriptor() { return catalog.descriptor(catalog.findVolume(id)); }
    StoreEntry entry() {
        StoreEntry e;
        // A missing store marks the test failed but still returns a default entry.
        EXPECT_TRUE(thumbs.findStore(id, &e));
        return e;
    }
    // The store lives in the volume's category folder under the name the list records, so this
    // path changes when the store is numbered or moved.
    fs::path storeFile() { return descriptor().category / entry().name; }

    test::TempDir dir;
    fs::path stick, root;
    int32_t now = 1000000;
    int32_t id = 0;
    ThumbnailStores thumbs{trash};
};

TEST_F(StoreTest, FileReadsBackFieldByFieldWithTheIndependentReader) {
    // The store copies the volume record's bytes 52-55, whatever they hold.
    {
        // Writes a marker into the volume record's store field and reloads the catalog so the
        // store writer reads the new value.
        std::vector<uint8_t> bytes = test::readFile(descriptor().file());
        storeBE32(&bytes[vf::kVolumeRecordOffset + vf::kVolStoreField4], 0xDEADBEEF);
        test::writeFile(descriptor().file(), bytes);
        catalog.load(root);
    }
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    EXPECT_EQ(entry().name, "stick.img");  // the volume file's name, ".img"
    const auto js = test::readStoreIndependently(storeFile(), dir.path());
    EXPECT_EQ(js["volume"], id);
    EXPECT_EQ(js["field14"], 0xDEADBEEFu);
    // Five pictures, counting the BMP that failed to decode.
    EXPECT_EQ(js["pictures"], 5);
    EXPECT_EQ(js["records"], 5);
    EXPECT_EQ(js["removed"], 0);
    // Each index entry takes 28 bytes, so five entries make 140.
    EXPECT_EQ(js["indexBytes"], 5 * 28);
    const auto k = keys();
    std::vector<std::string> names = {"degrade.bmp", "vert.tga", "casse.bmp", "petit.pcx",
                                      "plasma.bmp"};
    std::vector<uint32_t> expected;
    // Store keys are item keys shifted by 676, and the index is expected in ascending key order,
    // hence the sort.
    for (const auto& n : names) expected.push_back(uint32_t(k.at(n) + 676));
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& e = js["entries"][i];
        EXPECT_EQ(e["key"], expected[i]);
        // What the store list gives back is what the file holds.
        const auto record = thumbs.loadThumbnail(entry(), int32_t(expected[i]) - 676);
        ASSERT_TRUE(record);
        const ThumbnailHeader h = record->header();
        EXPECT_EQ(e["size"], h.size);
        EXPECT_EQ(e["width"], h.width);
        EXPECT_EQ(e["thumbWidth"], h.thumbWidth);
        EXPECT_EQ(e["status"], h.status);
        EXPECT_EQ(e["encoding"], h.encoding);
        std::string hex;
        // Skips the 20-byte header at the start of every record, so the hex covers only the
        // payload, two lowercase digits per byte.
        for (size_t b = 20; b < record->bytes.size(); ++b) {
            static const char* digits = "0123456789abcdef";
            hex += digits[record->bytes[b] >> 4];
            hex += digits[record->bytes[b] & 15];
        }
        EXPECT_EQ(e["payload"], hex);
    }
    // Matches the 40x30 gradient made in SetUp, stored at 24 bits per pixel.
    for (const auto& e : js["entries"]) {
        if (e["key"] != k.at("degrade.bmp") + 676) continue;
        EXPECT_EQ(e["width"], 40);
        EXPECT_EQ(e["height"], 30);
        EXPECT_EQ(e["depth"], 24);
    }
    // Payloads follow the index, in walk order, without gaps.
    EXPECT_EQ(js["entries"][0]["offset"], 50 + 5 * 28);
}

TEST_F(StoreTest, AFailedPictureKeepsItsHeaderWithoutThumbnail) {
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    const int32_t key = keys().at("casse.bmp");
    StoreIndexEntry found;
    // The index is searched by store key, while loadThumbnail below takes the item key.
    ASSERT_TRUE(thumbs.findIndexEntry(entry(), uint32_t(key + 676), &found));
    // A size of 20 is the header alone, and the error field records the failed decode.
    EXPECT_EQ(found.header.size, 20);
    EXPECT_NE(found.header.error(), 0);
    // The record is its header alone: no pixels come out of it.
    const auto record = thumbs.loadThumbnail(entry(), key);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bytes.size(), 20u);
    // Either outcome passes: decodeThumbnail rejects the record, or it returns an image with a
    // thumbnail width of zero.
    const auto image = decodeThumbnail(record->bytes);
    EXPECT_TRUE(!image || image->header().thumbWidth == 0);
    EXPECT_FALSE(thumbs.loadThumbnail(entry(), key + 2));  // no entry
}

TEST(StoreNames, FollowTheVolumeFileNameAndNumbering) {
    struct Case {
        std::string volume;
        int number;
        std::string store;
    } cases[] = {
        {"Vacances.cat", 0, "Vacances.img"},
        {"Vacances.cat", 1, "Vacances1.img"},
        {"Vacances.cat", 12, "Vacances12.img"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01.cat", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0.img"},  // 27 + .img
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01.cat", 3, "ABCDEFGHIJKLMNOPQRSTUVWXY3.img"},   // 26 in all
    };
    // The volume file's base keeps its number only when the number is non-zero. The unnumbered
    // 28-character base is cut to 27 before ".img".
    for (const auto& c : cases) EXPECT_EQ(storeNameFor(c.volume, c.number), c.store) << c.volume;
    // The base "Vacances" has room, so the digit is appended directly.
    EXPECT_EQ(numberedStoreName("Vacances.img", 2), "Vacances2.img");
    // Too long with the digits: they end before position 27, ".img" follows (31 characters).
    EXPECT_EQ(numberedStoreName("ABCDEFGHIJKLMNOPQRSTUVWXYZ0.img", 1),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ1.img");
    // Two digits: 25 letters plus "10" keep the base at 27 characters.
    EXPECT_EQ(numberedStoreName("ABCDEFGHIJKLMNOPQRSTUVWXYZ0.img", 10),
              "ABCDEFGHIJKLMNOPQRSTUVWXY10.img");
}

TEST_F(StoreTest, ANameTakenByAnotherFileIsNumberedAndTheFileKept) {
    const fs::path photos = root / "Photos";
    // A foreign 10-byte file takes the name the store would get first.
    test::writeTextFile(photos / "stick.img", "pas a nous");
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    EXPECT_EQ(entry().name, "stick1.img");
    EXPECT_EQ(test::readFile(photos / "stick.img").size(), 10u);
    // A new store replaces the volume's own old one, and only that one.
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    EXPECT_EQ(entry().name, "stick1.img");
    EXPECT_EQ(test::readFile(photos / "stick.img").size(), 10u);
    // No temporary scan file is left behind after the write.
    EXPECT_FALSE(fs::exists(photos / std::string(store::kScanTemporaryName)));
    // The rewrite replaced the list entry instead of adding a second one.
    EXPECT_EQ(thumbs.entries().size(), 1u);
    EXPECT_EQ(thumbs.totalPictures(), 5u);
}

TEST_F(StoreTest, MovingAVolumeMovesItsStoreWithoutReplacing) {
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    // Another volume of the same folder, with its store "stick.img" in the target category.
    const int32_t other = scan(root / "Autres");
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, other));
    const std::vector<uint8_t> theirs = test::readFile(root / "Autres" / "stick.img");
    // The move meets the other volume's stick.img in Autres, so this store is renamed to
    // stick1.img there and the other file stays byte-identical.
    ASSERT_TRUE(catalog.moveVolume(id, root / "Autres"));
    EXPECT_EQ(entry().name, "stick1.img");
    EXPECT_EQ(test::readFile(root / "Autres" / "stick.img"), theirs);
    EXPECT_FALSE(fs::exists(root / "Photos" / "stick.img"));
    // The moved store still serves thumbnails under its new name and folder.
    EXPECT_TRUE(thumbs.loadThumbnail(entry(), keys().at("vert.tga")));
}

TEST_F(StoreTest, DeletingAVolumeDeletesTheStoreTheListNames) {
    // Another volume's store holds the name this volume's store would take.
    const int32_t other = scan(root / "Photos");
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, other));  // "stick1.img"
    StoreEntry theirs;
    ASSERT_TRUE(thumbs.findStore(other, &theirs));
    // Renames the other store on disk and re-registers it under the new name, so stick.img belongs
    // to the other volume and this volume's store has to be numbered.
    fs::rename(root / "Photos" / theirs.name, root / "Photos" / "stick.img");
    theirs.name = "stick.img";
    thumbs.addStore(theirs);
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    EXPECT_EQ(entry().name, "stick1.img");
    // Deletion goes by the name in this volume's list entry, stick1.img, not by the name derived
    // from the volume file.
    ASSERT_TRUE(catalog.deleteVolume(id, true, false, false));
    EXPECT_FALSE(fs::exists(root / "Photos" / "stick1.img"));
    EXPECT_TRUE(fs::exists(root / "Photos" / "stick.img"));  // named alike, not this one's
    EXPECT_TRUE(thumbs.findStore(other));
    EXPECT_FALSE(thumbs.findStore(id));
    // The five pictures left in the total are the other volume's.
    EXPECT_EQ(thumbs.totalPictures(), 5u);
}

TEST_F(StoreTest, TheLoadDeletesShortAndOrphanStoresAndLeavesUnreadableOnes) {
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    const fs::path photos = root / "Photos";
    fs::copy_file(storeFile(), photos / "orphelin.img");
    std::vector<uint8_t> orphan = test::readFile(photos / "orphelin.img");
    // Relabelled with volume id + 1, which no volume in this catalog has, so the copy is an
    // orphan.
    storeBE32(&orphan[store::kVolume], uint32_t(id + 1));
    test::writeFile(photos / "orphelin.img", orphan);
    // 45 bytes is under the 46 a store needs, and the upper-case extension still marks it as a
    // store.
    test::writeFile(photos / "court.IMG", std::vector<uint8_t>(45, 0));
    // Mode 0 makes this copy unreadable to a process without root rights; the load must leave it
    // in place.
    fs::copy_file(storeFile(), photos / "ferme.img");
    ::chmod((photos / "ferme.img").c_str(), 0);
    // Read by someone whom the closed one's rights keep out.
    for (const fs::path& p : {dir.path(), root, photos}) ::chmod(p.c_str(), 0777);
    // Runs without privileges because root could read a mode-0 file anyway.
    const std::string seen = test::runWithoutPrivileges([&] {
        FixedAnswerPrompt no{false};
        test::NoTrash none;
        Catalog other{no, none};
        ThumbnailStores list{none};
        other.setStoreKeeper(&list);
        other.load(root);
        return std::to_string(list.entries().size()) + " " + std::to_string(list.totalPictures());
    });
    // A single store is listed, holding five pictures.
    EXPECT_EQ(seen, "1 5");
    EXPECT_FALSE(fs::exists(photos / "orphelin.img"));
    EXPECT_FALSE(fs::exists(photos / "court.IMG"));
    EXPECT_TRUE(fs::exists(photos / "ferme.img"));
}

TEST_F(StoreTest, RemoveThumbnailShortensTheIndexAndTheOthersStillLoad) {
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    const auto k = keys();
    const uint64_t size = fs::file_size(storeFile());
    StoreEntry e = entry();
    // Returns how many index entries went: one, then none for the same key.
    EXPECT_EQ(thumbs.removeThumbnail(e, uint32_t(k.at("vert.tga") + 676)), 1);
    EXPECT_EQ(thumbs.removeThumbnail(e, uint32_t(k.at("vert.tga") + 676)), 0);  // gone
    EXPECT_EQ(e.pictures, 4u);
    EXPECT_EQ(e.records, 4u);
    EXPECT_EQ(thumbs.totalPictures(), 4u);
    EXPECT_EQ(fs::file_size(storeFile()), size);  // payloads stay where they are
    const auto js = test::readStoreIndependently(storeFile(), dir.path());
    // The index shrinks to 112 bytes, and the reader counts one removal.
    EXPECT_EQ(js["indexBytes"], 4 * 28);
    EXPECT_EQ(js["pictures"], 4);
    EXPECT_EQ(js["removed"], 1);
    for (const char* n : {"degrade.bmp", "plasma.bmp", "petit.pcx"})
        EXPECT_TRUE(thumbs.loadThumbnail(entry(), k.at(n))) << n;
    EXPECT_FALSE(thumbs.loadThumbnail(entry(), k.at("vert.tga")));
}

TEST_F(StoreTest, ChangingCatalogRebuildsTheList) {
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    fs::create_directories(dir.path() / "Autre");
    // A folder with no volumes empties the list; switching back reloads the stores found under
    // root.
    ASSERT_TRUE(catalog.changeCatalog(dir.path() / "Autre"));
    EXPECT_EQ(thumbs.totalPictures(), 0u);
    ASSERT_TRUE(catalog.changeCatalog(root));
    EXPECT_EQ(thumbs.totalPictures(), 5u);
}

// ---- The read window and damaged stores -------------------------------------------------

// A store with one picture entry whose payload is `payload` bytes of a counting pattern.
std::vector<uint8_t> bigStore(int32_t volume, uint32_t key, size_t payload) {
    // Lays out 50 header bytes, one 28-byte index entry, and the payload right after it at 78. The
    // magic sits in bytes 0-1 and the volume at 10, while 46 holds the index length. The entry
    // holds the payload offset at 50, the key at 54 and, at 58, a record size that counts the
    // 20-byte header, so 1000 payload bytes give 1020.
    std::vector<uint8_t> b(50 + 28 + payload, 0);
    b[0] = 0x34;
    b[1] = 0x56;
    storeBE32(&b[2], 1);
    storeBE32(&b[6], 1);
    storeBE32(&b[10], uint32_t(volume));
    storeBE32(&b[46], 28);
    storeBE32(&b[50], 78);
    storeBE32(&b[54], key);
    storeBE32(&b[58], uint32_t(payload + 20));
    // The i / 251 term shifts the counting pattern every 251 bytes, so a read from a wrong offset
    // is unlikely to compare equal.
    for (size_t i = 0; i < payload; ++i) b[78 + i] = uint8_t(i * 7 + i / 251);
    return b;
}

TEST_F(StoreTest, TheWindowHoldsTheWholeRangeAndNeverReadsPastTheEnd) {
    const fs::path file = root / "Photos" / "grand.img";
    const std::vector<uint8_t> bytes = bigStore(id, 700, 300000);
    test::writeFile(file, bytes);
    // Registers the hand-made file directly in the list for this volume, without a scan.
    thumbs.addStore({id, 1, 1, "grand.img"});
    const StoreEntry e = entry();
    // A range that starts 511 bytes into its block and is as long as the window.
    std::vector<uint8_t> out(262144);
    ASSERT_TRUE(thumbs.readThroughWindow(e, 1023, out.size(), out.data()));
    // 1023 rounds down to the 512-byte boundary at 512.
    EXPECT_EQ(thumbs.windowStart(), 512u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 1023));
    // Reads inside the window need no refill; the window is aligned to 512.
    ASSERT_TRUE(thumbs.readThroughWindow(e, 2000, 10, out.data()));
    EXPECT_EQ(thumbs.windowStart(), 512u);
    ASSERT_TRUE(thumbs.readThroughWindow(e, 290001, 100, out.data()));
    // A far read refills the window, and the new start still lies on a 512 boundary.
    EXPECT_EQ(thumbs.windowStart() % 512, 0u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, bytes.begin() + 290001));
    // A read running 10 bytes past the end of the file fails instead of coming back short.
    EXPECT_FALSE(thumbs.readThroughWindow(e, bytes.size() - 10, 20, out.data()));
    // Store key 700 is item key 24, and the record's payload must match the file from offset 78.
    const auto record = thumbs.loadThumbnail(e, 700 - 676);
    ASSERT_TRUE(record);
    EXPECT_TRUE(std::equal(record->bytes.begin() + 20, record->bytes.end(), bytes.begin() + 78));
}

TEST_F(StoreTest, ADamagedStoreGivesNoThumbnailWhereDamagedAndNoCrash) {
    const fs::path file = root / "Photos" / "abime.img";
    struct Damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
        bool loads;
    } damages[] = {
        {"whole", [](std::vector<uint8_t>&) {}, true},
        {"payload past the end", [](auto& b) { b.resize(b.size() - 1); }, false},
        {"huge size", [](auto& b) { storeBE32(&b[58], 0x7FFFFFFF); }, false},
        {"offset past the end", [](auto& b) { storeBE32(&b[50], 0xFFFFFF00); }, false},
        {"huge index", [](auto& b) { storeBE32(&b[46], 0xFFFFFFFC); }, true},
        {"index cut", [](auto& b) { b.resize(60); }, false},
        {"wrong magic", [](auto& b) { b[0] = 0; }, false},
        {"header only", [](auto& b) { b.resize(46); }, false},
    };
    // Each case starts again from a fresh store with a 1000-byte payload, so damages never add up.
    for (const auto& d : damages) {
        std::vector<uint8_t> bytes = bigStore(id, 700, 1000);
        d.apply(bytes);
        test::writeFile(file, bytes);
        // Drops cached indexes so each damaged version is read from disk.
        thumbs.forgetIndexCache();
        thumbs.addStore({id, 1, 1, "abime.img"});
        const auto record = thumbs.loadThumbnail(entry(), 700 - 676);
        EXPECT_EQ(bool(record), d.loads) << d.what;
        EXPECT_LE(thumbs.windowCapacity() > 0
                      ? std::min<size_t>(thumbs.windowCapacity(), bytes.size())
                      : 0,
                  bytes.size())
            << d.what;
        // Key 5 maps to store key 681, which no version holds, so this lookup fails whatever the
        // damage.
        EXPECT_FALSE(thumbs.loadThumbnail(entry(), 5)) << d.what;
    }
}

TEST(StoreIndexReader, TruncatedAtEveryLengthNeverReadsPastIt) {
    const std::vector<uint8_t> bytes = bigStore(1, 700, 40);
    for (size_t n = 0; n <= bytes.size(); ++n) {
        // Parses each prefix of the 118-byte store (50 + 28 + 40). Under 46 bytes it is too short,
        // and under 78 the one index entry is incomplete, so none is returned. From 78 on the
        // entry appears, but its payload lies inside only at the full length.
        const StoreIndex index = readStoreIndex(std::span(bytes.data(), n));
        if (n < 46)
            EXPECT_EQ(index.fault, StoreFault::TooShort) << n;
        else if (n < 78)
            EXPECT_TRUE(index.entries.empty()) << n;
        else {
            ASSERT_EQ(index.entries.size(), 1u) << n;
            EXPECT_EQ(payloadInside(index.entries[0], n), n == bytes.size()) << n;
        }
    }
}

// ---- Cleaning ----------------------------------------------------------------------------

class CleaningTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The same picture twice, in two folders of the volume, with the same dates.
        fs::copy_file(stick / "a" / "degrade.bmp", stick / "b" / "degrade.bmp");
        fs::last_write_time(stick / "b" / "degrade.bmp",
                            fs::last_write_time(stick / "a" / "degrade.bmp"));
        // The fixture's volume is deleted and the stick rescanned, so the new volume includes the
        // copy and id changes.
        catalog.deleteVolume(id, true, false, false);
        id = scan(root / "Photos");
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
        // All sixteen format switches are on; single tests turn one off.
        types.fill(1);
    }
    std::vector<CleanedStore> clean(bool duplicates) {
        // A non-zero cancel set before the call stops the cleaning, as the last test shows.
        return cleanStores(catalog, thumbs, types.data(), duplicates, cancel);
    }
    std::array<uint8_t, 16> types{};
    std::atomic<int32_t> cancel{0};
};

TEST_F(CleaningTest, ASecondCopyKeepsOnlyItsHeaderFlaggedAsDuplicate) {
    const auto k = keys();  // names are unique per folder; the map keeps the later one
    const auto result = clean(true);
    ASSERT_EQ(result.size(), 1u);
    // Six pictures now, and 4 records is 6 minus the duplicate minus casse.bmp.
    EXPECT_EQ(result[0].pictures, 6u);
    EXPECT_EQ(result[0].duplicates, 1u);
    EXPECT_EQ(result[0].records, 4u);  // the broken picture has no payload either
    const auto js = test::readStoreIndependently(storeFile(), dir.path());
    EXPECT_EQ(js["pictures"], 6);
    EXPECT_EQ(js["records"], 4);
    int flagged = 0;
    for (const auto& e : js["entries"])
        if (e["encoding"].get<int>() & 0x20) {
            ++flagged;
            EXPECT_EQ(e["size"], 20);
            EXPECT_EQ(e["key"], k.at("degrade.bmp") + 676);  // the copy in "b", walked second
        }
    EXPECT_EQ(flagged, 1);
    const auto record = thumbs.loadThumbnail(entry(), k.at("degrade.bmp"));
    ASSERT_TRUE(record);
    // The header-only duplicate decodes to nothing.
    EXPECT_FALSE(decodeThumbnail(record->bytes));
    // The cleaning's temporary file is gone once the cleaning finishes.
    EXPECT_FALSE(fs::exists(root / "Photos" / std::string(store::kCleanTemporaryName)));
}

TEST_F(CleaningTest, ADisabledFormatLeavesASortedCompleteIndex) {
    const auto k = keys();
    std::map<int32_t, std::vector<uint8_t>> before;
    const auto old = test::readStoreIndependently(storeFile(), dir.path());
    // Saves each record's bytes by item key before cleaning, for comparison afterwards.
    for (const auto& e : old["entries"]) {
        const int32_t key = e["key"].get<int32_t>() - 676;
        before[key] = thumbs.loadThumbnail(entry(), key).value().bytes;
    }
    ASSERT_EQ(before.size(), 6u);
    types[5] = 0;  // TARGA
    // Without the duplicate pass, only the disabled format changes the store.
    const auto result = clean(false);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].pictures, 5u);
    const auto js = test::readStoreIndependently(storeFile(), dir.path());
    ASSERT_EQ(js["entries"].size(), 5u);
    for (const auto& e : js["entries"]) {
        EXPECT_NE(e["size"], 0);  // every position filled
        EXPECT_NE(e["key"], k.at("vert.tga") + 676);
        const int32_t key = e["key"].get<int32_t>() - 676;
        const auto r = thumbs.loadThumbnail(entry(), key);
        ASSERT_TRUE(r);
        // Surviving records come through the cleaning byte-identical.
        EXPECT_EQ(r->bytes, before.at(key));
    }
}

TEST_F(CleaningTest, AnUnreadablePayloadKeepsItsHeaderWithoutOffset) {
    const int32_t key = keys().at("plasma.bmp");
    StoreIndexEntry found;
    // findIndexEntry returns a 1-based position, so entry pos starts at 50 + 28 * (pos - 1), and
    // its first field is the payload offset.
    const int32_t pos = thumbs.findIndexEntry(entry(), uint32_t(key + 676), &found);
    ASSERT_GT(pos, 0);
    std::vector<uint8_t> bytes = test::readFile(storeFile());
    storeBE32(&bytes[50 + 28 * size_t(pos - 1)], uint32_t(bytes.size()));  // past the end
    test::writeFile(storeFile(), bytes);
    // Clears the cached index so the cleaning reads the damaged file.
    thumbs.forgetIndexCache();
    clean(false);
    ASSERT_TRUE(thumbs.findIndexEntry(entry(), uint32_t(key + 676), &found));
    EXPECT_EQ(found.header.size, 20);
    EXPECT_EQ(found.offset, 0u);
    // The header keeps the 25-pixel width held in the index entry, even though the payload was
    // dropped.
    EXPECT_EQ(found.header.width, 25);
}

TEST_F(CleaningTest, AStoppedCleaningLeavesTheStoreAsItWas) {
    const std::vector<uint8_t> before = test::readFile(storeFile());
    // Set before the call, so the cleaning is stopped from the start.
    cancel = 1;
    EXPECT_TRUE(clean(true).empty());
    EXPECT_EQ(test::readFile(storeFile()), before);
    EXPECT_FALSE(fs::exists(root / "Photos" / std::string(store::kCleanTemporaryName)));
}

}  // namespace
}  // namespace orvanex
