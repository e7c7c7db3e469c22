// Marks, comments and masking on volumes the scanner made from real folders, the files
// checked by an independent reader (tests/data/read_bytes.py), not by our own.
#include "organisation/annotations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "browser/element_display.h"
#include "browser/level_sort.h"
#include "browser/volume_information.h"
#include "catalog/layout.h"
#include "catalog/text_codec.h"
#include "fake_drives.h"
#include "organisation/comments.h"
#include "organisation/mark_edits.h"
#include "organisation/marks_dialog.h"
#include "scan_support.h"
#include "scanner/scan_driver.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Keeps every item message with its key and volume, in the order they arrive, so tests can count
// them or look at the last one.
struct Messages : ItemListener {
    std::vector<std::tuple<uint32_t, int32_t, int32_t>> got;
    void itemMessage(ItemMessage m, int32_t key, int32_t volume) override {
        got.emplace_back(m, key, volume);
    }
};

// Builds a folder of five small files and a zip of its docs folder, then scans it as a volume into
// the "Photos" category of a fresh catalog. It keeps the new volume's id and file for the tests,
// whose checks all go through the independent reader.
class Annotations : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    void SetUp() override {
        disk = dir.path() / "disque";
        for (const char* name :
             {"photo.jpg", "notes.txt", "outil.exe", "docs/lettre.txt", "docs/plan.gif"}) {
            fs::create_directories((disk / name).parent_path());
            // Each file holds its own relative name, so none is empty.
            std::ofstream(disk / name) << name;
        }
        // zip runs with the disk folder as its working directory, so paquet.zip holds the docs
        // folder and its two files.
        const auto zip =
            test::runProgram({"zip", "-q", "-r", "paquet.zip", "docs"}, dir.path(), disk);
        ASSERT_EQ(zip.status, 0) << zip.err;
        root = dir.path() / "Volumes";
        fs::create_directories(root / "Photos");
        stores.follow(catalog);
        catalog.load(root);
        // With archive scanning on, the scan enters paquet.zip; the archive count of 4 in the
        // volume information test rests on this.
        settings.scanArchives = 1;
        // The clock lambda adds one to `now` on each call, so the first time stamp is 1700000001
        // and no two are equal.
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        id = driver.scanFolder(disk, root / "Photos").volumeId;
        // A zero id means the scan added no volume, and every test below needs one.
        ASSERT_NE(id, 0);
        file = catalog.descriptor(catalog.findVolume(id)).file();
    }
    // What the independent reader finds in a file.
    json bytes(const char* what, const fs::path& path) {
        // The reader is given the kind of file ("volume", "marks", "applications") and its path,
        // and prints JSON.
        const auto run = test::runProgram(
            {"python3", std::string(ORVANEX_TEST_DATA) + "/read_bytes.py", what, path.string()},
            dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        // An empty output parses as an empty object, so a failed run gives empty lookups instead
        // of a parse exception, while the EXPECT above records the failure.
        return json::parse(run.out.empty() ? "{}" : run.out);
    }
    // Each call reads the file again, so the key is the one on disk at that moment.
    int32_t key(const std::string& name) { return bytes("volume", file)["records"][name]["key"]; }
    json record(const std::string& name) { return bytes("volume", file)["records"][name]; }

    test::TempDir dir;
    fs::path disk, root, file;
    Messages messages;
    // `messages` is declared before `annotator`, so the listener pointer refers to a built object;
    // catalog and stores come from the base class and exist earlier still.
    Annotator annotator{catalog, stores, &messages};
    int64_t now = 1700000000;
    int32_t id = 0;
};

