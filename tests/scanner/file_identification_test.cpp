/*
 * Checks the tables that sort catalogued files: kindOfName picks a kind from a name's last three
 * characters, groupOfCode places a type code in the first group whose table holds it, and
 * itemClass combines a kind and a type code into a class number.
 */
#include "scanner/file_identification.h"

#include <gtest/gtest.h>

#include "catalog/volume_format.h"

namespace orvanex {
namespace {

TEST(FileIdentification, KindByTheLastThreeCharacters) {
    struct Case {
        const char* name;
        uint8_t kind;
    };
    // Case does not matter and no dot is needed: setupexe is an application and a bare zip an
    // archive, while ex, shorter than three characters, stays a document.
    const Case cases[] = {
        {"readme.exe.txt", kKindDocument}, {"GAME.EXE", kKindApplication},
        {"archive.Zip", kKindArchive},     {"setupexe", kKindApplication},
        {"desk.cpl", kKindApplication},    {"saver.SCR", kKindApplication},
        {"old.arj", kKindArchive},         {"x.lha", kKindArchive},
        {"y.ARC", kKindArchive},           {"ex", kKindDocument},
        {"photo.jpg", kKindDocument},      {"zip", kKindArchive},
    };
    for (const Case& c : cases) EXPECT_EQ(kindOfName(c.name), c.kind) << c.name;
    // Only some archive endings are listed: arj has the archive kind yet is not listed.
    EXPECT_TRUE(isListedArchiveName("archive.Zip"));
    EXPECT_FALSE(isListedArchiveName("old.arj"));
}

TEST(FileIdentification, GroupsInTableOrder) {
    struct Case {
        const char* code;
        FileGroup group;
    };
    // Codes compare with case, so GIFf is a picture and GIFF is nothing; an empty or unknown code
    // has no group.
    const Case cases[] = {
        {"EXE", FileGroup::Applications}, {"APPL", FileGroup::Applications},
        {"TEXT", FileGroup::Texts},       {"GIFf", FileGroup::Pictures},
        {"GIFF", FileGroup::None},        {"JPEG", FileGroup::Pictures},
        {"MP2", FileGroup::Videos},  // in videos and sounds: videos come first
        {"MP3", FileGroup::Sounds},       {"CAB", FileGroup::Archives},
        {"PM", FileGroup::Pictures},      {"", FileGroup::None},
        {"XYZ", FileGroup::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupOfCode(TypeCode::fromText(c.code)), c.group) << c.code;
    EXPECT_EQ(groupOfCode(typeCodeOfName("Photo.jpg")), FileGroup::Pictures);
}

TEST(FileIdentification, ItemClasses) {
    const TypeCode txt = TypeCode::fromText("TXT");
    // The third argument decides a folder's class: 19 when true, 0 when false.
    EXPECT_EQ(itemClass(kKindFolder, {}, true), 19);
    EXPECT_EQ(itemClass(kKindFolder, {}, false), 0);
    // Both archive kinds give 5 whatever the type code; an application gives 6.
    EXPECT_EQ(itemClass(kKindArchive, txt, false), 5);
    EXPECT_EQ(itemClass(kKindArchive2, txt, false), 5);
    EXPECT_EQ(itemClass(kKindApplication, txt, false), 6);
    // A document takes its class from its type code, and COM counts as an application.
    EXPECT_EQ(itemClass(kKindDocument, TypeCode::fromText("COM"), false), 6);
    EXPECT_EQ(itemClass(kKindDocument, txt, false), 3);
    EXPECT_EQ(itemClass(kKindDocument, TypeCode::fromText("PNT"), false), 2);
    EXPECT_EQ(itemClass(kKindDocument, TypeCode::fromText("AVI"), false), 4);
    EXPECT_EQ(itemClass(kKindDocument, TypeCode::fromText("ZIP"), false), 5);
    EXPECT_EQ(itemClass(kKindDocument, TypeCode::fromText("WAV"), false), 7);
    EXPECT_EQ(itemClass(kKindDocument, TypeCode::fromText("PDF"), false), 1);
}

}  // namespace
}  // namespace orvanex
