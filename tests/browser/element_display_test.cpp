/*
 * Tests the free functions that turn a catalogued item into what the browser shows.
 * `elementDisplay` gives a row's image index, overlay, arrow and display name, and `volumeImage`
 * and `volumePicture` map drive types and origins to pictures. `fitWidth` shortens names that are
 * too wide, and `infoBarTexts` formats the information bar. Each test builds items through the
 * `item` helper and checks the results directly, with no state shared between tests.
 */
#include "browser/element_display.h"

#include "scanner/drives.h"

#include <gtest/gtest.h>

#include "catalog/text_codec.h"

namespace orvanex {
namespace {

// Sets only kind, stored name and count, so every other field keeps its default and each test sets
// just what it checks; count defaults to 1, so an item counts as having contents unless told
// otherwise.
ItemInfo item(uint8_t kind, std::string name, uint32_t count = 1) {
    ItemInfo i;
    i.kindByte = kind;
    i.name = PString(name);
    i.count = count;
    return i;
}

TEST(ElementDisplayTest, ImagesOverlaysArrowsAndNames) {
    ItemInfo folder = item(kKindFolder, "PHOTOS");
    ElementDisplay d = elementDisplay(folder, false);
    EXPECT_TRUE(d.volumeList);
    EXPECT_EQ(d.image, 8);
    EXPECT_TRUE(d.arrow);
    // The stored all-capitals name comes back with its case changed.
    EXPECT_EQ(d.name, "Photos");

    ItemInfo zip = item(kKindArchive, "a.zip", 0);
    // For an archive the arrow follows the entry count: 0 gives none, and 3 gives one.
    EXPECT_FALSE(elementDisplay(zip, false).arrow);  // an archive without listed entries
    zip.count = 3;
    EXPECT_TRUE(elementDisplay(zip, false).arrow);
    EXPECT_EQ(elementDisplay(zip, false).image, 5);

    ItemInfo doc = item(kKindDocument, "\xC9T\xC9.JPG");
    doc.typeCode = 0x0047504A;                       // "JPG" as our volumes store it
    EXPECT_EQ(elementDisplay(doc, false).image, 2);  // a picture
    // The extension is lower-cased and the rest re-cased, with the accented letters following the
    // same case change.
    EXPECT_EQ(elementDisplay(doc, false).name, "\xC9t\xE9.jpg");
    EXPECT_FALSE(elementDisplay(doc, false).arrow);
    doc.flags = vf::kFlagMarked;
    EXPECT_EQ(elementDisplay(doc, false).overlay, kOverlayMarked);
    // Either high bit of state, 0x80 or 0x40, gives the masked overlay whatever the low bits are,
    // and it takes precedence over the marked flag.
    doc.state = 0x80 | 2;  // masked wins over marked
    EXPECT_EQ(elementDisplay(doc, false).overlay, kOverlayMasked);
    doc.state = 0x40 | 2;
    EXPECT_EQ(elementDisplay(doc, false).overlay, kOverlayMasked);

    ItemInfo volume = item(kKindVolume, "DATA");
    volume.label = PString("DATA");
    volume.typeCode = kDriveRemovable;
    volume.size = 1440 * 1024;
    // The same removable drive type gives image 0 at 1440 KB and image 3 at 64 MB, so size decides
    // between the two.
    EXPECT_EQ(elementDisplay(volume, true).image, 0);  // a floppy
    volume.size = 64u << 20;
    EXPECT_EQ(elementDisplay(volume, true).image, 3);  // a stick
    EXPECT_EQ(elementDisplay(volume, true).name, "Data");
    volume.name = PString("Mes PHOTOS");  // a name the user typed stays as typed
    // A mixed-case name is kept as it is, while "DATA" above became "Data".
    EXPECT_EQ(elementDisplay(volume, true).name, "Mes PHOTOS");
    volume.typeCode = kDriveFolder;
    EXPECT_EQ(elementDisplay(volume, true).image, 4);
    EXPECT_EQ(volumeImage(kDriveOptical, 0, vf::kOriginForeign), 12);
}

TEST(ElementDisplayTest, ForeignVolumesAndFoldersDrawTheirOwnPictures) {
    struct Case {
        uint8_t kind, origin;
        uint32_t driveType;
        int image;
        std::string picture;
    };
    // Each row gives kind, origin, drive type, expected image and picture name; own and foreign
    // folders differ in image (8, 16) but share one picture.
    const Case cases[] = {
        {kKindFolder, vf::kOriginOwn, 0, 8, "folder"},
        {kKindFolder, vf::kOriginForeign, 0, 16, "folder"},  // never the RAM drive of 6 + 10
        {kKindVolume, vf::kOriginOwn, 0xFF, 7, "drive-unknown"},
        {kKindVolume, vf::kOriginForeign, 0xFF, 7, "drive-unknown"},
        {kKindVolume, vf::kOriginForeign, kDriveOptical, 12, "drive-optical"},
        {kKindVolume, vf::kOriginForeign, kDriveFixed, 11, "drive-fixed"},
        {kKindVolume, vf::kOriginOwn, kDriveFolder, 4, "drive-folder"},
        {kKindVolume, vf::kOriginOwn, 6, 0, "drive-floppy"},  // a RAM disk: any other type
    };
    for (const Case& c : cases) {
        ItemInfo info = item(c.kind, "X");
        info.origin = c.origin;
        info.typeCode = c.driveType;
        // The second argument is true only for volumes.
        const ElementDisplay d = elementDisplay(info, c.kind == kKindVolume);
        EXPECT_EQ(d.image, c.image) << int(c.kind) << " " << int(c.origin) << " " << c.driveType;
        // Several image indexes map to one picture name.
        EXPECT_EQ(volumePicture(d.image), c.picture) << d.image;
    }
}

TEST(ElementDisplayTest, NamesTooWideEndWithDots) {
    // A fake measure of 7 units per byte makes widths predictable: "court" is 35, fits in 100 and
    // is kept whole.
    auto measure = [](const std::string& s) { return int(s.size()) * 7; };
    EXPECT_EQ(fitWidth("court", 100, measure), "court");
    // A width of 140 holds 20 characters, so the result, dots included, must fit in 20 while
    // keeping the name's start.
    const std::string cut = fitWidth("un nom beaucoup trop long pour la colonne", 140, measure);
    EXPECT_LE(measure(cut), 140);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ(cut.substr(0, 10), "un nom bea");
}

TEST(ElementDisplayTest, InformationBarTexts) {
    // With no item and no volume, the bar shows a placeholder and reports itself empty.
    EXPECT_EQ(infoBarTexts(nullptr, nullptr).name, "Aucune sélection");
    EXPECT_TRUE(infoBarTexts(nullptr, nullptr).empty);

    VolumeRecord volume;
    volume.setName("SAUVEGARDE");
    // Drive number 26 appears as "(Z:)", and drive number 0 below drops the drive part.
    volume.setDriveNumber(26);
    ItemInfo doc = item(kKindDocument, "rapport.pdf");
    doc.typeCode = 0x00464450;  // "PDF"
    doc.size = 12345678;
    doc.modified = 24106 + 19783;
    doc.version = 0;
    const InfoBarTexts t = infoBarTexts(&doc, &volume);
    EXPECT_EQ(t.name, "Rapport.pdf");
    EXPECT_EQ(t.volume, "Sauvegarde - (Z:)");
    // Digits are grouped by threes with spaces, then the size in whole units rounded down:
    // 12345678 / 1048576 is about 11.77, shown as "11 M", and 2048 is shown as "2 K".
    EXPECT_EQ(t.size, "12 345 678 (11 M)");
    EXPECT_EQ(t.type, "Fichier PDF");
    EXPECT_EQ(t.modified, "01/03/24");
    // Absent fields show " -" with a leading space.
    EXPECT_EQ(t.created, " -");
    EXPECT_EQ(t.version, " -");
    doc.size = 2048;
    EXPECT_EQ(infoBarTexts(&doc, &volume).size, "2 048 (2 K)");
    doc.size = 0xFFFFFFFF;  // no size recorded
    EXPECT_EQ(infoBarTexts(&doc, &volume).size, " -");
    volume.setDriveNumber(0);
    EXPECT_EQ(infoBarTexts(&doc, &volume).volume, "Sauvegarde");
    ItemInfo folder = item(kKindFolder, "x");
    // A folder's type text ignores typeCode.
    EXPECT_EQ(infoBarTexts(&folder, &volume).type, "Dossier");

    // Names Windows-1252 cannot hold are decoded, their case changed letter by letter.
    volume.setName(toStoredText("ΑΡΧΕΙΑ"));
    const ItemInfo foreign = item(kKindDocument, toStoredText("日本語.TXT"));
    // The extension is lower-cased, and the Greek volume name below is re-cased letter by letter.
    EXPECT_EQ(infoBarTexts(&foreign, &volume).name, "日本語.txt");
    EXPECT_EQ(infoBarTexts(&foreign, &volume).volume, "Αρχεια");
}

}  // namespace
}  // namespace orvanex
