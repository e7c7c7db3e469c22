/*
 * Tests for the reader of a catalogued volume's records. Each fixture test writes a small volume
 * file with a known tree, opens it through a fake owner, and checks several things against fixed
 * record keys: loading, cursor moves, walks, decoding, in-memory edits, saving and write-back. The
 * tests use byte offsets into the written file, taking the records to start at 676. The fake owner
 * logs every change notice as text, so each test can check both the order of the notices and their
 * values.
 */
#include "catalog/volume_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "catalog/byte_order.h"
#include "catalog/volume_file.h"
#include "test_support.h"

namespace orvanex {
namespace {

// Volume identifier shared by every fixture volume; the owner's event strings print it back as
// 1600000000.
constexpr int32_t kVolumeId = 1600000000;

// Builds one record to append; the type code is derived from the name, so "a.txt" decodes as type
// TXT.
NewItem item(uint8_t kind, int level, std::string name, uint64_t size = 0) {
    NewItem i;
    i.kind = kind;
    i.level = uint8_t(level);
    i.size = size;
    i.type = TypeCode::fromName(name);
    i.name = std::move(name);
    return i;
}

// docs/ (0) { a.txt (24), sub/ (56) { b.txt (78) }, run.exe (110) }, top.txt (146)
std::filesystem::path writeSample(const std::filesystem::path& folder) {
    // Appended in tree order with levels; the keys this gives (0, 24, 56, 78, 110, 146, with 180
    // bytes in all) are the ones the tests below seek to.
    RecordsBlockBuilder records;
    records.append(item(kKindFolder, 1, "docs"));
    NewItem a = item(kKindDocument, 2, "a.txt", 100);
    // Points at comment element 1, the single "premier" entry appended below, so the next new
    // comment gets number 2.
    a.commentNumber = 1;
    // DecodesEveryKind expects modifiedTime to give 19000 days in seconds from this stored value,
    // so the stored day count carries an offset of 24106.
    a.modified = 24106 + 19000;
    records.append(a);
    records.append(item(kKindFolder, 2, "sub"));
    records.append(item(kKindDocument, 3, "b.txt", 20));
    NewItem run = item(kKindApplication, 2, "run.exe", 3000);
    run.version = 0x1205;
    records.append(run);
    records.append(item(kKindDocument, 1, "top.txt", 1));
    RecordList comments;
    comments.append("premier", 8);
    VolumeRecord volume;
    volume.setIdentifier(kVolumeId);
    volume.setLabel("DISK");
    // Capacity 1000 and free 400, which the volume-list decode reports as 600 used.
    volume.setSpace(1000, 400);
    const WrittenVolume written = writeNewVolumeFile(folder, 'D', volume, records, comments);
    EXPECT_TRUE(written.ok) << written.error;
    return written.path;
}

// Owner that maps volume ids to files and records each change notice as text, in the order it
// arrives.
class FakeOwner : public VolumeOwner {
  public:
    std::map<int32_t, std::filesystem::path> paths;
    std::vector<std::string> events;

    std::unique_ptr<VolumeReader> openVolume(int32_t id) override {
        // Unknown ids go through map operator[], which inserts an empty path, so the load fails
        // and nullptr is returned.
        auto reader = std::make_unique<VolumeReader>(paths[id], vf::kOriginOwn, 4, id);
        return reader->load() == VolumeReader::kLoaded ? std::move(reader) : nullptr;
    }
    std::filesystem::path volumeFile(int32_t id) override { return paths[id]; }
    void volumeRecordChanged(int32_t id, uint8_t flags, uint8_t state) override {
        events.push_back("record " + std::to_string(id) + " " + std::to_string(flags) + " " +
                         std::to_string(state));
    }
    void volumeCommentNumberChanged(int32_t id, uint32_t number) override {
        events.push_back("comment " + std::to_string(id) + " " + std::to_string(number));
    }
};

class VolumeReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every fixture test starts from a freshly written file, so edits and saves in one test
        // never reach another.
        path = writeSample(dir.path());
        owner.paths[kVolumeId] = path;
        reader = owner.openVolume(kVolumeId);
        ASSERT_TRUE(reader);
    }
    std::vector<std::string> names(
        const std::function<void(VolumeReader&, std::vector<std::string>&)>& walk) {
        std::vector<std::string> out;
        walk(*reader, out);
        return out;
    }
    // Seeks to a record key and decodes it; a failed seek or decode is reported as a test failure,
    // not an exception.
    ItemInfo infoAt(int32_t key) {
        ItemInfo info;
        EXPECT_TRUE(reader->seek(key));
        EXPECT_TRUE(decodeItemInfo(*reader, info));
        return info;
    }