TEST_F(Annotations, AVolumeMarkAndAFileMarkGiveTwoLinksAndTheirFlags) {
    // The name is Windows-1252 bytes; the reader reports it as Unicode, as the name check further
    // down expects.
    const MarkRecord mark = stores.marks().create("Vacances \xE9t\xE9", 0);
    const int32_t photo = key("photo.jpg");
    const json before = bytes("volume", file);
    // Items are pairs of volume id and item key, key -1 standing for the volume itself.
    ASSERT_TRUE(annotator.setMark({{id, -1}, {id, photo}}, mark.id, true).ok());

    const json marks = bytes("marks", root / kMarksFileName);
    // Each link is a triple of volume id, item key and mark id, in the order the items were given:
    // with id 1, photo key k and mark 1 the list is [[1,-1,1],[1,k,1]].
    EXPECT_EQ(marks["links"],
              json::parse("[[" + std::to_string(id) + ",-1," + std::to_string(mark.id) + "],[" +
                          std::to_string(id) + "," + std::to_string(photo) + "," +
                          std::to_string(mark.id) + "]]"));
    EXPECT_EQ(marks["marks"][0]["name"], "Vacances \u00e9t\u00e9");
    json after = bytes("volume", file);
    // The value 2 in the header's h534 field and in a record's flags is set when the volume or
    // item carries a mark.
    EXPECT_EQ(after["h534"].get<int>() & 2, 2);
    EXPECT_EQ(after["records"]["photo.jpg"]["flags"].get<int>() & 2, 2);
    EXPECT_EQ(after["records"]["notes.txt"]["flags"].get<int>() & 2, 0);
    // Only bits changed: every key, length and the block table are as they were.
    for (auto& [name, r] : before["records"].items()) {
        EXPECT_EQ(after["records"][name]["key"], r["key"]) << name;
        EXPECT_EQ(after["records"][name]["length"], r["length"]) << name;
    }
    EXPECT_EQ(after["blocks"], before["blocks"]);
    EXPECT_EQ(catalog.descriptor(catalog.findVolume(id)).record.flags() & 2, 2);
    // One message for each item that changed: the volume and the photo.
    EXPECT_EQ(messages.got.size(), 2u);

    // Taking it off clears both flags.
    ASSERT_TRUE(annotator.setMark({{id, -1}, {id, photo}}, mark.id, false).ok());
    after = bytes("volume", file);
    EXPECT_EQ(after["h534"].get<int>() & 2, 0);
    EXPECT_EQ(after["records"]["photo.jpg"]["flags"].get<int>() & 2, 0);
    EXPECT_TRUE(bytes("marks", root / kMarksFileName)["links"].empty());
}

TEST_F(Annotations, DeletingAMarkClearsTheFlagsOfWhatItAloneMarked) {
    MarkStore& marks = stores.marks();
    const int32_t holidays = marks.create("Vacances", 0).id;
    const int32_t sea = marks.create("Mer", holidays).id;
    const int32_t family = marks.create("Famille", 0).id;
    const int32_t photo = key("photo.jpg"), notes = key("notes.txt");
    ASSERT_TRUE(annotator.setMark({{id, -1}, {id, photo}}, sea, true).ok());
    ASSERT_TRUE(annotator.setMark({{id, notes}}, holidays, true).ok());
    ASSERT_TRUE(annotator.setMark({{id, photo}}, family, true).ok());
    // Ten favourite slots; slot 3 holds the child mark, so deleting its parent must empty it.
    std::array<int32_t, 10> slots{};
    slots[3] = sea;
    messages.got.clear();

    // The parent goes with its child: only the photo keeps a mark, another one.
    ASSERT_TRUE(annotator.deleteMark(marks.indexOf(holidays), &slots).ok());
    const json after = bytes("volume", file);
    EXPECT_EQ(after["h534"].get<int>() & 2, 0);
    EXPECT_EQ(after["records"]["notes.txt"]["flags"].get<int>() & 2, 0);
    EXPECT_EQ(after["records"]["photo.jpg"]["flags"].get<int>() & 2, 2);
    EXPECT_EQ(catalog.descriptor(catalog.findVolume(id)).record.flags() & 2, 0);
    const json left = bytes("marks", root / kMarksFileName);
    EXPECT_EQ(left["marks"].size(), 1u);
    EXPECT_EQ(left["links"], json::parse("[[" + std::to_string(id) + "," + std::to_string(photo) +
                                         "," + std::to_string(family) + "]]"));
    EXPECT_EQ(slots[3], 0);
    EXPECT_EQ(messages.got.size(), 3u);  // the volume, the photo and the notes
}

