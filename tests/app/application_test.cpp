/*
 * Tests Application start-up, message routing and end of run against fakes in a temporary folder.
 * An environment map sends home, config and state lookups into that folder; Prompt records every
 * message and gives one fixed answer. Window and Poster append to a shared Log, "sent" for direct
 * delivery and "posted" for queued delivery, each with the message id in hex, so a test can check
 * who heard what and how. Each test calls make() and then startUp() before checking files,
 * settings and prompts.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <map>

#include "catalog/volume_file.h"
#include "picture_windows/picture_commands.h"
#include "scan_support.h"
#include "scanner/crash_recovery.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Shared by every Window and the Poster, so one vector records the delivery order across all of
// them.
struct Log {
    std::vector<std::string> lines;
};

// Logs direct deliveries and keeps the last summary text, so tests can see which windows got which
// summary.
struct Window : AppWindow {
    WindowKind k;
    std::string name;
    Log& log;
    std::string summary;
    Window(WindowKind kind, std::string n, Log& l) : k(kind), name(std::move(n)), log(l) {}
    WindowKind kind() const override { return k; }
    void receive(const AppMessage& m) override {
        char id[16];
        // %X writes the id in uppercase hex without a prefix, giving log entries such as "403" and
        // "40B".
        std::snprintf(id, sizeof id, "%X", m.id);
        log.lines.push_back("sent " + std::string(id) + " " + name);
    }
    void setSummaryText(const std::string& t) override { summary = t; }
};

struct Poster : MessagePoster {
    Log& log;
    explicit Poster(Log& l) : log(l) {}
    // The cast assumes every window the application posts to is a test Window, as all windows
    // registered here are.
    void post(AppWindow* w, const AppMessage& m) override {
        char id[16];
        std::snprintf(id, sizeof id, "%X", m.id);
        log.lines.push_back("posted " + std::string(id) + " " + static_cast<Window*>(w)->name);
    }
};

// Records both questions and errors; answer starts false, so every question is refused until a
// test sets it.
struct Prompt : UserPrompt {
    std::vector<std::string> shown;
    bool answer = false;
    bool ask(std::string_view, std::string_view t) override {
        shown.emplace_back(t);
        return answer;
    }
    void error(std::string_view, std::string_view t) override { shown.emplace_back(t); }
};

class ApplicationTest : public ::testing::Test {
  protected:
    // Points every location the application looks up at folders inside the temporary directory, as
    // the expected paths below show.
    ApplicationTest() {
        env = {{"ORVANEX_HOME", (dir.path() / "home").string()},
               {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
               {"XDG_STATE_HOME", (dir.path() / "state").string()},
               {"HOME", dir.path().string()}};
    }
    std::unique_ptr<Application> make() {
        return std::make_unique<Application>(
            ApplicationServices{prompt, trash, poster, [this](const char* n) -> const char* {
                                    auto it = env.find(n);
                                    return it == env.end() ? nullptr : it->second.c_str();
                                }});
    }
    test::TempDir dir;
    std::map<std::string, std::string> env;
    Prompt prompt;
    test::NoTrash trash;
    Log log;
    Poster poster{log};
};

TEST_F(ApplicationTest, AFirstStartMakesTheCatalogInTheStartFolder) {
    auto app = make();
    app->startUp();
    EXPECT_EQ(app->startFolder(), dir.path() / "home");
    EXPECT_TRUE(fs::is_directory(dir.path() / "home" / "Volumes"));
    EXPECT_EQ(app->catalog().root(), dir.path() / "home" / "Volumes");
    // The bars are shown and scans list ZIP contents and versions, as the README says.
    EXPECT_EQ(app->settings().infoBar, 1);
    EXPECT_EQ(app->settings().scanArchives, 1);
    EXPECT_TRUE(fs::exists(dir.path() / "config" / "Quillmoor" / "Orvanex.reg"));
    EXPECT_TRUE(prompt.shown.empty());  // nothing asked of a new user
    EXPECT_EQ(app->settings().importNames[35].text, "Groupe 37");
    EXPECT_EQ(app->summaryText(), "Catalogue : 0 volume - 0 fichier - 0 Mo - 0 image");
    EXPECT_EQ(app->errorMarker(), dir.path() / "state" / "Orvanex" / "Orvanex.error");
    EXPECT_FALSE(app->busy());
    // busy() turns true when either the editing or the scanning flag is set.
    app->editingFlag() = 1;
    EXPECT_TRUE(app->busy());
    app->editingFlag() = 0;
    app->scanningFlag() = 1;
    EXPECT_TRUE(app->busy());
}

// Covers three cases in turn: a refused folder, an accepted one, and a file sitting where the
// folder should be.
TEST_F(ApplicationTest, AMissingCatalogFolderIsMadeOnlyWhenTheUserSaysSo) {
    const fs::path settingsFile = dir.path() / "config" / "Quillmoor" / "Orvanex.reg";
    const fs::path unplugged = dir.path() / "usb" / "Catalogue";
    Settings s;
    s.catalogPath = unplugged.string();
    ASSERT_TRUE(saveSettingsFile(s, settingsFile));
    // "Non": nothing is made; the default catalog stands in for this run only.
    auto app = make();
    app->startUp();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_NE(prompt.shown[0].find(unplugged.string()), std::string::npos) << prompt.shown[0];
    EXPECT_FALSE(fs::exists(unplugged));
    EXPECT_EQ(app->catalog().root(), dir.path() / "home" / "Volumes");
    // After a refusal the end of the run keeps the unplugged path in the settings file, so the
    // next start asks again.
    app->endRun();
    EXPECT_EQ(loadSettingsFile(settingsFile, "/x").catalogPath, unplugged.string());
    app.reset();

    // "Oui": the folder is made and is the catalog.
    prompt.shown.clear();
    prompt.answer = true;
    make()->startUp();
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_TRUE(fs::is_directory(unplugged));

    // A file in its place is said, never asked about.
    prompt.shown.clear();
    fs::remove(unplugged);
    // Replaces the folder with a file of the same name.
    test::writeTextFile(unplugged, "x");
    auto onFile = make();
    onFile->startUp();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_NE(prompt.shown[0].find("n'est pas un dossier"), std::string::npos);
    EXPECT_EQ(onFile->catalog().root(), dir.path() / "home" / "Volumes");
}

TEST_F(ApplicationTest, ASettingsFileThatCannotBeReadIsKeptAside) {
    const fs::path settingsFile = dir.path() / "config" / "Quillmoor" / "Orvanex.reg";
    test::writeTextFile(settingsFile, "\x01\x02 binary junk");
    auto app = make();
    app->startUp();
    EXPECT_EQ(app->settingsSetAside(), dir.path() / "config" / "Quillmoor" / "Orvanex.reg.bad");
    EXPECT_EQ(app->settings().toolBar, 1);
    app->endRun();
    // The set-aside file keeps all 14 bytes of the junk text (2 control bytes, " binary junk");
    // endRun does not write over it.
    EXPECT_EQ(test::readFile(app->settingsSetAside()).size(), 14u);
}

TEST_F(ApplicationTest, EachWindowHearsOfChangesTheWayItShould) {
    auto app = make();
    app->startUp();
    Window b1(WindowKind::Browser, "b1", log), b2(WindowKind::Browser, "b2", log);
    Window editor(WindowKind::CatalogEditor, "editor", log),
        pictures(WindowKind::PictureWindow, "pictures", log);
    Window marks(WindowKind::MarksEditor, "marks", log);
    for (Window* w : {&b1, &b2, &editor, &pictures, &marks}) app->registerWindow(w);
    // The editor is the active frame, which is why it receives nothing when the volume is added.
    app->setActiveFrame(&editor);

    VolumeDescriptor d;
    d.record.setIdentifier(5);
    d.record.setFileCount(1234);
    // Capacity of 5 MiB (5 << 20 bytes), which the summary shows as "5 Mo".
    d.record.setSpace(5u << 20, 0);
    d.category = app->catalog().root();
    app->catalog().addVolume(d);
    // Browsers get 403 sent, the picture window gets it posted, and the editor and marks windows
    // get nothing.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"sent 403 b1", "sent 403 b2", "posted 403 pictures"}));
    EXPECT_EQ(b1.summary, "Catalogue : 1 volume - 1 234 fichiers - 5 Mo - 0 image");
    EXPECT_EQ(pictures.summary, b1.summary);
    // The marks window is kept out of the summary update.
    EXPECT_NE(marks.summary, b1.summary);

    log.lines.clear();
    app->setActiveFrame(&b1);
    // A flag change is posted to every window except the marks editor, the active browser
    // included.
    app->itemFlagsChanged(5, 24);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"posted 40B b1", "posted 40B b2",
                                                   "posted 40B editor", "posted 40B pictures"}));
    log.lines.clear();
    // The active b1 is left out, so a broadcast does not come back to the window it came from.
    app->broadcast({kVolumeRenamed, 5, 0, {}, {}});  // not back to the window it came from
    EXPECT_EQ(log.lines, (std::vector<std::string>{"posted 406 b2", "posted 406 editor",
                                                   "posted 406 pictures"}));
    log.lines.clear();
    app->broadcast({kVolumePicturesChanged, 5, 0, {}, {}});  // a store went: its counts
    EXPECT_EQ(log.lines, (std::vector<std::string>{"sent 409 editor", "sent 409 pictures"}));

    log.lines.clear();
    const int32_t mark = app->marks().create("M", 0).id;
    app->favourites().toggle(3, mark);
    // Removing mark 1 clears favourite slot 3, as the next check shows, and produces the logged
    // 418, 41C and 419 messages.
    app->marks().remove(1);
    EXPECT_EQ(app->settings().favouriteMarks[3], 0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"posted 418 pictures", "posted 41C pictures",
                                                   "sent 41C marks", "posted 419 pictures"}));
    log.lines.clear();
    app->unregisterWindow(&b2);
    // After b2 is unregistered, the reload goes to the remaining four windows in registration
    // order.
    app->catalogReloaded();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"sent 417 b1", "sent 417 editor",
                                                   "sent 417 pictures", "sent 417 marks"}));
    for (Window* w : {&b1, &editor, &pictures, &marks}) app->unregisterWindow(w);
}

// Settings and the mark store are written by endRun and read back by a fresh start.
TEST_F(ApplicationTest, TheEndOfTheRunSavesSettingsAndStores) {
    {
        auto app = make();
        app->startUp();
        app->settings().masked = 1;
        app->marks().create("Photos", 0);
        app->endRun();
    }
    auto again = make();
    again->startUp();
    EXPECT_EQ(again->settings().masked, 1);
    EXPECT_EQ(again->marks().count(), 1);
}

// The window tells the user at start of a store that did not read whole, naming the file
// and where it was put, and the bytes are kept there.
TEST_F(ApplicationTest, ADamagedStoreIsNamedAndKeptAside) {
    const fs::path marks = dir.path() / "home" / "Volumes" / "Orvanex.mark";
    // A mark store that does not read whole.
    const std::vector<uint8_t> bytes = {'O', 'R', 'V', '4', 'M', 'a', 'r', 'K', 0, 0, 0, 1};
    fs::create_directories(marks.parent_path());
    test::writeFile(marks, bytes);
    auto app = make();
    app->startUp();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_NE(prompt.shown[0].find(marks.string()), std::string::npos) << prompt.shown[0];
    EXPECT_NE(prompt.shown[0].find("Orvanex.mark.damaged-"), std::string::npos) << prompt.shown[0];
    std::vector<fs::path> aside;
    // rfind with position 0 is a prefix test: it keeps only files whose names start with the
    // set-aside prefix.
    for (const auto& e : fs::directory_iterator(marks.parent_path()))
        if (e.path().filename().string().rfind("Orvanex.mark.damaged-", 0) == 0)
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside[0]), bytes);
    // After setting the damaged file aside, a new store is written at the original path and loads
    // cleanly.
    app->marks().create("Photos", 0);
    app->endRun();
    MarkStore saved;
    ASSERT_TRUE(saved.load(marks));
    EXPECT_EQ(saved.count(), 1);
}

// Writes volume 77 with one picture and an error marker for volume 77; start-up must name the
// picture and the volume label, and remove the marker.
TEST_F(ApplicationTest, StartUpRecoversFromACrashOnAPicture) {
    const fs::path root = dir.path() / "home" / "Volumes";
    fs::create_directories(root);
    VolumeRecord v;
    v.setIdentifier(77);
    v.setLabel("PHOTOS");
    v.setDriveType(2);
    RecordsBlockBuilder records;
    NewItem picture;
    picture.name = "photo.jpg";
    records.append(picture);
    ASSERT_TRUE(writeNewVolumeFile(root, 'D', v, records, RecordList()).ok);
    ASSERT_TRUE(writeErrorMarker(dir.path() / "state" / "Orvanex" / "Orvanex.error", {77, 0, {}}));
    auto app = make();
    app->startUp();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_NE(prompt.shown[0].find("\"photo.jpg\" du volume \"PHOTOS\""), std::string::npos);
    EXPECT_FALSE(fs::exists(app->errorMarker()));
}

}  // namespace
}  // namespace orvanex