    test::TempDir dir;
    std::filesystem::path path;
    FakeOwner owner;
    std::unique_ptr<VolumeReader> reader;
};

TEST_F(VolumeReaderTest, LoadResults) {
    // The sum of the six record lengths, ending where the last record at 146 ends.
    EXPECT_EQ(reader->recordsSize(), 180);
    VolumeReader missing(dir.path() / "none.cat", 1, 4, 1);
    EXPECT_EQ(missing.load(), VolumeReader::kCannotOpen);

    // An empty records block and a cut file both give 2.
    VolumeRecord volume;
    RecordsBlockBuilder none;
    const WrittenVolume empty = writeNewVolumeFile(dir.path(), 'E', volume, none, RecordList());
    VolumeReader emptyReader(empty.path, 1, 5, 2);
    EXPECT_EQ(emptyReader.load(), VolumeReader::kReadError);
    std::vector<uint8_t> bytes = test::readFile(path);
    // Dropping three bytes cuts into the trailing comment list, so the records themselves are
    // intact but the load still fails.
    bytes.resize(bytes.size() - 3);  // into the comment list
    test::writeFile(dir.path() / "cut.cat", bytes);
    VolumeReader cut(dir.path() / "cut.cat", 1, 4, 3);
    EXPECT_EQ(cut.load(), VolumeReader::kReadError);
}

TEST_F(VolumeReaderTest, CursorMovesOnlyWithinTheRecords) {
    ASSERT_TRUE(reader->seek(56));
    // Seeking to the records size is refused, as is a negative key, and a refused seek leaves the
    // cursor at 56.
    EXPECT_FALSE(reader->seek(180));  // the records size
    EXPECT_FALSE(reader->seek(-1));
    EXPECT_EQ(reader->cursor(), 56);
    EXPECT_EQ(reader->level(), 2);
    EXPECT_EQ(reader->kind(), kKindFolder);
    // The "sub" folder record spans 56 to 78, so its length is 22.
    EXPECT_EQ(reader->length(), 22);
    ASSERT_TRUE(reader->seek(146));
    EXPECT_FALSE(reader->next());  // the last record
    uint8_t small[16];
    ASSERT_TRUE(reader->seek(0));
    // The record at 0 is 24 bytes long, so a 16-byte buffer is refused and a 64-byte one accepts
    // the copy.
    EXPECT_FALSE(reader->copyCurrent(small, 16));
    uint8_t big[64];
    EXPECT_TRUE(reader->copyCurrent(big, 64));
}

TEST_F(VolumeReaderTest, WalksTheVolumeAFolderAndAKeyChain) {
    auto collect = [&](int32_t folder) {
        std::vector<int32_t> keys;
        forEachChild(*reader, folder, [&](VolumeReader& r) {
            keys.push_back(r.cursor());
            return true;
        });
        return keys;
    };
    // A folder key of -1 lists the top level: "docs" at 0 and "top.txt" at 146.
    EXPECT_EQ(collect(-1), (std::vector<int32_t>{0, 146}));
    EXPECT_EQ(collect(0), (std::vector<int32_t>{24, 56, 110}));
    EXPECT_EQ(collect(56), (std::vector<int32_t>{78}));
    EXPECT_EQ(collect(24), (std::vector<int32_t>{}));
    // The chain runs from the outermost folder down to the key itself.
    EXPECT_EQ(keyChain(*reader, 78), (std::vector<int32_t>{0, 56, 78}));
    EXPECT_EQ(keyChain(*reader, 146), (std::vector<int32_t>{146}));
    // 57 is not the start of any record, so no chain is found.
    EXPECT_EQ(keyChain(*reader, 57), (std::vector<int32_t>{}));  // inside a record
    int visited = 0;
    forEachItem(*reader, [&](VolumeReader&) { return ++visited > 0; });
    // The callback always returns true, so the walk reaches all six records.
    EXPECT_EQ(visited, 6);
}