TEST_F(Annotations, MarksDialogLinesStatesAndOk) {
    MarkStore& store = stores.marks();
    // "b" is made before "A"; the dialog still lists "A" first, since names are compared without
    // regard to case.
    const int32_t b = store.create("b", 0).id, a = store.create("A", 0).id;
    const int32_t child = store.create("enfant", b).id, z = store.create("z", a).id;
    const int32_t photo = key("photo.jpg"), notes = key("notes.txt");
    // The photo carries "A" and "enfant", the notes "A" only: "A" is on both items (checked),
    // "enfant" on one of two (indeterminate), "b" and "z" on none.
    store.addLink(id, photo, a);
    store.addLink(id, notes, a);
    store.addLink(id, photo, child);
    // The model adds one to this counter while it lives and takes it off when destroyed at the end
    // of the block.
    std::atomic<int32_t> editing = 0;
    {
        MarksDialogModel model(store, {{id, photo}, {id, notes}}, &editing);
        EXPECT_EQ(editing, 1);  // busy while the dialog is open
        // Each mark follows its parent, names compared without regard to case.
        struct Expected {
            int32_t id;
            int indent;
            CheckState start;
        };
        const std::vector<Expected> table = {{a, 0, CheckState::Checked},
                                             {z, 1, CheckState::Clear},
                                             {b, 0, CheckState::Clear},
                                             {child, 1, CheckState::Indeterminate}};
        ASSERT_EQ(model.lines().size(), table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(model.lines()[i].id, table[i].id) << i;
            EXPECT_EQ(model.lines()[i].indent, table[i].indent) << i;
            EXPECT_EQ(model.lines()[i].start, table[i].start) << i;
        }
        EXPECT_EQ(model.firstSelected(), 0);
        // Unchecking "A" while "enfant" stays indeterminate: the photo keeps a mark and its
        // flag, the notes carry none and lose theirs.
        model.toggle(0);
        EXPECT_EQ(model.lines()[0].state, CheckState::Clear);
        // changeLinks gets the items to rewrite and a function that applies the dialog's states to
        // the store.
        ASSERT_TRUE(
            annotator.changeLinks(model.pairs(), [&](MarkStore& s) { model.apply(s); }).ok());
        EXPECT_FALSE(model.anyChecked());
    }
    EXPECT_EQ(editing, 0);
    EXPECT_EQ(record("photo.jpg")["flags"].get<int>() & 2, 2);
    EXPECT_EQ(record("notes.txt")["flags"].get<int>() & 2, 0);
    EXPECT_TRUE(store.hasLink(id, photo, child));
    EXPECT_FALSE(store.hasLink(id, notes, a));

    // With one item a line is never indeterminate; clearing every line clears the flag.
    MarksDialogModel one(store, {{id, photo}});
    for (size_t i = 0; i < one.lines().size(); ++i) {
        EXPECT_NE(one.lines()[i].start, CheckState::Indeterminate);
        one.setState(i, CheckState::Clear);
    }
    ASSERT_TRUE(annotator.changeLinks(one.pairs(), [&](MarkStore& s) { one.apply(s); }).ok());
    EXPECT_EQ(record("photo.jpg")["flags"].get<int>() & 2, 0);
}

TEST_F(Annotations, AFailedWriteBackPutsTheLinksBack) {
    const int32_t mark = stores.marks().create("Perdu", 0).id;
    const int32_t photo = key("photo.jpg");
    stores.marks().addLink(id, photo, mark);
    ASSERT_TRUE(stores.saveMarks());
    const auto marksBefore = test::readFile(root / kMarksFileName);
    // Cut to 700 bytes, the catalog no longer takes the file for a volume.
    fs::resize_file(file, 700);  // the volume file was cut short under us
    const EditResult r = annotator.setMark({{id, photo}}, mark, false);
    // The catalog reads its folders again before the change and no longer takes the file
    // for a volume.
    EXPECT_EQ(r.status, EditResult::UnknownVolume);
    EXPECT_EQ(r.volumeId, id);
    EXPECT_TRUE(stores.marks().hasLink(id, photo, mark));
    // The marks file is the same byte for byte: the link was put back and nothing saved.
    EXPECT_EQ(test::readFile(root / kMarksFileName), marksBefore);
    EXPECT_EQ(editFailureText(r, catalog), "no volume " + std::to_string(id));
}

TEST_F(Annotations, UnknownKeysChangeNothing) {
    const int32_t mark = stores.marks().create("M", 0).id;
    const auto before = test::readFile(file);
    // Key 1 lies inside the first record.
    EXPECT_EQ(annotator.setMark({{id, key("photo.jpg")}, {id, 1}}, mark, true).status,
              EditResult::UnknownItem);
    EXPECT_TRUE(stores.marks().links().empty());
    EXPECT_EQ(annotator.setMasked({{id, 1}}, true).status, EditResult::UnknownItem);
    EXPECT_EQ(test::readFile(file), before);
}

