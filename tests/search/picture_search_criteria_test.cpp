// The picture search's criteria block and its test on documents of a catalog scanned from
// pictures that ImageMagick and netpbm made, with a store written by the readers.
#include "search/picture_search_criteria.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "organisation/marks.h"
#include "pictures/picture_fixtures.h"
#include "pictures/store_support.h"
#include "scan_support.h"
#include "search/file_search_criteria.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Pins the 610-byte block: every field that is set has its offset and byte order checked, then
// block, settings and criteria are converted both ways.
TEST(PictureSearchCriteria, BlockBytesArePinned) {
    PictureSearchCriteria c;
    c.simpleMode = 0;
    c.nameMode = kNameEndsWith;
    c.ignoreCase = 1;
    c.formatFlags[kBoxJpeg] = 1;
    c.formatFlags[kBoxTarga] = 1;
    // noteFormats takes the ticked boxes into account and shows as byte 4 set to 1; boxes ticked
    // but not noted do not filter (see CriteriaTable).
    c.noteFormats();
    c.thumbnailOnly = 1;
    c.errorsOnly = 1;
    c.widthMin = 1;
    c.widthMax = 2;
    c.heightMin = 3;
    c.heightMax = 4;
    c.depthMin = 5;
    c.depthMax = 6;
    c.xResMin = 7;
    c.xResMax = 8;
    c.yResMin = 9;
    // A negative bound is written in two's complement, 0xF6 FF FF FF for -10, and reaches the
    // settings as uint32_t(-10).
    c.yResMax = -10;
    // Dates take two bytes each, little-endian: 0x0102 is written 2, 1 at offset 64.
    c.createdFrom = 0x0102;
    c.createdTo = 0x0304;
    c.modifiedFrom = 0x0506;
    c.modifiedTo = 0x0708;
    c.sizeMinKB = 0x11223344;
    c.sizeMaxKB = 0x55667788;
    c.volumeId = 0x0A0B0C0D;
    // The value -1 is written FF FF FF FF after the volume id at offset 80, and it reads back in
    // the settings as position 0xFFFFFFFF.
    c.startItemKey = -1;
    // The name is stored with its length first: 2, 'a', 'b', then zero.
    c.namePattern = PString("ab");
    c.categoryPath = "Cat";
    const auto b = c.encodeBlock();
    // Only the listed ranges are checked byte by byte; the last byte, 609, must also be zero.
    ASSERT_EQ(b.size(), 610u);
    const std::vector<std::pair<size_t, std::vector<uint8_t>>> expected = {
        {0, {0, kNameEndsWith, 1, 0, 1}},
        // Boxes: BMP GIF JPEG TIFF - - PSD EPS PCX PNG PNTG ILBM PICT TARGA - -
        {5, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {21, {1, 1, 0}},
        {24, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}},
        {48, {7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF}},
        {64, {2, 1, 4, 3, 6, 5, 8, 7}},
        {72, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
        {80, {0x0D, 0x0C, 0x0B, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF}},
        {88, {2, 'a', 'b', 0}},
        {349, {'C', 'a', 't', 0}},
    };
    for (const auto& [at, bytes] : expected)
        for (size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(b[at + i], bytes[i]) << "byte " << at + i;
    EXPECT_EQ(b[609], 0);

    PictureSearchCriteria back;
    back.decodeBlock(b.data());
    EXPECT_EQ(back, c);
    // The settings hold the same fields, "Types" the sixteen box bytes.
    const PictureSearchSettings s = toSettings(c);
    EXPECT_EQ(s.types, c.formatFlags);
    EXPECT_EQ(s.position, 0xFFFFFFFFu);
    EXPECT_EQ(s.yResMax, uint32_t(-10));
    // The name keeps its length byte ahead of the characters.
    EXPECT_EQ(s.name.text, std::string("\x02"
                                       "ab"));
    EXPECT_EQ(fromSettings(s), c);
}

// Each four-character type code maps to one box, or to -1 when no picture box takes it; the
// lower-case 'jpg' is one of those.
TEST(PictureSearchCriteria, TypeCodesNameTheirBox) {
    const std::vector<std::pair<std::array<uint8_t, 4>, int>> cases = {
        {{'B', 'M', 'P', 0}, kBoxBmp},
        {{'D', 'I', 'B', ' '}, kBoxBmp},
        {{'G', 'I', 'F', 'f'}, kBoxGif},
        {{'G', 'I', 'F', 'F'}, kBoxGif},
        {{'G', 'I', 'F', ' '}, kBoxGif},
        {{'J', 'F', 'I', 'F'}, kBoxJpeg},
        {{'J', 'P', 'E', 0}, kBoxJpeg},
        {{'T', 'I', 'F', 0}, kBoxTiff},
        {{'P', 'C', 'T', 0}, kBoxPict},
        {{'E', 'P', 'S', 'F'}, kBoxEps},
        {{'M', 'A', 'C', 0}, kBoxPntg},
        {{'8', 'B', 'P', 'S'}, kBoxPsd},
        {{'P', 'C', 'X', 0}, kBoxPcx},
        {{'P', 'N', 'G', 0}, kBoxPng},
        {{'I', 'F', 'F', 0}, kBoxIlbm},
        {{'T', 'G', 'A', 0}, kBoxTarga},
        // A fourth character other than space or zero makes another code.
        {{'B', 'M', 'P', 'X'}, -1},
        {{'j', 'p', 'g', 0}, -1},
        {{'T', 'X', 'T', 0}, -1},
        {{'W', 'M', 'F', 0}, -1},
    };
    for (const auto& [chars, box] : cases) {
        TypeCode code;
        code.chars = chars;
        EXPECT_EQ(formatBoxOf(code), box) << code.display();
    }
    // Box names from text are matched without regard to case, but only in full: 'tiff' and 'Targa'
    // name boxes, and 'tif' does not.
    EXPECT_EQ(formatBoxFromText("tiff"), kBoxTiff);
    EXPECT_EQ(formatBoxFromText("Targa"), kBoxTarga);
    EXPECT_EQ(formatBoxFromText("tif"), -1);
    EXPECT_EQ(formatBoxText(kBoxPntg), "PNTG");
    // Box 4 is one of the unused places in the box list, so it has no name.
    EXPECT_EQ(formatBoxText(4), "");
}

// One volume scanned from a folder of pictures the tools made, and a store for it.
class PictureMatchesTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    // Builds one volume from generated files and then scans it and writes its thumbnail store. The
    // files are four pictures of known size and resolution, a JPEG, an unanalysed copy of it, a
    // broken GIF and a text file.
    void SetUp() override {
        const fs::path stick = dir.path() / "stick";
        fs::create_directories(stick / "b");
        const std::string convert = pictest::imageMagick();
        // Runs a program in the temporary folder and requires a zero exit. Given an output path,
        // it saves the program's standard output there, which is how pnmtojpeg's JPEG is kept.
        auto tool = [&](std::vector<std::string> args, const fs::path& out = {}) {
            const auto run = test::runProgram(args, dir.path());
            ASSERT_EQ(run.status, 0) << args[0] << ": " << run.err;
            if (!out.empty())
                test::writeFile(out, std::vector<uint8_t>(run.out.begin(), run.out.end()));
        };
        // This picture is 200x100 at 300 dpi: too wide for widthMax 100, inside the height range
        // 100 to 150, and above 150 dpi horizontally.
        tool({convert, "-size", "200x100", "gradient:red-blue", "-depth", "8", "-density", "300",
              "-units", "PixelsPerInch", (stick / "large.png").string()});
        // This picture is 64x64 grey at 72 dpi, the only PNG within yResMax 100.
        tool({convert, "-size", "64x64", "gradient:", "-colorspace", "Gray", "-depth", "8",
              "-density", "72", "-units", "PixelsPerInch", (stick / "grey.png").string()});
        // This picture is 100x150 at 150 dpi across and 96 down, so it meets widthMax 100,
        // heightMax 150, the horizontal range 150 to 250 and yResMax 100.
        tool({convert, "-size", "100x150", "xc:green", "-depth", "8", "-density", "150x96",
              "-units", "PixelsPerInch", (stick / "b" / "scan.tif").string()});
        // This picture is 64x48, with no density given.
        tool({convert, "-size", "64x48", "gradient:yellow-navy", "-depth", "8",
              "BMP3:" + (stick / "ciel.bmp").string()});
        pictest::writePnm(dir.path() / "smooth.ppm", "smooth", false);
        // The JPEG reader leaves the resolution at 0 whatever the file says: no bound
        // takes it.
        tool({"pnmtojpeg", "--density=200x200dpi", (dir.path() / "smooth.ppm").string()},
             stick / "photo.jpg");
        // A JPEG the picture pass never analyses (its extension is not one it reads).
        fs::copy_file(stick / "photo.jpg", stick / "jamais.jpe");
        // A GIF that is no picture at all: its read error is in the store.
        test::writeFile(stick / "casse.gif",
                        std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0, 0});
        test::writeTextFile(stick / "notes.txt", "pas une image");

        root = dir.path() / "Volumes";
        fs::create_directories(root);
        catalog.setStoreKeeper(&thumbs);
        catalog.load(root);
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr, [] { return 1234567; },
                           nullptr, std::chrono::milliseconds(0)});
        id = driver.scanFolder(stick, root).volumeId;
        ASSERT_NE(id, 0);
        // writeStoreFor fills this volume's thumbnail store, and the entry found after it is what
        // lookup() reads from.
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id, 32));
        ASSERT_TRUE(thumbs.findStore(id, &entry));
    }

    // Store keys are item keys offset by store::kKeyBias; a key missing from the store gives
    // nullopt.
    std::optional<ThumbnailHeader> lookup(int32_t key) {
        StoreIndexEntry e;
        if (!thumbs.findIndexEntry(entry, uint32_t(key + store::kKeyBias), &e)) return std::nullopt;
        return e.header;
    }

    // Every document of the volume by name, with what PictureMatches gives it.
    std::map<std::string, int> results(const PictureSearchCriteria& c) {
        std::map<std::string, int> out;
        auto reader = catalog.openVolume(id);
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemRecord item;
            // A record that fails to parse ends the walk; non-documents are skipped, so only
            // documents appear in the map.
            if (!parseItemRecord(r.currentRecord(), size_t(r.recordsSize() - r.cursor()),
                                 r.origin(), item))
                return false;
            if (item.kind != kKindDocument) return true;
            // The reader's cursor at this record serves as the item key for the store lookup and
            // for the marks.
            const int32_t key = r.cursor();
            out[fromStoredText(item.name.view())] = PictureMatches(
                c, item, uint32_t(id), key, [this](int32_t k) { return lookup(k); }, &marks,
                [&r] { return r.currentComment().value_or(std::string()); });
            return true;
        });
        return out;
    }
    // Only kPictureFound counts; kPictureMiss and kNotAPicture are both left out.
    std::set<std::string> found(const PictureSearchCriteria& c) {
        std::set<std::string> out;
        for (const auto& [name, result] : results(c))
            if (result == kPictureFound) out.insert(name);
        return out;
    }

    test::TempDir dir;
    fs::path root;
    int32_t id = 0;
    ThumbnailStores thumbs{trash};
    StoreEntry entry;
    MarkStore marks;
};