TEST_F(VolumeReaderTest, ARecordOfLengthZeroStopsEveryWalk) {
    // Writes zero into the big-endian length at the start of the "sub" record, so no walk can step
    // past key 56.
    storeBE16(reader->records().data() + 56, 0);
    int visited = 0;
    forEachItem(*reader, [&](VolumeReader&) { return ++visited > 0; });
    EXPECT_EQ(visited, 3);  // docs, a.txt and the broken record, then nothing
    // Finding the chain needs a walk past the broken record, so the chain comes out empty.
    EXPECT_EQ(keyChain(*reader, 146), (std::vector<int32_t>{}));
    ItemInfo info;
    reader->seek(56);
    EXPECT_FALSE(decodeItemInfo(*reader, info));
}

TEST_F(VolumeReaderTest, DecodesEveryKind) {
    const ItemInfo docs = infoAt(0);
    EXPECT_EQ(docs.kind(), kKindFolder);
    EXPECT_EQ(docs.count, 3u);
    // 100 + 20 + 3000: the documents directly under the folder plus "b.txt" in "sub", while count
    // is the 3 direct children.
    EXPECT_EQ(docs.sizeBytes(), 3120u);
    EXPECT_EQ(docs.displayName(), "docs");
    const ItemInfo a = infoAt(24);
    EXPECT_EQ(a.typeText(), "TXT");
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(a.modifiedTime(), 19000LL * 86400);
    // The record's comment number 1 resolves to the only comment written.
    EXPECT_EQ(commentText(*reader, a), "premier");
    EXPECT_EQ(a.volumeId, kVolumeId);
    EXPECT_EQ(a.itemKey, 24);
    const ItemInfo run = infoAt(110);
    EXPECT_EQ(run.version, 0x1205);
    EXPECT_EQ(run.typeText(), "EXE");
    // "run.exe" has no comment number, so no text is returned.
    EXPECT_FALSE(commentText(*reader, run));

    // The browser's list of volumes: a reader without a file, holding volume records.
    VolumeFileImage image;
    ASSERT_EQ(readVolumeFile(path, image).status, VolumeReadStatus::Ok);
    VolumeReader volumes;
    // The same header volume record appended twice, so the second one starts at the record size.
    volumes.records().append(&image.header[vf::kVolumeRecordOffset], vf::kVolumeRecordSize);
    volumes.records().append(&image.header[vf::kVolumeRecordOffset], vf::kVolumeRecordSize);
    ASSERT_TRUE(volumes.seek(0));
    // Moves to the second copy, whose key 154 is checked below.
    ASSERT_TRUE(volumes.next());
    ItemInfo v;
    ASSERT_TRUE(decodeItemInfo(volumes, v));
    EXPECT_EQ(v.itemKey, 154);
    EXPECT_EQ(v.volumeId, kVolumeId);
    EXPECT_EQ(v.name.view(), "DISK");
    EXPECT_EQ(v.label.view(), "DISK");
    EXPECT_EQ(v.usedSpace(), 600u);
    // The second copy is the last, so there is no next record.
    EXPECT_FALSE(volumes.next());
}

TEST_F(VolumeReaderTest, EditsTheCurrentRecordInMemory) {
    // The records are read in place from the mapped file, which no edit writes to.
    const std::vector<uint8_t> before = test::readFile(path);
    // True here because the records still point into the mapping, not into an owned copy.
    EXPECT_TRUE(reader->records().lent());
    ASSERT_TRUE(reader->seek(78));
    reader->changeState(vf::kStateMasked, 0);
    reader->changeFlags(vf::kFlagMarked, 0);
    // The state change leaves the low level bits of the byte alone.
    EXPECT_EQ(reader->level(), 3);  // the level bits are kept
    // One comment already exists, so the new one takes number 2.
    EXPECT_EQ(reader->commentCurrent("note"), 2u);
    ItemInfo info;
    ASSERT_TRUE(decodeItemInfo(*reader, info));
    EXPECT_TRUE(info.masked());
    EXPECT_TRUE(info.hasMarks());
    EXPECT_EQ(reader->currentComment(), "note");
    reader->changeState(0, vf::kStateMasked);
    reader->changeFlags(0, vf::kFlagMarked);
    ASSERT_TRUE(decodeItemInfo(*reader, info));
    EXPECT_FALSE(info.masked() || info.hasMarks());
    // Element numbers start at 1, and only 1 and 2 exist here.
    EXPECT_EQ(reader->comment(0), std::nullopt);
    EXPECT_EQ(reader->comment(3), std::nullopt);
    EXPECT_FALSE(reader->setComment(3, "x"));
    // None of the edits above touched the file on disk.
    EXPECT_EQ(test::readFile(path), before);
    // Saved, the file is replaced by a new one; the reader still reads the old mapping.
    reader->changeState(vf::kStateMasked, 0);
    ASSERT_TRUE(reader->save());
    // Records start at 676; byte 3 of the record at 78 now holds level 3 plus the masked bit.
    EXPECT_EQ(test::readFile(path)[676 + 78 + 3], 0x83);
    EXPECT_EQ(reader->level(), 3);
    EXPECT_EQ(reader->currentComment(), "note");
    // A second save succeeds even though the file the reader mapped was replaced by the first
    // save.
    ASSERT_TRUE(reader->save());
}