TEST_F(Annotations, CommentsAreStoredWindows1252WithCrLf) {
    const int32_t notes = key("notes.txt"), photo = key("photo.jpg");
    // OK on an empty box gives the item a comment element all the same.
    ASSERT_TRUE(annotator.setComment({id, notes}, "").ok());
    json v = bytes("volume", file);
    const int number = v["records"]["notes.txt"]["comment"];
    EXPECT_NE(number, 0);
    EXPECT_EQ(v["comments"][number - 1], "");
    ASSERT_TRUE(annotator.setComment({id, notes}, "Photo d'\xC3\xA9t\xC3\xA9\nligne 2").ok());
    v = bytes("volume", file);
    EXPECT_EQ(v["records"]["notes.txt"]["comment"], number);  // the same element, replaced
    // The reader gives the stored bytes in hex; readComment below reads the same element back as
    // Windows-1252 text with CRLF.
    EXPECT_EQ(v["comments"][number - 1], "50686f746f206427e974e90d0a6c69676e652032");
    EXPECT_EQ(readComment(catalog, {id, notes})->text, "Photo d'\xE9t\xE9\r\nligne 2");
    // The last message sent tells that a comment changed.
    EXPECT_EQ(std::get<0>(messages.got.back()), kItemCommentChanged);

    // The volume's own comment goes in the header's number.
    ASSERT_TRUE(annotator.setComment({id, -1}, "Cl\xC3\xA9").ok());
    v = bytes("volume", file);
    // h530 holds the 1-based number of the volume's own comment.
    EXPECT_EQ(v["comments"][v["h530"].get<int>() - 1], "436ce9");

    // The dialog's start text: the same comment without regard to case, the first one's.
    ASSERT_TRUE(annotator.setComment({id, photo}, "photo d'\xC3\xA9t\xC3\xA9\nLIGNE 2").ok());
    std::atomic<int32_t> editing = 0;
    EXPECT_EQ(CommentDialogModel(catalog, {{id, notes}, {id, photo}}, &editing).startText(),
              "Photo d'\xC3\xA9t\xC3\xA9\nligne 2");
    // The model lived only for that expression, so the counter is back at zero.
    EXPECT_EQ(editing, 0);
    // The volume has no comment, so the items share none and the box starts empty.
    EXPECT_EQ(CommentDialogModel(catalog, {{id, notes}, {id, -1}}).startText(), "");
}

TEST(CommentWalk, StartTextTable) {
    struct Case {
        std::vector<std::string> comments;
        std::string expected;
    };
    const std::vector<Case> table = {
        {{"Photo", "photo"}, "Photo"},
        {{"Photo", "Photos"}, ""},
        {{"", "Photo"}, ""},  // an item without comment: no common one
        {{"Photo", ""}, ""},
        {{""}, ""},
        {{}, ""},
        {{"\xC9t\xE9", "\xE9T\xC9"}, "\xC9t\xE9"},  // case of accented letters too
    };
    // commonComment gives the first comment when all are equal without regard to case, and an
    // empty string when any differs, any is empty or there are none.
    for (const Case& c : table) EXPECT_EQ(commonComment(c.comments), c.expected);
}

TEST(CommentText, MacVolumesGoThroughTheReverseTable) {
    // Typed UTF-8 in, stored bytes out.
    EXPECT_EQ(commentForStorage("\xC3\xA9t\xC3\xA9\nfin", vf::kOriginOwn), "\xE9t\xE9\r\nfin");
    EXPECT_EQ(commentForStorage("a\r\nb\rc", vf::kOriginOwn), "a\r\nb\r\nc");
    // On a Mac OS volume: é is 0x8E there, line breaks become "_", and what the table
    // cannot show either becomes "_".
    const std::string mac =
        commentForStorage("\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC", vf::kOriginForeign);
    EXPECT_EQ(mac, "\x8Et\x8E__\x5F");
    // The Mac table read the other way gives back the Windows-1252 letters typed.
    EXPECT_EQ(macRomanForDisplay("\x8Et\x8E"), "\xE9t\xE9");  // read back as typed
    // For display CRLF goes back to LF.
    EXPECT_EQ(commentForDisplay("a\r\nb"), "a\nb");
}

