// Picture libraries read from and compared with files that an independent writer made from
// the byte tables (make_library.py), and filled from a scanned catalog.
#include "picture_windows/picture_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "picture_windows/picture_catalog_support.h"
#include "search/file_search_criteria.h"
#include "search/picture_search.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// The writer's files, made once for every test of the file.
class Written {
  public:
    // Gives the folder holding the writer's files; the static local runs the script on the first
    // call only, so every later test reads the same files, and the temporary folder lives until
    // the process ends.
    static const fs::path& folder() {
        static Written w;
        return w.dir_.path();
    }

  private:
    // The script beside the test data folder is run with python3 and writes every library file and
    // its facts file into this folder.
    Written() {
        const fs::path script =
            fs::path(ORVANEX_TEST_DATA).parent_path() / "picture_windows" / "make_library.py";
        const auto run =
            test::runProgram({"python3", script.string(), dir_.path().string()}, dir_.path());
        // A failed run is recorded here, and the tests that then read the absent files fail on
        // their own reads as well.
        EXPECT_EQ(run.status, 0) << run.err;
    }
    test::TempDir dir_;
};

// The bytes of a written library, for comparing whole files after an edit.
std::vector<uint8_t> writtenBytes(const std::string& name) {
    return test::readFile(Written::folder() / (name + ".lim"));
}
// The facts the writer saved for each entry of a library, one JSON object per position, in
// position order.
nlohmann::json writtenFacts(const std::string& name) {
    return nlohmann::json::parse(test::readFile(Written::folder() / (name + ".json")));
}

// Two lowercase digits per byte, high nibble first: {0x12, 0xab, 0x00, 0xff} gives "12ab00ff", the
// form the facts file uses for serials and types.
std::string hex(const std::array<uint8_t, 4>& b) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class LibraryFiles : public ::testing::Test {
  protected:
    // A copy of the writer's file in our own folder, opened.
    fs::path copyOf(const std::string& name) {
        const fs::path p = dir.path() / (name + ".lim");
        // Overwriting lets one test open the same name twice, as the damaged-file loop does with
        // "three" on each pass, and always starts from the writer's bytes, whatever an earlier
        // edit left.
        fs::copy_file(Written::folder() / (name + ".lim"), p, fs::copy_options::overwrite_existing);
        return p;
    }
    PictureLibrary opened(const std::string& name) {
        PictureLibrary lib;
        // The choices {5, true} do not replace the header of a file that already has one: the
        // cases below still read the file's own size index and infos flag.
        EXPECT_TRUE(lib.open(copyOf(name), {5, true}));
        return lib;
    }
    test::TempDir dir;
};