TEST(VolumeReaderForeign, MapsNamesAndReadsTypeCodesInOrder) {
    VolumeReader reader;  // a foreign volume, as the import builds it
    NewItem doc;
    doc.name = "Caf\x8E";  // Mac OS Roman
    doc.type = TypeCode::fromText("TEXT");
    const std::vector<uint8_t> rec = encodeItemRecord(doc, vf::kOriginForeign);
    // An empty path with the foreign origin: records are appended by hand, not loaded.
    reader = VolumeReader("", vf::kOriginForeign, 0, 7);
    reader.records().append(rec.data(), int32_t(rec.size()));
    ASSERT_TRUE(reader.seek(0));
    ItemInfo info;
    ASSERT_TRUE(decodeItemInfo(reader, info));
    // For the foreign origin, the name's last byte is mapped to a different byte for display.
    EXPECT_EQ(info.displayName(), "Caf\xE9");
    EXPECT_EQ(info.typeText(), "TEXT");
    EXPECT_EQ(info.typeCode, 0x54455854u);  // first character in the high byte
}

TEST_F(VolumeReaderTest, SaveWithoutChangesKeepsTheFileByteForByte) {
    const std::vector<uint8_t> before = test::readFile(path);
    ASSERT_TRUE(reader->save());
    EXPECT_EQ(test::readFile(path), before);
    // The directory still holds only the volume file, so no temporary or backup file is left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(VolumeReaderTest, WriteBackOfTheMinimalLengthLeavesTheHeader) {
    const std::vector<uint8_t> before = test::readFile(path);
    ItemInfo info = infoAt(78);
    info.flags |= vf::kFlagMarked;
    info.state |= vf::kStateMasked;
    // No comment is passed, so the comment list is left as it was and the record keeps its length.
    ASSERT_TRUE(writeBackItem(owner, info, std::nullopt));
    const std::vector<uint8_t> after = test::readFile(path);
    ASSERT_EQ(after.size(), before.size());
    // The 676 header bytes are unchanged: only the record at 78 was written.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 676, after.begin()));
    EXPECT_EQ(after[676 + 78 + 3], 0x83);  // level 3, masked
    // Offset 12 in the record holds the flags, here only the mark bit.
    EXPECT_EQ(after[676 + 78 + 12], 0x02);
}

TEST_F(VolumeReaderTest, ACommentSetTwiceReplacesTheSameElement) {
    ItemInfo info = infoAt(56);
    ASSERT_TRUE(writeBackItem(owner, info, std::string("Dossier")));
    // The write-back adds element 2 and stores its number back into the caller's info.
    EXPECT_EQ(info.commentNumber, 2u);
    reader = owner.openVolume(kVolumeId);
    EXPECT_EQ(reader->comments().count(), 2);
    info = infoAt(56);
    ASSERT_TRUE(writeBackItem(owner, info, std::string("Dossier renomm\xE9")));
    reader = owner.openVolume(kVolumeId);
    // The second write reuses element 2 instead of adding a third.
    EXPECT_EQ(reader->comments().count(), 2);
    EXPECT_EQ(commentText(*reader, infoAt(56)), "Dossier renomm\xE9");
    // The fixture's comment 1 is untouched.
    EXPECT_EQ(commentText(*reader, infoAt(24)), "premier");
}

