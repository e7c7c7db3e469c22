#include "catalog/volume_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "catalog/byte_order.h"
#include "test_support.h"

namespace orvanex {
namespace {

// Builds expected file bytes field by field.
class Bytes {
  public:
    Bytes& u8(uint8_t v) { return raw({v}); }
    Bytes& be16(uint16_t v) { return raw({uint8_t(v >> 8), uint8_t(v)}); }
    Bytes& be32(uint32_t v) {
        return raw({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    Bytes& text(std::string_view s) { return raw(std::vector<uint8_t>(s.begin(), s.end())); }
    Bytes& zeros(size_t n) { return raw(std::vector<uint8_t>(n, 0)); }
    Bytes& pstring(std::string_view s, size_t field) {
        u8(uint8_t(s.size())).text(s);
        return zeros(field - 1 - s.size());
    }
    Bytes& raw(const std::vector<uint8_t>& v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
    std::vector<uint8_t> bytes;
};

NewItem folder(int level, std::string name) {
    NewItem item;
    item.kind = kKindFolder;
    item.level = uint8_t(level);
    item.name = std::move(name);
    return item;
}

NewItem document(int level, std::string name, uint64_t size) {
    NewItem item;
    item.kind = kKindDocument;
    item.level = uint8_t(level);
    item.size = size;
    item.type = TypeCode::fromName(name);
    item.name = std::move(name);
    return item;
}

ItemRecord parseAt(const ByteBuffer& records, int32_t key) {
    ItemRecord item;
    EXPECT_TRUE(parseItemRecord(records.data() + key, size_t(records.size() - key), 1, item));
    return item;
}

// The whole of a small volume file, byte for byte: folder "ab" holding "x.txt" (5 bytes,
// commented "hi"), on drive D: labelled DATA.
TEST(VolumeFile, SmallVolumeIsPinnedByteForByte) {
    test::TempDir dir;
    VolumeRecord volume;
    volume.setIdentifier(0x12345678);
    volume.setLabel("DATA");
    volume.setDriveNumber(4);
    volume.setDriveType(2);
    volume.setSerial(0xABCD1234);
    volume.setSpace(1000000, 250000);
    volume.setFileCount(1);
    RecordsBlockBuilder records;
    records.append(folder(1, "ab"));
    NewItem x = document(2, "x.txt", 5);
    x.commentNumber = 1;
    x.created = 43889;
    x.modified = 43890;
    records.append(x);
    RecordList comments;
    comments.append("hi", 3);

    const WrittenVolume written = writeNewVolumeFile(dir.path(), 'D', volume, records, comments);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.path.filename(), "DATA0001.cat");

    Bytes e;
    e.text("OX40").text("0001");    // magic, version
    e.be16(1);                      // one block
    e.be32(676).be32(676 + 54);     // block table: first record, end of records
    e.zeros(520 - 18 + 1);          // up to and including offset 520
    e.u8(1);                        // offset 521, always 1
    e.be16(154).u8(0x00).u8(0x00);  // volume record: length, kind volume, state
    e.be32(1000000);                // capacity in bytes
    e.be32(0);                      // no volume comment
    e.u8(0).zeros(3);               // flags: sizes in bytes, no marks
    e.be32(250000);                 // free space
    e.be32(1);                      // files
    e.zeros(4);
    e.be32(0x12345678);  // volume identifier
    e.zeros(8);
    e.raw({0x34, 0x12, 0xCD, 0xAB});  // serial number, little-endian
    e.u8(0).u8(2).u8(1).u8(4);        // zero, drive type, origin: ours, drive D:
    e.be32(54);                       // records size
    e.zeros(4).zeros(2);              // thumbnail store fields
    e.pstring("DATA", 32);            // label
    e.pstring("DATA0001.cat", 32);    // file name
    e.pstring("DATA", 32);            // name, filled from the label
    ASSERT_EQ(e.bytes.size(), 676u);
    // Folder "ab", level 1: 5 bytes in 1 file below it, 22 bytes with its pad byte.
    e.be16(22).u8(0x20).u8(1).be32(5).be32(0).u8(0).u8(0).be32(1).u8(2).text("ab").u8(0);
    // Document "x.txt", level 2: type code "TXT" reversed, no creator, two dates.
    e.be16(32).u8(0x70).u8(2).be32(5).be32(1).u8(0).u8(0);
    e.raw({0, 'T', 'X', 'T'}).be32(0).be16(43889).be16(43890).u8(5).text("x.txt");
    // Comment list: index of one entry, then the data with "hi\0" padded to 4.
    e.be32(4).be32(0);
    e.be32(8).be32(8).text("hi").u8(0).u8(0);

    EXPECT_EQ(test::readFile(written.path), e.bytes);
    // Nothing else was left in the folder (no temporary file).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    VolumeFileImage image;
    const VolumeReadResult read = readVolumeFile(written.path, image);
    ASSERT_EQ(read.status, VolumeReadStatus::Ok) << read.error;
    EXPECT_EQ(image.volume().identifier(), 0x12345678);
    EXPECT_EQ(image.volume().serial(), 0xABCD1234u);
    const ItemRecord doc = parseAt(image.records, 22);
    EXPECT_EQ(doc.name.view(), "x.txt");
    EXPECT_EQ(doc.type.display(), "TXT");
    EXPECT_EQ(doc.level(), 2);
    EXPECT_EQ(image.comments.count(), 1);
    // Mapped: only the header and the two size words of the comment list were copied.
    EXPECT_TRUE(image.records.lent());
    EXPECT_EQ(read.bytesCopied, 676u + 4 + 4);
}

TEST(VolumeFile, LargeSizesGoToKilobytes) {
    const uint64_t gb = 1ULL << 30;
    RecordsBlockBuilder records;
    records.append(document(1, "four.iso", 4 * gb));
    records.append(folder(1, "big"));
    records.append(document(2, "a.bin", 3 * gb));
    records.append(document(2, "b.bin", 3 * gb));
    const Totals all = computeFolderTotals(records.records());

    const ItemRecord four = parseAt(records.records(), 0);
    EXPECT_EQ(four.sizeField, 4194304u);
    EXPECT_TRUE(four.sizeInKb());
    const ItemRecord big = parseAt(records.records(), four.length);
    EXPECT_EQ(big.sizeField, 6291456u);
    EXPECT_TRUE(big.sizeInKb());
    EXPECT_EQ(big.count, 2u);
    const ItemRecord a = parseAt(records.records(), four.length + big.length);
    EXPECT_EQ(a.sizeField, 3 * gb);  // each file fits 32 bits and stays in bytes
    EXPECT_FALSE(a.sizeInKb());
    EXPECT_EQ(all.files, 3u);
    EXPECT_EQ(all.bytes, 10 * gb);
}

TEST(VolumeFile, TotalsCountNestedFoldersAndArchiveEntries) {
    RecordsBlockBuilder records;
    records.append(folder(1, "top"));  // 0
    records.append(document(2, "a.txt", 10));
    records.append(folder(2, "empty"));
    records.append(folder(2, "sub"));
    records.append(document(3, "b.txt", 20));
    NewItem zip = document(2, "c.zip", 100);
    zip.kind = kKindArchive;
    records.append(zip);
    records.append(folder(3, "inside"));  // archive contents
    records.append(document(4, "d.txt", 1000));
    records.append(document(3, "e.txt", 2000));
    records.append(document(1, "f.txt", 1));
    const Totals all = computeFolderTotals(records.records());
    EXPECT_EQ(all.files, 4u);  // a, b, the archive, f; "d" and "e" sit inside the archive
    EXPECT_EQ(all.bytes, 131u);

    struct Expect {
        const char* name;
        uint32_t count;
        uint32_t size;
    };
    const Expect expected[] = {
        {"top", 3, 130}, {"empty", 0, 0}, {"sub", 1, 20}, {"c.zip", 2, 100}, {"inside", 1, 1000}};
    for (const Expect& x : expected) {
        bool found = false;
        ItemRecord item;
        for (int32_t key = 0; key < records.records().size(); key += item.length) {
            item = parseAt(records.records(), key);
            if (item.name.view() != x.name) continue;
            found = true;
            EXPECT_EQ(item.count, x.count) << x.name;
            EXPECT_EQ(item.sizeField, x.size) << x.name;
        }
        EXPECT_TRUE(found) << x.name;
    }
}

TEST(VolumeFile, BlocksHoldAtMost32768Bytes) {
    RecordsBlockBuilder records;
    const std::string name(228, 'n');  // 27 + 228 rounds up to a 256-byte record
    for (int i = 0; i < 129; ++i) ASSERT_TRUE(records.append(document(1, name, 1)));
    ASSERT_EQ(records.records().size(), 129 * 256);
    // 128 records fill the first block exactly; the 129th opens the second.
    EXPECT_EQ(records.blockTable(), (std::vector<uint32_t>{676, 676 + 32768, 676 + 129 * 256}));
}

TEST(VolumeFile, TheBlockTableStopsAt126Blocks) {
    RecordsBlockBuilder records;
    const std::string name(228, 'n');
    for (int i = 0; i < 128 * 130; ++i) records.append(document(1, name, 1));
    const std::vector<uint32_t> table = records.blockTable();
    ASSERT_EQ(table.size(), 127u);
    EXPECT_EQ(table[125], 676u + 125 * 32768);
    EXPECT_EQ(table[126], 676u + uint32_t(records.records().size()));
    VolumeRecord volume;
    const auto header = buildHeader(volume, table);
    EXPECT_EQ(loadBE16(&header[8]), 126);
    EXPECT_EQ(loadBE32(&header[10 + 4 * 126]), table[126]);
    EXPECT_EQ(header[518], 0);
    EXPECT_EQ(header[519], 0);
    EXPECT_EQ(header[520], 0);
    EXPECT_EQ(header[521], 1);
}

TEST(VolumeFile, EmptyVolumeHasAnEmptyRecordsBlock) {
    test::TempDir dir;
    VolumeRecord volume;
    RecordsBlockBuilder records;
    RecordList comments;
    const WrittenVolume first = writeNewVolumeFile(dir.path(), 'E', volume, records, comments);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.path.filename(), "E_VL0001.cat");
    const std::vector<uint8_t> bytes = test::readFile(first.path);
    ASSERT_EQ(bytes.size(), 676u + 8);  // header, no records, index size 0, data size 0
    EXPECT_EQ(loadBE16(&bytes[8]), 1);
    EXPECT_EQ(loadBE32(&bytes[10]), 676u);
    EXPECT_EQ(loadBE32(&bytes[14]), 676u);
    // Label and name come from the file name, without its extension, when the volume
    // has no label.
    VolumeFileImage image;
    EXPECT_EQ(readVolumeFile(first.path, image).status, VolumeReadStatus::EmptyRecords);
    EXPECT_EQ(image.volume().label().view(), "E_VL0001");
    EXPECT_EQ(image.volume().name().view(), "E_VL0001");

    VolumeRecord another;
    const WrittenVolume second = writeNewVolumeFile(dir.path(), 'E', another, records, comments);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.path.filename(), "E_VL00011.cat");
}

TEST(VolumeFile, ItemRecordsOfEveryKind) {
    struct Case {
        NewItem item;
        uint16_t length;
    };
    NewItem app = document(1, "GAME.EXE", 300);
    app.kind = kKindApplication;
    app.version = 0x4091;
    NewItem zip = document(1, "a.zip", 10);
    zip.kind = kKindArchive;
    zip.count = 7;
    const Case cases[] = {
        {folder(1, "ab"), 22},  // 19 + 2, padded
        {folder(1, ""), 20},    // 19 padded
        {document(3, "x.txt", 5), 32},
        {app, 38},                                     // 29 + 8 + 1 pad
        {zip, 40},                                     // 35 + 5
        {document(1, std::string(300, 'z'), 1), 282},  // the name is cut to 255
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = encodeItemRecord(c.item);
        EXPECT_EQ(bytes.size(), c.length) << c.item.name;
        ItemRecord back;
        ASSERT_TRUE(parseItemRecord(bytes.data(), bytes.size(), 1, back));
        EXPECT_EQ(back.length, c.length);
        EXPECT_EQ(back.kind, c.item.kind);
        EXPECT_EQ(back.level(), c.item.level);
        EXPECT_EQ(back.name.view(), std::string_view(c.item.name).substr(0, 255));
        EXPECT_EQ(back.version, c.item.version);
        if (c.item.kind != kKindFolder) {
            EXPECT_EQ(back.type, c.item.type);
        }
    }
    // A foreign volume keeps type codes in reading order.
    NewItem mac = document(1, "Read Me", 1);
    mac.type = TypeCode::fromText("TEXT");
    const std::vector<uint8_t> bytes = encodeItemRecord(mac, vf::kOriginForeign);
    EXPECT_EQ(std::string(bytes.begin() + 14, bytes.begin() + 18), "TEXT");
}

// The walk's quick check must take exactly the records the parser takes, whatever their
// length word, name length byte or the bytes left after them.
TEST(VolumeFile, WholeRecordLengthTakesWhatTheParserTakes) {
    NewItem app = document(1, "GAME.EXE", 300);
    app.kind = kKindApplication;
    NewItem zip = document(1, "a.zip", 10);
    zip.kind = kKindArchive;
    const NewItem items[] = {folder(1, "ab"), document(2, "x.txt", 5), app, zip,
                             document(1, "x", 1)};
    for (const NewItem& item : items) {
        std::vector<uint8_t> bytes = encodeItemRecord(item);
        bytes.resize(320, 0);
        if (&item == &items[4]) bytes[vf::kItemKind] = 0x50;  // a kind without a name
        const int nameAt = itemNameOffset(bytes[vf::kItemKind]);
        auto agree = [&](size_t available, const std::string& what) {
            ItemRecord parsed;
            const bool taken = parseItemRecord(bytes.data(), available, 1, parsed);
            const uint16_t whole = wholeRecordLength(bytes.data(), available);
            EXPECT_EQ(whole != 0, taken) << item.name << " " << what;
            if (taken) {
                EXPECT_EQ(whole, parsed.length) << item.name << " " << what;
            }
        };
        for (size_t available = 0; available <= 64; ++available)
            agree(available, "available " + std::to_string(available));
        for (int length = 0; length <= 300; ++length) {
            storeBE16(bytes.data(), uint16_t(length));
            agree(bytes.size(), "length " + std::to_string(length));
            if (nameAt && length % 16 == 0) {
                const uint8_t kept = bytes[size_t(nameAt)];
                for (int n = 0; n < 256; ++n) {
                    bytes[size_t(nameAt)] = uint8_t(n);
                    agree(bytes.size(),
                          "length " + std::to_string(length) + " name " + std::to_string(n));
                }
                bytes[size_t(nameAt)] = kept;
            }
        }
    }
}

// A valid file to damage in the tests below.
std::vector<uint8_t> sampleVolumeFile() {
    RecordsBlockBuilder records;
    records.append(folder(1, "docs"));
    records.append(document(2, "a.txt", 12));
    NewItem app = document(2, "run.exe", 1000);
    app.kind = kKindApplication;
    records.append(app);
    VolumeRecord volume;
    volume.setRecordsSize(uint32_t(records.records().size()));
    VolumeFileImage image;
    image.header = buildHeader(volume, records.blockTable());
    image.records.append(records.records().data(), records.records().size());
    image.comments.append("un commentaire", 15);
    MemorySink sink;
    EXPECT_TRUE(writeVolumeImage(sink, image));
    return sink.bytes();
}

TEST(VolumeFile, EveryTruncationIsReportedAsDamage) {
    const std::vector<uint8_t> good = sampleVolumeFile();
    {
        VolumeFileImage image;
        MemorySource src(good);
        ASSERT_EQ(readVolumeFile(src, image).status, VolumeReadStatus::Ok);
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        VolumeFileImage image;
        MemorySource src({good.data(), cut});
        const VolumeReadResult r = readVolumeFile(src, image);
        EXPECT_EQ(r.status, VolumeReadStatus::Damaged) << cut;
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(VolumeFile, LiesInLengthsAndCountsAreCaught) {
    const std::vector<uint8_t> good = sampleVolumeFile();
    const uint32_t r = loadBE32(&good[570]);
    struct Lie {
        const char* what;
        size_t at;
        int width;
        uint32_t value;
        VolumeReadStatus status;
    };
    const Lie lies[] = {
        {"magic", 0, 4, 0x4F583431, VolumeReadStatus::NotAVolumeFile},
        {"version", 4, 4, 0x30303032, VolumeReadStatus::NotAVolumeFile},
        {"records size", 570, 4, 0xFFFFFFF0, VolumeReadStatus::Damaged},
        {"records size", 570, 4, r + 2, VolumeReadStatus::Damaged},
        {"first record length", 676, 2, 0, VolumeReadStatus::Damaged},
        {"first record length", 676, 2, 0xFFFE, VolumeReadStatus::Damaged},
        {"first record length", 676, 2, 21, VolumeReadStatus::Damaged},
        {"folder name length", 676 + 18, 1, 200, VolumeReadStatus::Damaged},
        {"comment index size", 676 + r, 4, 0x7FFFFFFC, VolumeReadStatus::Damaged},
        {"comment offset", 676 + r + 4, 4, 5000, VolumeReadStatus::Damaged},
        {"comment data size", 676 + r + 8, 4, 0x10000000, VolumeReadStatus::Damaged},
        {"comment length word", 676 + r + 12, 4, 3, VolumeReadStatus::Damaged},
    };
    for (const Lie& lie : lies) {
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < lie.width; ++i)
            bad[lie.at + size_t(i)] = uint8_t(lie.value >> (8 * (lie.width - 1 - i)));
        VolumeFileImage image;
        MemorySource src(bad);
        EXPECT_EQ(readVolumeFile(src, image).status, lie.status) << lie.what;
    }
}

// Records that parse one by one but hang below nothing: a listing would leave them out.
TEST(VolumeFile, TheWalkChecksHowRecordsNest) {
    NewItem masked = document(1, "cache.tmp", 1);
    masked.state = 0x80;
    NewItem archive = document(1, "a.zip", 100);
    archive.kind = kKindArchive;
    struct Case {
        const char* what;
        std::vector<NewItem> items;
        VolumeFault fault;
        int faultyRecord;  // its position among the items
    };
    const Case cases[] = {
        {"nested folders, then back to the top",
         {folder(1, "a"), folder(2, "b"), document(3, "c", 1), document(1, "d", 1), masked},
         VolumeFault::None,
         -1},
        {"an archive's entries below it",
         {archive, folder(2, "in"), document(3, "e", 1)},
         VolumeFault::None,
         -1},
        {"the first record deeper than the top",
         {document(2, "orphan", 1)},
         VolumeFault::BadNesting,
         0},
        {"a level skipped", {folder(1, "a"), document(3, "lost", 1)}, VolumeFault::BadNesting, 1},
        {"contents below a file",
         {document(1, "f", 1), document(2, "inside", 1)},
         VolumeFault::BadNesting,
         1},
        {"a record of level 0",
         {folder(1, "a"), document(0, "zero", 1)},
         VolumeFault::BadNesting,
         1},
    };
    for (const Case& c : cases) {
        RecordsBlockBuilder records;
        std::vector<int32_t> keys;
        for (const NewItem& item : c.items) {
            keys.push_back(records.records().size());
            records.append(item);
        }
        std::vector<int32_t> visited;
        const RecordWalk walk =
            walkRecords(records.records(), vf::kOriginOwn,
                        [&visited](int32_t key, const ItemRecord&) { visited.push_back(key); });
        EXPECT_EQ(walk.fault, c.fault) << c.what;
        EXPECT_EQ(walk.ok, c.fault == VolumeFault::None) << c.what;
        if (c.faultyRecord < 0) {
            EXPECT_EQ(visited, keys) << c.what;
            EXPECT_EQ(walk.count, int32_t(keys.size())) << c.what;
        } else {
            EXPECT_EQ(walk.key, keys[size_t(c.faultyRecord)]) << c.what;
            EXPECT_NE(walk.error.find("key " + std::to_string(walk.key)), std::string::npos);
        }
    }
}

// Kinds the reader does not know are shown with what every record has; a volume record
// has no place among the items.
TEST(VolumeFile, TheWalkTakesUnknownKindsButNoVolumeRecord) {
    RecordsBlockBuilder built;
    built.append(document(1, "x", 1));
    built.append(document(1, "y", 1));
    for (auto [kind, fault] :
         {std::pair{uint8_t(0x50), VolumeFault::None}, std::pair{uint8_t(0x10), VolumeFault::None},
          std::pair{uint8_t(0x00), VolumeFault::BadNesting}}) {
        ByteBuffer records(64);
        records.append(built.records().data(), built.records().size());
        records.data()[vf::kItemKind] = kind;
        const RecordWalk walk = walkRecords(records, vf::kOriginOwn);
        EXPECT_EQ(walk.fault, fault) << int(kind);
        EXPECT_EQ(walk.count, walk.ok ? 2 : 0);
    }
}

// A record length of 0 used to end every walk quietly, halfway through the volume.
TEST(VolumeFile, AZeroLengthIsDamageUnlessOnlyZerosFollow) {
    RecordsBlockBuilder built;
    built.append(document(1, "a.txt", 1));
    built.append(document(1, "b.txt", 1));
    ASSERT_EQ(parseAt(built.records(), 0).length, 32);  // 27 + 5, even
    ByteBuffer zeroed(64);
    zeroed.append(built.records().data(), built.records().size());
    zeroed.data()[32] = zeroed.data()[33] = 0;
    RecordWalk walk = walkRecords(zeroed, vf::kOriginOwn);
    EXPECT_EQ(walk.fault, VolumeFault::BadRecord);
    EXPECT_EQ(walk.key, 32);
    // Padding after the last record is no record at all.
    ByteBuffer padded(64);
    padded.append(built.records().data(), built.records().size());
    const uint8_t zeros[6] = {};
    padded.append(zeros, 6);
    walk = walkRecords(padded, vf::kOriginOwn);
    EXPECT_TRUE(walk.ok) << walk.error;
    EXPECT_EQ(walk.count, 2);
    // Zeros as long as the longest record are records lost, not padding.
    const std::vector<uint8_t> lost(290, 0);
    padded.append(lost.data(), int32_t(lost.size()));
    walk = walkRecords(padded, vf::kOriginOwn);
    EXPECT_EQ(walk.fault, VolumeFault::BadRecord);
    EXPECT_EQ(walk.key, 64);
}

// A 676-byte header announcing 1.5 GB of records in a sparse file: nothing is allocated or
// read for them, and the walk stops at the first record, of length 0.
TEST(VolumeFile, AHugeRecordsBlockOfAHeaderIsNeitherAllocatedNorWalkedWhole) {
    test::TempDir dir;
    const uint32_t announced = 1536u << 20;
    VolumeRecord volume;
    volume.setIdentifier(7);
    volume.setLabel("SPARSE");
    volume.setRecordsSize(announced);
    const std::array<uint8_t, vf::kHeaderSize> header = buildHeader(volume, {676, 676});
    const auto path = dir.path() / "SPARSE.cat";
    test::writeFile(path, {header.begin(), header.end()});
    // The comment list after the records is there too (two zero sizes): only the records
    // block is wrong.
    std::filesystem::resize_file(path, 676 + uint64_t{announced} + 8);

    VolumeFileImage image;
    const VolumeReadResult read = readVolumeFile(path, image);
    EXPECT_EQ(read.status, VolumeReadStatus::Damaged);
    EXPECT_EQ(read.fault, VolumeFault::BadRecord);
    EXPECT_EQ(read.key, 0);
    EXPECT_EQ(read.error, "record at key 0: record length 0");
    EXPECT_LT(read.bytesCopied, 4096u);
}

}  // namespace
}  // namespace orvanex