TEST_F(LibraryFiles, EveryVersionReadsAsTheWriterWroteIt) {
    struct Case {
        const char* name;
        LibraryVersion version;
        uint8_t sizeIndex;
        bool infos;
        int sizeChoices;
    };
    // The current version offers six sizes; both old versions offer three, whatever their byte
    // order.
    for (const Case& c : {Case{"three", LibraryVersion::Current, 3, true, 6},
                          Case{"old-be", LibraryVersion::OldBigEndian, 4, true, 3},
                          Case{"old-le", LibraryVersion::OldLittleEndian, 1, false, 3}}) {
        SCOPED_TRACE(c.name);
        const PictureLibrary lib = opened(c.name);
        EXPECT_EQ(lib.version(), c.version);
        EXPECT_EQ(lib.sizeIndex(), c.sizeIndex);
        EXPECT_EQ(lib.showInfos(), c.infos);
        EXPECT_EQ(lib.sizeChoices(), c.sizeChoices);
        EXPECT_EQ(lib.fault(), LibraryFault::None);
        const nlohmann::json facts = writtenFacts(c.name);
        // The library must list exactly as many entries as the writer recorded before any position
        // is compared.
        ASSERT_EQ(size_t(lib.count()), facts.size());
        for (int32_t p = 1; p <= lib.count(); ++p) {
            const nlohmann::json& f = facts[size_t(p - 1)];
            const auto e = lib.readEntry(p);
            ASSERT_TRUE(e);
            const LibraryDescriptor& d = e->descriptor;
            EXPECT_EQ(d.offset, f["offset"].get<uint64_t>());
            EXPECT_EQ(d.length, f["length"].get<uint32_t>());
            EXPECT_EQ(hex(d.serial), f["serial"].get<std::string>());
            EXPECT_EQ(d.size, f["size"].get<uint32_t>());
            EXPECT_EQ(hex(d.type), f["type"].get<std::string>());
            EXPECT_EQ(fromStoredText(d.name.view()), f["name"].get<std::string>());
            const ThumbnailHeader h = e->header();
            EXPECT_EQ(h.size, f["recordSize"].get<int32_t>());
            EXPECT_EQ(e->record.bytes.size(), f["recordSize"].get<size_t>());
            EXPECT_EQ(h.width, f["width"].get<int>());
            EXPECT_EQ(h.height, f["height"].get<int>());
            EXPECT_EQ(h.thumbWidth, f["thumbWidth"].get<int>());
            EXPECT_EQ(h.thumbHeight, f["thumbHeight"].get<int>());
            EXPECT_EQ(h.hres, f["hres"].get<int>());
            EXPECT_EQ(h.vres, f["vres"].get<int>());
            EXPECT_EQ(h.status, f["status"].get<int>());
            EXPECT_EQ(h.depth, f["depth"].get<int>());
            EXPECT_FALSE(e->recordCut);
            const auto image = decodeThumbnail(e->record.bytes);
            ASSERT_TRUE(image) << "position " << p;
            // A decoded thumbnail is a 20-byte prefix plus three bytes for each pixel, so a 16 × 8
            // thumbnail gives 20 + 384 bytes.
            EXPECT_EQ(image->bytes.size(), 20u + 3u * size_t(h.thumbWidth * h.thumbHeight));
        }
        // The first picture is red (0xF00), the second's first pixel green (0x0F0).
        const auto first = decodeThumbnail(lib.readEntry(1)->record.bytes);
        EXPECT_EQ(first->pixels()[0], 0xF0);
        EXPECT_EQ(first->pixels()[1], 0);
        const auto second = decodeThumbnail(lib.readEntry(2)->record.bytes);
        EXPECT_EQ(second->pixels()[1], 0xF0);
        // Type codes as stored reversed by our volumes read back in reading order.
        EXPECT_EQ(lib.readEntry(2)->descriptor.typeCode().display(), "JPG");
    }
}

TEST_F(LibraryFiles, AnEmptyFileGetsTheHeaderOfTheCurrentChoices) {
    PictureLibrary lib;
    const fs::path p = copyOf("empty");
    // An empty file takes a header built from the choices given to open: after the two magic bytes
    // come the size index 4 and the infos flag as 1.
    ASSERT_TRUE(lib.open(p, {4, true}));
    EXPECT_EQ(test::readFile(p), (std::vector<uint8_t>{0x56, 0x34, 4, 1}));
    EXPECT_EQ(lib.version(), LibraryVersion::Current);
    EXPECT_EQ(lib.count(), 0);
    EXPECT_FALSE(lib.headerWasCut());
    // Two bytes are a header cut short: said, and replaced as well.
    test::writeFile(p, {0x56, 0x34});
    ASSERT_TRUE(lib.open(p, {0, false}));
    EXPECT_TRUE(lib.headerWasCut());
    // The replacement header carries the new choices {0, false}, so its last two bytes are 0 and
    // 0.
    EXPECT_EQ(test::readFile(p), (std::vector<uint8_t>{0x56, 0x34, 0, 0}));
    // A file that is not there shows an empty library and writes nothing.
    EXPECT_FALSE(lib.open(dir.path() / "absent.lim", {0, false}));
    EXPECT_EQ(lib.fault(), LibraryFault::CannotOpen);
    EXPECT_EQ(lib.count(), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "absent.lim"));
}

TEST_F(LibraryFiles, DamagedAndForeignFilesListOnlyWholeEntries) {
    struct Case {
        const char* name;
        int32_t count;
        LibraryFault fault;
        LibraryVersion version;
    };
    for (const Case& c : {
             // "first-291" lists nothing because its only entry is too short; "past-end" keeps the
             // one whole entry before the damage.
             Case{"first-291", 0, LibraryFault::EntryTooShort, LibraryVersion::Current},
             Case{"past-end", 1, LibraryFault::EntryPastEnd, LibraryVersion::Current},
             Case{"header-only", 0, LibraryFault::None, LibraryVersion::Current},
             Case{"unknown-magic", 0, LibraryFault::None, LibraryVersion::Unknown},
         }) {
        SCOPED_TRACE(c.name);
        PictureLibrary lib = opened(c.name);
        EXPECT_EQ(lib.count(), c.count);
        EXPECT_EQ(lib.fault(), c.fault);
        EXPECT_EQ(lib.version(), c.version);
        // A clean current file, such as "header-only", would accept edits, so only damaged or
        // foreign files go on to the refusal checks.
        if (c.fault == LibraryFault::None && c.version == LibraryVersion::Current) continue;
        // Nothing is written into a damaged or foreign file but its header choices.
        const std::vector<uint8_t> before = test::readFile(lib.path());
        // A foreign magic is refused as such; any other fault in a current file is refused as
        // damage.
        const LibraryChange refused = c.version == LibraryVersion::Unknown
                                          ? LibraryChange::UnknownMagic
                                          : LibraryChange::Damaged;
        PictureLibrary source = opened("three");
        const int32_t one[] = {1};
        EXPECT_EQ(lib.addFromLibrary(source, one).change, refused);
        EXPECT_EQ(lib.deletePositions(one), refused);
        // Both refused edits left every byte of the file as it was.
        EXPECT_EQ(test::readFile(lib.path()), before);
    }
}