TEST_F(VolumeReaderTest, WriteBackKeepsALongRecordsLength) {
    // A record with four bytes after its name, as an older writer might leave them: the
    // record keeps them, so no later key moves away from what marks and thumbnails hold.
    std::vector<uint8_t> bytes = test::readFile(path);
    const uint8_t extra[4] = {};
    // Four zero bytes are inserted right after the 22-byte "sub" record, whose length becomes 26.
    bytes.insert(bytes.begin() + 676 + 56 + 22, extra, extra + 4);
    storeBE16(&bytes[676 + 56], 26);
    // Two header fields are raised to match the longer records: the records size at 570 and the
    // offset just past the records at 14.
    storeBE32(&bytes[570], 184);
    storeBE32(&bytes[14], 676 + 184);
    test::writeFile(path, bytes);
    reader = owner.openVolume(kVolumeId);
    ItemInfo info = infoAt(56);
    ASSERT_EQ(info.length, 26);
    info.flags |= vf::kFlagMarked;
    ASSERT_TRUE(writeBackItem(owner, info, std::string("note")));
    const std::vector<uint8_t> after = test::readFile(path);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 676, after.begin()));
    // The rewritten record keeps its 26-byte length even though it is written back with a comment.
    EXPECT_EQ(loadBE16(&after[676 + 56]), 26);
    EXPECT_EQ(after[676 + 56 + 12], vf::kFlagMarked);
    reader = owner.openVolume(kVolumeId);
    // "b.txt" moved from 78 to 82 when the bytes were inserted, and the write-back leaves it
    // there.
    EXPECT_EQ(infoAt(82).name.view(), "b.txt");  // still 4 bytes further on
}

TEST_F(VolumeReaderTest, VolumeWriteBackChangesTheHeaderAndTellsTheOwner) {
    VolumeFileImage image;
    ASSERT_EQ(readVolumeFile(path, image).status, VolumeReadStatus::Ok);
    VolumeReader volumes;
    volumes.records().append(&image.header[vf::kVolumeRecordOffset], vf::kVolumeRecordSize);
    volumes.seek(0);
    ItemInfo info;
    // A record taken from the header decodes as the volume itself, so its write-back goes to the
    // header.
    ASSERT_TRUE(decodeItemInfo(volumes, info));
    info.flags |= vf::kFlagMarked;
    info.state |= vf::kStateMasked;
    ASSERT_TRUE(writeBackItem(owner, info, std::string("Le disque")));
    ASSERT_EQ(readVolumeFile(path, image).status, VolumeReadStatus::Ok);
    // Header byte 525 holds the state, 530 the comment number and 534 the flags.
    EXPECT_EQ(image.header[525], 0x80);
    EXPECT_EQ(image.header[534], info.flags);
    EXPECT_EQ(loadBE32(&image.header[530]), 2u);
    // The owner hears of the new comment number before it hears of the record's new flags (2) and
    // state (128).
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"comment 1600000000 2", "record 1600000000 2 128"}));
    // Replaces the volume's comment element 2 in place, so the count stays at 2.
    ASSERT_TRUE(setVolumeComment(owner, kVolumeId, "Autre"));
    reader = owner.openVolume(kVolumeId);
    EXPECT_EQ(reader->comments().count(), 2);
    EXPECT_EQ(reader->comment(2), "Autre");
}

// A volume without items (a blank disc) has a header and nothing else to change: it takes
// its marks and masking bits, and the owner hears of them only once they are written.
TEST(VolumeWriteBack, AVolumeWithoutItemsTakesItsBits) {
    // Empty records and comments: the file holds the header and nothing after it.
    test::TempDir dir;
    VolumeRecord volume;
    volume.setIdentifier(kVolumeId);
    volume.setLabel("VIERGE");
    RecordsBlockBuilder records;
    RecordList comments;
    const WrittenVolume written = writeNewVolumeFile(dir.path(), 'E', volume, records, comments);
    ASSERT_TRUE(written.ok) << written.error;
    FakeOwner owner;
    owner.paths[kVolumeId] = written.path;
    ItemInfo info;
    info.volumeId = kVolumeId;
    info.flags = vf::kFlagMarked;
    info.state = vf::kStateMasked;
    ASSERT_TRUE(writeBackItem(owner, info, std::nullopt));
    const std::vector<uint8_t> bytes = test::readFile(written.path);
    ASSERT_GE(bytes.size(), 676u);
    EXPECT_EQ(bytes[525], 0x80);         // masked
    EXPECT_EQ(bytes[534] & 0x02, 0x02);  // carries a mark
    EXPECT_EQ(owner.events, (std::vector<std::string>{"record 1600000000 2 128"}));

    // A file that cannot be written leaves the owner's copy as it was.
    owner.events.clear();
    // No file exists at this path, so the write-back fails before any notice reaches the owner.
    owner.paths[kVolumeId] = dir.path() / "gone.cat";
    EXPECT_FALSE(writeBackItem(owner, info, std::nullopt));
    EXPECT_TRUE(owner.events.empty());
}

}  // namespace
}  // namespace orvanex