TEST_F(PictureMatchesTest, WhatIsAPictureAndWhatTheStoreMustKnow) {
    // With empty criteria every document the store knows is found, the broken GIF included.
    const auto all = results(PictureSearchCriteria{});
    EXPECT_EQ(all.at("notes.txt"), kNotAPicture);
    // Counted as a picture, never found: the store does not know it.
    EXPECT_EQ(all.at("jamais.jpe"), kPictureMiss);
    for (const char* name :
         {"large.png", "grey.png", "scan.tif", "ciel.bmp", "photo.jpg", "casse.gif"})
        EXPECT_EQ(all.at(name), kPictureFound) << name;
}

TEST_F(PictureMatchesTest, CriteriaTable) {
    using Edit = std::function<void(PictureSearchCriteria&)>;
    // Ticks the given boxes and by default calls noteFormats; passing false leaves them ticked but
    // not noted.
    auto boxes = [](std::vector<int> ticked, bool noted = true) -> Edit {
        return [=](PictureSearchCriteria& c) {
            for (int box : ticked) c.formatFlags[size_t(box)] = 1;
            if (noted) c.noteFormats();
        };
    };
    // known is what the store holds; readable drops casse.gif, whose width is 0.
    const std::set<std::string> known = {"large.png", "grey.png",  "scan.tif",
                                         "ciel.bmp",  "photo.jpg", "casse.gif"};
    const std::set<std::string> readable = {"large.png", "grey.png", "scan.tif", "ciel.bmp",
                                            "photo.jpg"};
    // Each case edits empty criteria and lists what must be found. As a worked example, widthMax
    // 100 keeps grey.png (64), scan.tif (100) and ciel.bmp (64), and drops large.png (200). The
    // resolution cases rest on 300, 72 and 150x96 dpi, with photo.jpg's resolution left at 0.
    const std::vector<std::tuple<const char*, Edit, std::set<std::string>>> cases = {
        {"no criterion", [](auto&) {}, known},
        {"errors alone", [](auto& c) { c.errorsOnly = 1; }, {"casse.gif"}},
        {"TIFF box alone", boxes({kBoxTiff}), {"scan.tif"}},
        {"BMP and JPEG boxes", boxes({kBoxBmp, kBoxJpeg}), {"ciel.bmp", "photo.jpg"}},
        // Boxes ticked after the search started do not count.
        {"boxes not noted", boxes({kBoxTiff}, false), known},
        // The broken GIF has width 0: any width bound leaves it out.
        {"width from 1", [](auto& c) { c.widthMin = 1; }, readable},
        {"width at most 100",
         [](auto& c) { c.widthMax = 100; },
         {"grey.png", "scan.tif", "ciel.bmp"}},
        {"height 100 to 150",
         [](auto& c) { c.heightMin = 100, c.heightMax = 150; },
         {"large.png", "scan.tif"}},
        // ImageMagick keeps the 100 colours of the red-blue gradient in a palette.
        {"depth at most 8", [](auto& c) { c.depthMax = 8; }, {"grey.png", "large.png"}},
        // Resolution bounds alone take effect.
        {"horizontal from 150 dpi", [](auto& c) { c.xResMin = 150; }, {"large.png", "scan.tif"}},
        {"horizontal 150 to 250 dpi",
         [](auto& c) { c.xResMin = 150, c.xResMax = 250; },
         {"scan.tif"}},
        {"vertical at most 100 dpi", [](auto& c) { c.yResMax = 100; }, {"grey.png", "scan.tif"}},
        {"thumbnail only", [](auto& c) { c.thumbnailOnly = 1; }, readable},
        {"errors and a width", [](auto& c) { c.errorsOnly = 1, c.widthMin = 1; }, {}},
        {"name, case ignored",
         [](auto& c) {
             // Ends-with "PNG" with case ignored matches the two .png names.
             c.namePattern = PString("PNG");
             c.nameMode = kNameEndsWith;
             c.ignoreCase = 1;
         },
         {"large.png", "grey.png"}},
    };
    for (const auto& [what, edit, expected] : cases) {
        PictureSearchCriteria c;
        edit(c);
        EXPECT_EQ(found(c), expected) << what;
        // Simple mode ignores every tab but the first: what the store knows, by name.
        c.simpleMode = 1;
        // In simple mode the expected set is the known set, cut down to the names ending in png
        // only when a name pattern is set.
        std::set<std::string> simple;
        for (const std::string& n : known)
            if (!c.namePattern.length() || n.ends_with("png")) simple.insert(n);
        EXPECT_EQ(found(c), simple) << what << " (simple)";
    }
}