TEST_F(LibraryFiles, EveryPrefixListsTheWholeEntriesBeforeTheCut) {
    for (const char* name : {"three", "old-le", "old-be"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> whole = writtenBytes(name);
        // The header's end, 4, is the first place a prefix may stop cleanly; each entry adds its
        // end, offset plus length.
        std::vector<uint64_t> ends = {4};  // where a listing may stop without a fault
        for (const auto& f : writtenFacts(name))
            ends.push_back(f["offset"].get<uint64_t>() + f["length"].get<uint64_t>());
        // Each prefix, from no bytes to the whole file, is loaded from memory without touching the
        // disk.
        for (size_t n = 0; n <= whole.size(); ++n) {
            const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + ptrdiff_t(n));
            PictureLibrary lib;
            lib.loadBytes(prefix);
            // An entry counts only when its last byte lies inside the prefix; the header's end is
            // skipped since it ends no entry.
            const auto whole_entries =
                std::count_if(ends.begin() + 1, ends.end(), [&](uint64_t e) { return e <= n; });
            ASSERT_EQ(lib.count(), whole_entries) << n;
            // A prefix is clean when it is empty or stops exactly at the header's end or at an
            // entry's end; one byte more or less than such an end must give a fault.
            const bool boundary = n == 0 || std::find(ends.begin(), ends.end(), n) != ends.end();
            ASSERT_EQ(lib.fault() == LibraryFault::None, boundary) << n;
            for (int32_t p = 1; p <= lib.count(); ++p) ASSERT_TRUE(lib.readEntry(p)) << n;
        }
    }
}

TEST_F(LibraryFiles, DeletingFirstAndLastOfThreeLeavesHeaderAndMiddleEntry) {
    PictureLibrary lib = opened("three");
    struct stat before {};
    ::stat(lib.path().c_str(), &before);
    // Position 4 is beyond the three entries, so the whole request is refused and position 2 stays
    // too.
    const int32_t outside[] = {2, 4};
    EXPECT_EQ(lib.deletePositions(outside), LibraryChange::NoSuchEntry);
    EXPECT_EQ(test::readFile(lib.path()), writtenBytes("three"));
    // Positions need not be sorted: {3, 1} removes the last and the first.
    const int32_t ends[] = {3, 1};
    ASSERT_EQ(lib.deletePositions(ends), LibraryChange::Done);
    EXPECT_EQ(test::readFile(lib.path()), writtenBytes("middle"));
    EXPECT_EQ(lib.count(), 1);
    // A new file was renamed into place: the old one was never cut in place.
    struct stat after {};
    ::stat(lib.path().c_str(), &after);
    // A different inode shows the result was written to a new file and renamed over the old one.
    EXPECT_NE(before.st_ino, after.st_ino);
    const int32_t last[] = {1};
    ASSERT_EQ(lib.deletePositions(last), LibraryChange::Done);
    // Removing the last entry leaves only the header, which keeps the choices "three" was written
    // with, size 3 and infos on.
    EXPECT_EQ(test::readFile(lib.path()), (std::vector<uint8_t>{0x56, 0x34, 3, 1}));
}