TEST_F(Annotations, MaskToggleFollowsBits7And6) {
    const int32_t notes = key("notes.txt");
    struct Case {
        uint8_t before, after;
        bool masked;
    };
    // Bit 6 set: toggling sets bit 7 but never masks, and never clears it.
    const std::vector<Case> table = {
        {0x00, 0x80, true}, {0x80, 0x00, false}, {0x40, 0xC0, false}, {0xC0, 0xC0, false}};
    // Each case first forces bits 7 and 6 of the notes' state byte to `before`, keeping the low
    // six bits, then toggles the mask.
    for (const Case& c : table) {
        ASSERT_EQ(writeBackBits(catalog, id, {notes},
                                [&](int32_t, uint8_t& state, uint8_t&) {
                                    state = uint8_t((state & 0x3F) | c.before);
                                }),
                  WriteBackStatus::Ok);
        // std::nullopt asks for a toggle instead of a set value.
        ASSERT_TRUE(annotator.setMasked({{id, notes}}, std::nullopt).ok());
        const int state = record("notes.txt")["state"];
        EXPECT_EQ(state & 0xC0, c.after) << int(c.before);
        EXPECT_EQ(isMaskedState(uint8_t(state)), c.masked) << int(c.before);
    }
    // A volume is never masked.
    EXPECT_EQ(annotator.setMasked({{id, -1}}, true).status, EditResult::Refused);
}

TEST_F(Annotations, AMaskedItemLeavesItsListUnlessMaskedItemsAreShown) {
    const int32_t notes = key("notes.txt");
    ASSERT_TRUE(annotator.setMasked({{id, notes}}, true).ok());
    auto reader = catalog.openVolume(id);
    // The chain runs from the top down to the item, so the entry before last is the folder that
    // lists it.
    const std::vector<int32_t> chain = keyChain(*reader, notes);
    ASSERT_GE(chain.size(), 2u);
    const int32_t folder = chain[chain.size() - 2];
    auto has = [&](bool withMasked) {
        // The last argument says whether masked items are listed.
        for (const LevelElement& e : sortedChildren(*reader, folder, 0, withMasked))
            if (e.key == notes) return true;
        return false;
    };
    EXPECT_FALSE(has(false));  // Masked 0
    EXPECT_TRUE(has(true));    // Masked 1: shown with overlay 15
    reader->seek(notes);
    ItemInfo info;
    ASSERT_TRUE(decodeItemInfo(*reader, info));
    EXPECT_EQ(elementDisplay(info, false).overlay, kOverlayMasked);
}

TEST_F(Annotations, FavouriteOfAnotherCatalogActsAsEmpty) {
    const int32_t mark = stores.marks().create("Fav", 0).id;
    std::array<int32_t, 10> slotArray{};
    FavouriteSlots slots(slotArray);
    slots.toggle(3, mark);
    // A mark id beyond this store's marks, as a slot filled in another catalog would hold.
    slots.toggle(4, mark + 40);  // a mark of another catalog
    const int32_t photo = key("photo.jpg");
    // Slot 4 holds a foreign mark and slot 5 nothing; both are refused and no link is made.
    EXPECT_EQ(annotator.applyFavourite(slots, 4, {{id, photo}}).status, EditResult::Refused);
    EXPECT_EQ(annotator.applyFavourite(slots, 5, {{id, photo}}).status, EditResult::Refused);
    EXPECT_TRUE(stores.marks().links().empty());
    // Applying the same favourite twice toggles it: the first call adds the link, the second takes
    // it off and clears the photo's flag.
    ASSERT_TRUE(annotator.applyFavourite(slots, 3, {{id, photo}}).ok());
    EXPECT_TRUE(stores.marks().hasLink(id, photo, mark));
    ASSERT_TRUE(annotator.applyFavourite(slots, 3, {{id, photo}}).ok());
    EXPECT_FALSE(stores.marks().hasLink(id, photo, mark));
    EXPECT_EQ(record("photo.jpg")["flags"].get<int>() & 2, 0);
}