TEST_F(PictureMatchesTest, DatesCommentsAndMarksCountInAdvancedModeOnly) {
    auto reader = catalog.openVolume(id);
    // Returns the record cursor of the first document with this name, or -1; the walk stops once
    // it is found.
    const auto key = [&](const char* name) {
        int32_t at = -1;
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemRecord item;
            parseItemRecord(r.currentRecord(), size_t(r.recordsSize() - r.cursor()), r.origin(),
                            item);
            if (fromStoredText(item.name.view()) == name) at = r.cursor();
            return at < 0;
        });
        return at;
    };
    // A new mark must get a non-zero id.
    const int32_t mark = marks.create("Vacances", 0).id;
    ASSERT_NE(mark, 0);
    // The link from the mark to grey.png's key is what the mark filter below looks up.
    marks.addLink(id, key("grey.png"), mark);
    PictureSearchCriteria c;
    c.markIds = std::vector<uint32_t>{uint32_t(mark)};
    EXPECT_EQ(found(c), std::set<std::string>{"grey.png"});
    c.markIds.reset();
    // No document has a comment with this text, so nothing is found.
    c.commentText = "coucher";
    EXPECT_EQ(found(c), std::set<std::string>{});
    c.commentText.reset();
    c.modifiedTo = 1;  // 1970-01-02: every file is later
    EXPECT_EQ(found(c), std::set<std::string>{});
    // Simple mode drops marks, comment and dates together, leaving all six pictures the store
    // knows.
    c.simpleMode = 1;
    c.markIds = std::vector<uint32_t>{uint32_t(mark)};
    c.commentText = "coucher";
    EXPECT_EQ(found(c).size(), 6u);
}

}  // namespace
}  // namespace orvanex