TEST_F(LibraryFiles, CopiesTakeTheirLengthFromTheRecordOldEntriesIncluded) {
    for (const char* name : {"old-be", "old-le"}) {
        SCOPED_TRACE(name);
        const PictureLibrary old = opened(name);
        const fs::path target = dir.path() / (std::string("new-") + name + ".lim");
        ASSERT_TRUE(createLibrary(target, {2, false}));
        PictureLibrary lib;
        ASSERT_TRUE(lib.open(target, {5, true}));
        // Given out of order, the entries are still copied by position, so both byte orders must
        // give the same "old-copied" bytes.
        const int32_t all[] = {3, 1, 2};  // copied in position order
        const LibraryAddResult r = lib.addFromLibrary(old, all);
        EXPECT_EQ(r.change, LibraryChange::Done);
        EXPECT_EQ(r.added, 3);
        EXPECT_EQ(test::readFile(target), writtenBytes("old-copied"));
        EXPECT_EQ(lib.count(), 3);
    }
    // Current entries copy byte for byte.
    const PictureLibrary three = opened("three");
    const fs::path target = dir.path() / "copy.lim";
    ASSERT_TRUE(createLibrary(target, {3, true}));
    // A second create on the same path fails, so an existing library is never replaced.
    EXPECT_FALSE(createLibrary(target, {3, true}));  // never over an existing library
    PictureLibrary lib;
    ASSERT_TRUE(lib.open(target, {0, false}));
    const int32_t all[] = {1, 2, 3};
    EXPECT_EQ(lib.addFromLibrary(three, all).added, 3);
    // The new file's header {3, true} matches that of "three", so after the byte-for-byte copies
    // the whole file equals the writer's.
    EXPECT_EQ(test::readFile(target), writtenBytes("three"));
}

TEST_F(LibraryFiles, AnOldLibraryOffersThreeSizesAndRefusesDropsAndDeletions) {
    PictureLibrary old = opened("old-be");
    const std::vector<uint8_t> before = test::readFile(old.path());
    const PictureLibrary three = opened("three");
    const int32_t one[] = {1};
    EXPECT_EQ(old.sizeChoices(), 3);
    // Both edits of an old library are refused without writing.
    EXPECT_EQ(old.addFromLibrary(three, one).change, LibraryChange::OldVersion);
    EXPECT_EQ(old.deletePositions(one), LibraryChange::OldVersion);
    // With three sizes, valid indexes are 0 to 2, so 3 is refused.
    EXPECT_EQ(old.setHeader(3, false), LibraryChange::BadSize);
    EXPECT_EQ(test::readFile(old.path()), before);
    // Its size and infos choices are still kept, and nothing else moves.
    ASSERT_EQ(old.setHeader(2, false), LibraryChange::Done);
    std::vector<uint8_t> expected = before;
    // Only the two choice bytes of the header change: size index 2 and infos off.
    expected[2] = 2;
    expected[3] = 0;
    EXPECT_EQ(test::readFile(old.path()), expected);
    EXPECT_EQ(old.count(), 3);
}

// ---- Filled from a catalog ---------------------------------------------------------------

class LibraryFromCatalog : public test::PictureCatalogTest {
  protected:
    void SetUp() override {
        PictureCatalogTest::SetUp();
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    }
    PictureLibrary newLibrary() {
        const fs::path p = dir.path() / "album.lim";
        // createLibrary refuses an existing file, so one left by an earlier call in the same test
        // is removed first.
        fs::remove(p);
        EXPECT_TRUE(createLibrary(p, {1, false}));
        PictureLibrary lib;
        EXPECT_TRUE(lib.open(p, {1, false}));
        return lib;
    }
    // The store's own thumbnail for an item, the record an added entry should carry.
    std::optional<ThumbnailRecord> stored(int32_t itemKey) {
        StoreEntry entry;
        EXPECT_TRUE(thumbs.findStore(id, &entry));
        return thumbs.loadThumbnail(entry, itemKey);
    }
};