TEST(MarkEdits, RenameMoveAndFind) {
    MarkStore store;
    const int32_t photo = store.create("Photo", 0).id, autre = store.create("Autre", 0).id;
    const int32_t sub = store.create("Sous", photo).id, deep = store.create("Bas", sub).id;
    // A rename that only changes case is allowed, as is keeping its own name; names clash without
    // regard to case, so "AUTRE" meets "Autre".
    EXPECT_EQ(renameMark(store, photo, "photo"), MarkEditStatus::Done);  // a case change
    EXPECT_EQ(store.record(store.indexOf(photo))->name.str(), "photo");
    EXPECT_EQ(renameMark(store, photo, "photo"), MarkEditStatus::Done);  // its own name
    EXPECT_EQ(renameMark(store, photo, "AUTRE"), MarkEditStatus::NameClash);
    EXPECT_EQ(renameMark(store, 99, "x"), MarkEditStatus::UnknownMark);
    // A mark can't move under one of its descendants or under itself.
    EXPECT_EQ(moveMark(store, photo, deep), MarkEditStatus::IntoOwnSubtree);
    EXPECT_EQ(moveMark(store, photo, photo), MarkEditStatus::IntoOwnSubtree);
    // Once "sous" is under "Autre", moving "Sous" there clashes.
    store.create("sous", autre);
    EXPECT_EQ(moveMark(store, sub, autre), MarkEditStatus::NameClash);
    // Parent 0 makes a top-level mark.
    EXPECT_EQ(moveMark(store, deep, 0), MarkEditStatus::Done);
    EXPECT_EQ(store.parentOf(deep), 0);
    // findMark takes a path of names joined by "/", compared without regard to case, or a mark id
    // as text; no match gives 0.
    EXPECT_EQ(findMark(store, "PHOTO/sous"), sub);
    EXPECT_EQ(findMark(store, std::to_string(autre)), autre);
    EXPECT_EQ(findMark(store, "photo/rien"), 0);
    // markPath uses the stored names with their own case.
    EXPECT_EQ(markPath(store, sub), "photo/Sous");
    MarkRecord made;
    // An empty name gives the new mark the default name, stored as Windows-1252.
    EXPECT_EQ(addMark(store, "", photo, &made), MarkEditStatus::Done);
    EXPECT_EQ(made.name.str(), toStoredText(kNewMarkName));
    EXPECT_EQ(addMark(store, "SOUS", photo), MarkEditStatus::NameClash);
}

TEST_F(Annotations, PaletteAndVolumeInformation) {
    // With no item and no volume the palette shows only its "no selection" text.
    EXPECT_EQ(paletteTexts(nullptr, nullptr, stores.marks(), "").name, "Aucune s\xC3\xA9lection");
    const int32_t mark = stores.marks().create("Rouge", 0).id,
                  other = stores.marks().create("Bleu", 0).id;
    auto reader = catalog.openVolume(id);
    const int32_t photo = key("photo.jpg");
    ASSERT_TRUE(annotator.setMark({{id, photo}}, mark, true).ok());
    ASSERT_TRUE(annotator.setMark({{id, photo}}, other, true).ok());
    reader->seek(photo);
    ItemInfo info;
    ASSERT_TRUE(decodeItemInfo(*reader, info));
    const VolumeRecord& volume = catalog.descriptor(catalog.findVolume(id)).record;
    const PaletteTexts t = paletteTexts(&info, &volume, stores.marks(), "a\r\nb");
    // Mark names are joined by " - " in the order they were set.
    EXPECT_EQ(t.marks, "Rouge - Bleu");
    EXPECT_EQ(t.comment, "a\nb");
    EXPECT_EQ(t.files, "");  // a document
    EXPECT_EQ(filesText(0), "0 fichier");
    EXPECT_EQ(filesText(1), "1 fichier");
    // Zero and one take the singular; thousands are grouped with a space.
    EXPECT_EQ(filesText(1234), "1 234 fichiers");

    VolumeDescriptor d = catalog.descriptor(catalog.findVolume(id));
    VolumeInformation vi = volumeInformation(d, root, reader.get());
    EXPECT_EQ(vi.category, "Photos");
    EXPECT_EQ(vi.modified, "na");
    EXPECT_EQ(vi.applications, 1u);  // outil.exe, once
    EXPECT_EQ(vi.pictures, 2u);      // photo.jpg, docs/plan.gif
    EXPECT_EQ(vi.texts, 2u);         // notes.txt, docs/lettre.txt
    // paquet.zip with its folder and two entries.
    EXPECT_EQ(vi.archives, 4u);
    // The five files plus the four archive items.
    EXPECT_EQ(vi.total, 5u + 4u);
    EXPECT_EQ(vi.used, vi.size - vi.free);
    // A category folder equal to the root itself shows as "aucune".
    d.category = root;
    EXPECT_EQ(volumeInformation(d, root, nullptr).category, "aucune");
}

}  // namespace
}  // namespace orvanex