TEST_F(LibraryFromCatalog, AddedPicturesHoldTheirItemsIdentityAndThumbnail) {
    PictureLibrary lib = newLibrary();
    // 12345 is a key the volume does not hold: it is skipped and reported, and the two real
    // pictures are still added.
    const GridPicture dropped[] = {{id, key("top.bmp")}, {id, 12345}, {id, key("big.png")}};
    const LibraryAddResult r = lib.addPictures(catalog, thumbs, dropped);
    EXPECT_EQ(r.change, LibraryChange::Done);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.skipped, (std::vector<GridPicture>{{id, 12345}}));
    ASSERT_EQ(lib.count(), 2);
    const std::vector<uint8_t> file = test::readFile(lib.path());
    auto reader = catalog.openVolume(id);
    const uint8_t* volume = catalog.descriptor(catalog.findVolume(id)).record.data();
    for (int32_t p = 1; p <= 2; ++p) {
        // Position 1 holds the first dropped picture and position 2 the third, since the middle
        // one was skipped.
        const int32_t itemKey = dropped[p == 1 ? 0 : 2].itemKey;
        ASSERT_TRUE(reader->seek(itemKey));
        const uint8_t* item = reader->currentRecord();
        const auto record = stored(itemKey);
        ASSERT_TRUE(record);
        const size_t at = lib.offsetOf(p);
        // Bytes as the format lays them: length, serial, size and type as stored
        // in the volume, name, then the store's record with its header big-endian.
        const uint8_t* e = file.data() + at;
        // The fixed part of an entry is 272 bytes: four 4-byte fields from offset 0 to 16, then
        // the name from 16, padded with zeros up to 272.
        EXPECT_EQ(loadBE32(e), 272 + record->bytes.size());
        EXPECT_TRUE(std::equal(e + 4, e + 8, volume + vf::kVolSerial));
        EXPECT_TRUE(std::equal(e + 8, e + 12, item + vf::kItemSize));
        EXPECT_TRUE(std::equal(e + 12, e + 16, item + vf::kFileType));
        // The name is copied with its length byte, so the length byte and that many characters
        // match the item's stored name.
        EXPECT_TRUE(std::equal(e + 16, e + 16 + 1 + e[16], item + vf::kDocumentName));
        EXPECT_TRUE(std::all_of(e + 17 + e[16], e + 272, [](uint8_t b) { return b == 0; }));
        std::vector<uint8_t> be = record->bytes;
        writeThumbnailHeaderBE(record->header(), be.data());
        EXPECT_TRUE(std::equal(be.begin(), be.end(), e + 272));
        EXPECT_EQ(lib.readEntry(p)->record.bytes, record->bytes);
        // The entry's serial and item identity lead back to the same volume and item key.
        EXPECT_EQ(lib.findOriginal(catalog, p), (GridPicture{id, itemKey}));
    }
    // An old library takes no drop.
    const fs::path oldPath = dir.path() / "old.lim";
    // A four-byte header that the library reads as an old version, with no entries.
    test::writeFile(oldPath, {0x80, 0x00, 0, 0});
    PictureLibrary old;
    ASSERT_TRUE(old.open(oldPath, {}));
    EXPECT_EQ(old.addPictures(catalog, thumbs, dropped).change, LibraryChange::OldVersion);
    // The refused drop wrote nothing: the file is still its four header bytes.
    EXPECT_EQ(test::readFile(oldPath).size(), 4u);
}

TEST_F(LibraryFromCatalog, AnEntryNoVolumeHoldsFallsBackToTheSearchOverTheCatalog) {
    PictureLibrary lib = newLibrary();
    const GridPicture top[] = {{id, key("deep.gif")}};
    ASSERT_EQ(lib.addPictures(catalog, thumbs, top).added, 1);
    // The same entry under another volume's serial: no volume holds it.
    std::vector<uint8_t> bytes = test::readFile(lib.path());
    // The first entry starts right after the 4-byte header and its serial follows its 4-byte
    // length, so this changes the first byte of the serial.
    bytes[4 + 4] ^= 0xFF;
    test::writeFile(lib.path(), bytes);
    // The edit was made behind the library's back, so it is read again from the file.
    ASSERT_TRUE(lib.load());
    EXPECT_FALSE(lib.findOriginal(catalog, 1));
    // Position 2 does not exist, so it finds nothing either.
    EXPECT_FALSE(lib.findOriginal(catalog, 2));
    const auto entry = lib.readEntry(1);
    // The entry gives a search over every volume from the start, for a GIF named as the entry,
    // ignoring case, 40 pixels wide, at least 30 high and with the thumbnail's depth exactly.
    const PictureSearchCriteria c = originalSearchCriteria(*entry);
    EXPECT_EQ(c.nameMode, kNameEquals);
    EXPECT_EQ(c.ignoreCase, 1);
    EXPECT_EQ(c.simpleMode, 0);
    EXPECT_EQ(c.volumeId, 0u);
    EXPECT_EQ(c.startItemKey, -1);
    EXPECT_EQ(c.anyFormat, 1);
    for (size_t b = 0; b < kFormatFlagCount; ++b) EXPECT_EQ(c.formatFlags[b], b == kBoxGif) << b;
    EXPECT_EQ(c.widthMin, 40);
    EXPECT_EQ(c.widthMax, 40);
    EXPECT_EQ(c.heightMin, 30);
    EXPECT_EQ(c.depthMin, entry->header().depth);
    EXPECT_EQ(c.depthMax, entry->header().depth);
    // The search it starts finds the picture.
    PictureSearchWalk walk(catalog, thumbs, nullptr, c, true);
    std::vector<FoundPicture> found;
    walk.run(found);
    EXPECT_EQ(found, (std::vector<FoundPicture>{{uint32_t(id), key("deep.gif")}}));
}

}  // namespace
}  // namespace orvanex
