/*
 * Builds a small folder of real pictures with ImageMagick and netpbm, catalogs it through
 * ScanDriver with a PictureScanRunner as the picture pass, then reads the thumbnail store and the
 * volume file back through independent Python readers. PictureScanTest shares one catalog, one
 * store list and one trash across its tests, and its runner does the pass's work at once on the
 * calling thread with a fresh control. The tests check counts, entry order, reuse by key on update
 * and by attributes on a rescan, stopping, name clashes and IPTC captions. KilledPass forks a
 * child that hangs mid-decode, then checks that the next start of the application masks that
 * picture and resumes the pass.
 */
#include "pictures/picture_scan.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/application.h"

#include "catalog/volume_file.h"
#include "picture_fixtures.h"
#include "scan_support.h"
#include "store_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using pictest::imageMagick;

// Records each path handed to the trash and deletes it, always reporting success, so a test can
// check exactly which store files were thrown away.
struct KeptTrash : FileTrash {
    std::vector<fs::path> taken;
    bool moveToTrash(const fs::path& p) override {
        taken.push_back(p);
        std::error_code ec;
        fs::remove(p, ec);
        return true;
    }
};

// A folder of pictures made by ImageMagick and netpbm, scanned into a catalog with the
// picture pass after the walk, the way the command line runs it (the work in place).
class PictureScanTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    // The stick holds five pictures over two subfolders plus one text file; the PPM is only the
    // source of the PCX and is removed, so the counts of 5 below are exactly these five pictures.
    void SetUp() override {
        stick = dir.path() / "stick";
        fs::create_directories(stick / "a");
        fs::create_directories(stick / "b");
        // Each picture is made by the ImageMagick binary chosen by imageMagick(); a failing tool
        // stops SetUp through ASSERT_EQ inside magick.
        magick({"-size", "40x30", "gradient:red-blue"}, stick / "a" / "degrade.bmp");
        magick({"-size", "33x17", "xc:green"}, stick / "a" / "vert.tga");
        magick({"-size", "25x25", "plasma:", "-seed", "3"}, stick / "b" / "plasma.gif");
        magick({"-size", "20x60", "gradient:white-black"}, stick / "b" / "bande.png");
        pictest::writePnm(stick / "src.ppm", "smooth", false);
        // ppmtopcx writes to standard output, so its bytes are saved by hand; the source is the
        // 317 × 211 "smooth" picture, the largest of the five.
        const auto pcx = test::runProgram({"ppmtopcx", (stick / "src.ppm").string()}, dir.path());
        ASSERT_EQ(pcx.status, 0) << pcx.err;
        test::writeFile(stick / "b" / "lisse.pcx", {pcx.out.begin(), pcx.out.end()});
        fs::remove(stick / "src.ppm");
        test::writeTextFile(stick / "lisezmoi.txt", "texte");
        root = dir.path() / "Volumes";
        fs::create_directories(root / "Photos");
        catalog.setStoreKeeper(&thumbs);
        catalog.load(root);
        // Archives are scanned too, so PicturesInsideArchivesAreLeftOut tests the picture pass and
        // not a walk that skips the ZIP.
        settings.scanPictures = 1;
        settings.scanArchives = 1;
        settings.pictureTypes.fill(0);
        // Only the first 12 picture types are switched on; the test on types turns rows off by
        // these same indices.
        std::fill_n(settings.pictureTypes.begin(), 12, uint8_t(1));
    }
    // Puts the program first and the output path last, as ImageMagick expects; the caller passes
    // only the operations.
    void magick(std::vector<std::string> args, const fs::path& out) {
        args.insert(args.begin(), imageMagick());
        args.push_back(out.string());
        const auto run = test::runProgram(args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The second callback runs the work at once with a fresh control, so the pass ends before
    // runner's caller reads lastResult; setUp lets a test keep a pointer to that control while it
    // lives.
    PictureScanRunner runner(PictureScanProgress progress = {},
                             std::function<void(PictureScanControl&)> setUp = nullptr) {
        // Paths in the catalog are turned into real paths through the fake drive letters, and the
        // error marker lives under the temporary state folder, which the first test expects gone
        // afterwards.
        return PictureScanRunner(
            catalog, thumbs, settings, [this](std::string_view p) { return lettered.realPath(p); },
            [progress, setUp](PictureScanWork work) {
                PictureScanControl control;
                if (setUp) setUp(control);
                work(progress, control);
            },
            dir.path() / "state" / "Orvanex.error");
    }
    // The clock lambda returns 1001, 1002 and so on, so every scan sees a later time; the zero
    // wait keeps the driver from pausing.
    int32_t scanFolder(PictureScanRunner& pass) {
        ScanDriver driver({catalog, stores, lettered, settings, ui, &pass, [this] { return ++now; },
                           nullptr, std::chrono::milliseconds(0)});
        return driver.scanFolder(stick, root / "Photos").volumeId;
    }
    VolumeDescriptor descriptor(int32_t id) { return catalog.descriptor(catalog.findVolume(id)); }
    // A store file lives in the volume's category folder under the name its store entry gives; the
    // EXPECT makes a missing store show as a failure rather than an empty name.
    fs::path storeFile(int32_t id) {
        StoreEntry e;
        EXPECT_TRUE(thumbs.findStore(id, &e));
        return descriptor(id).category / e.name;
    }
    nlohmann::json readStore(int32_t id) {
        return test::readStoreIndependently(storeFile(id), dir.path());
    }
    // Item keys by name, as the independent reader of volume files finds them.
    std::map<std::string, int32_t> keys(int32_t id) {
        const auto run =
            test::runProgram({"python3", std::string(ORVANEX_TEST_DATA) + "/read_bytes.py",
                              "volume", descriptor(id).file().string()},
                             dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        std::map<std::string, int32_t> out;
        const nlohmann::json js = nlohmann::json::parse(run.out);
        for (auto it = js.at("records").begin(); it != js.at("records").end(); ++it)
            out[it.key()] = it.value().at("key").get<int32_t>();
        return out;
    }

    test::TempDir dir;
    fs::path stick, root;
    int64_t now = 1000;
    KeptTrash storeTrash;
    ThumbnailStores thumbs{storeTrash};
};

// The pass runs inside scanFolder, right after the walk, so lastResult describes this volume's
// pictures.
TEST_F(PictureScanTest, AScanFillsTheStoreOfEveryPictureInTheVolumesOrder) {
    auto pass = runner();
    const int32_t id = scanFolder(pass);
    ASSERT_TRUE(pass.lastResult());
    EXPECT_EQ(pass.lastResult()->pictures, 5u);
    EXPECT_EQ(pass.lastResult()->decoded, 5u);
    EXPECT_TRUE(pass.lastResult()->installed);
    EXPECT_FALSE(fs::exists(dir.path() / "state" / "Orvanex.error"));  // deleted after each
    const nlohmann::json store = readStore(id);
    EXPECT_EQ(store["pictures"], 5);
    EXPECT_EQ(store["records"], 5);
    EXPECT_EQ(store["volume"], id);
    const auto k = keys(id);
    // Each entry's key is expected to be its item key plus 676; sorting these gives the order the
    // five entries must appear in, the volume's order rather than the walk's.
    std::vector<int64_t> expected;
    for (const char* name : {"degrade.bmp", "vert.tga", "bande.png", "lisse.pcx", "plasma.gif"})
        expected.push_back(k.at(name) + 676);
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(store["entries"].size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const auto& e = store["entries"][i];
        EXPECT_EQ(e["key"], expected[i]);
        EXPECT_EQ(e["status"].get<int>() & 0x0F, 0) << i;  // no error; the variant above
        EXPECT_LE(std::max(e["thumbWidth"].get<int>(), e["thumbHeight"].get<int>()), 48);
        EXPECT_FALSE(e["payload"].get<std::string>().empty());
    }
    EXPECT_EQ(fs::path(storeFile(id)).filename(), "stick.img");
}

// zip -j stores the two pictures without their folders, and the stick is pointed at a folder
// holding only the archive.
TEST_F(PictureScanTest, PicturesInsideArchivesAreLeftOut) {
    // The only pictures of this volume lie inside a ZIP archive.
    const fs::path zipped = dir.path() / "zipped";
    fs::create_directories(zipped);
    const auto zip = test::runProgram(
        {"zip", "-q", "-j", (zipped / "photos.zip").string(),
         (stick / "a" / "degrade.bmp").string(), (stick / "b" / "bande.png").string()},
        dir.path());
    ASSERT_EQ(zip.status, 0) << zip.err;
    stick = zipped;
    auto pass = runner();
    const int32_t id = scanFolder(pass);
    ASSERT_TRUE(pass.lastResult());
    // With no picture outside the archive no store is made at all, and the pass's temporary folder
    // in the category must not remain.
    EXPECT_EQ(pass.lastResult()->pictures, 0u);
    EXPECT_FALSE(thumbs.findStore(id));
    EXPECT_FALSE(fs::exists(root / "Photos" / "#@_TEMP_ScanVolume_ORVIMG#@&$"));
}

// Each case scans the stick again into a new volume, with its own types and edge; the last case
// turns every type off and expects no pictures.
TEST_F(PictureScanTest, PictureTypesAndThumbnailSizeChooseWhatIsRead) {
    struct Case {
        std::vector<int> disabled;
        uint32_t sizeIndex;
        size_t pictures;
    };
    const Case cases[] = {
        {{}, 2, 5}, {{0, 3}, 7, 3}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 0}};
    for (const Case& c : cases) {
        std::fill_n(settings.pictureTypes.begin(), 12, uint8_t(1));
        for (int row : c.disabled) settings.pictureTypes[size_t(row)] = 0;
        settings.thumbnailSize = c.sizeIndex;
        auto pass = runner();
        const int32_t id = scanFolder(pass);
        ASSERT_TRUE(pass.lastResult());
        EXPECT_EQ(pass.lastResult()->pictures, c.pictures);
        if (c.pictures == 0) continue;
        const nlohmann::json store = readStore(id);
        ASSERT_EQ(store["entries"].size(), c.pictures);
        int largest = 0;
        for (const auto& e : store["entries"])
            largest = std::max({largest, e["thumbWidth"].get<int>(), e["thumbHeight"].get<int>()});
        // The smooth PCX (317 × 211) is the largest picture: it fills the edge.
        EXPECT_EQ(largest, std::min(317, thumbnailPixels(c.sizeIndex))) << c.sizeIndex;
    }
}

// The update reuses by item key and reads nothing again: the files are gone. A masked
// picture is neither counted nor read.
TEST_F(PictureScanTest, AnUpdateReusesByKeyAndLeavesMaskedPicturesOut) {
    // The first scan writes five entries; vert.tga is then marked masked directly in the volume
    // file through writeBackBits.
    auto pass = runner();
    const int32_t id = scanFolder(pass);
    const nlohmann::json before = readStore(id);
    const int32_t masked = keys(id).at("vert.tga");
    ASSERT_EQ(writeBackBits(catalog, id, {masked},
                            [](int32_t, uint8_t& state, uint8_t&) { state |= vf::kStateMasked; }),
              WriteBackStatus::Ok);
    // With the stick gone any decoding would fail, so a match of every payload proves the four
    // entries were taken from the old store by key.
    fs::remove_all(stick);
    pass.update(id);
    ASSERT_TRUE(pass.lastResult());
    EXPECT_EQ(pass.lastResult()->pictures, 4u);
    EXPECT_EQ(pass.lastResult()->reused, 4u);
    EXPECT_EQ(pass.lastResult()->decoded, 0u);
    const nlohmann::json after = readStore(id);
    ASSERT_EQ(after["entries"].size(), 4u);
    size_t j = 0;
    // The masked entry is skipped in before, so the remaining entries must line up one for one, in
    // the same order, with after.
    for (const auto& e : before["entries"]) {
        if (e["key"] == masked + 676) continue;
        EXPECT_EQ(after["entries"][j]["payload"], e["payload"]);
        EXPECT_EQ(after["entries"][j]["key"], e["key"]);
        ++j;
    }
    EXPECT_TRUE(storeTrash.taken.empty());  // the volume's own store is replaced in one step
}

// A drive catalogued again: the new volume takes every thumbnail of the old one by the
// files' attributes, without reading a picture, and the old store goes to the trash.
TEST_F(PictureScanTest, ARescanReusesByAttributesAndTrashesTheOldStore) {
    // The fake drive gives scanDrive a device, mount point, label, serial and space figures; only
    // the space changes between the two scans.
    drives.list.push_back(
        {"/dev/sdb1", stick.string(), "CLE", "ABCD-1234", {1000000, 500000, 500000}});
    const fs::path category = root / "Photos";
    auto pass = runner();
    ScanDriver driver({catalog, stores, lettered, settings, ui, &pass, [this] { return ++now; },
                       nullptr, std::chrono::milliseconds(0)});
    // The drive is reached through its letter number, the last one the letter map listed.
    const int drive = lettered.list().back().number();
    const int32_t first = driver.scanDrive(drive, category, true).volumeId;
    ASSERT_TRUE(thumbs.findStore(first));
    const nlohmann::json before = readStore(first);
    const fs::path oldStore = storeFile(first);

    drives.list.back().space = {1000000, 400000, 400000};  // changed: replaced, no question
    const auto out = driver.scanDrive(drive, category, true);
    ASSERT_EQ(out.status, ScanOutcome::kAdded);
    ASSERT_NE(out.volumeId, first);
    ASSERT_TRUE(pass.lastResult());
    // The files are still on the stick, yet none is decoded: all five thumbnails come from the old
    // volume's store by matching attributes.
    EXPECT_EQ(pass.lastResult()->reused, 5u);
    EXPECT_EQ(pass.lastResult()->decoded, 0u);
    const nlohmann::json after = readStore(out.volumeId);
    EXPECT_EQ(after["volume"], out.volumeId);
    ASSERT_EQ(after["entries"].size(), before["entries"].size());
    for (size_t i = 0; i < before["entries"].size(); ++i)
        EXPECT_EQ(after["entries"][i]["payload"], before["entries"][i]["payload"]);
    // The old volume's store is the only file thrown away, and it no longer appears in the store
    // list.
    EXPECT_EQ(storeTrash.taken, std::vector<fs::path>{oldStore});
    EXPECT_FALSE(thumbs.findStore(first));
}

// Five copies of the BMP bring the stick to ten pictures, so the pass can be stopped part way.
TEST_F(PictureScanTest, AStoppedPassInstallsWhatItWrote) {
    for (int i = 0; i < 5; ++i)
        fs::copy_file(stick / "a" / "degrade.bmp", stick / ("copie" + std::to_string(i) + ".bmp"));
    PictureScanControl* shared = nullptr;
    PictureScanProgress progress;
    // The control is reached through shared, set by setUp before the work starts; cancelling after
    // the third written record leaves seven entries empty.
    progress.written = [&shared](uint32_t written, int) {
        if (written == 3) shared->cancel = 1;
    };
    auto pass = runner(progress, [&shared](PictureScanControl& c) { shared = &c; });
    const int32_t id = scanFolder(pass);
    ASSERT_TRUE(pass.lastResult());
    EXPECT_TRUE(pass.lastResult()->stopped);
    const nlohmann::json store = readStore(id);
    // The store still lists every picture of the volume, but only three have a record; the seven
    // others have a size of 0.
    EXPECT_EQ(store["pictures"], 10);
    EXPECT_EQ(store["records"], 3);
    ASSERT_EQ(store["entries"].size(), 10u);
    int empty = 0;
    for (const auto& e : store["entries"]) empty += e["size"] == 0 ? 1 : 0;
    EXPECT_EQ(empty, 7);
}

// The store's own name is held by something that is no store (a folder, which the store
// list leaves alone): the store takes the next numbered name and the folder stays.
TEST_F(PictureScanTest, AStoreNameTakenByAnotherFileGivesANumberedName) {
    // Writing a file inside stick.img makes it a folder, so the store cannot take that name.
    test::writeTextFile(root / "Photos" / "stick.img" / "notes.txt", "not ours");
    auto pass = runner();
    const int32_t id = scanFolder(pass);
    EXPECT_EQ(storeFile(id).filename(), "stick1.img");
    EXPECT_EQ(readStore(id)["records"], 5);
    EXPECT_TRUE(fs::exists(root / "Photos" / "stick.img" / "notes.txt"));
}

// A Photoshop file's IPTC caption becomes the picture's comment in the volume file.
TEST_F(PictureScanTest, APhotoshopCaptionBecomesTheComment) {
    // The Python step writes one Photoshop resource block holding an IPTC record with the caption;
    // its status must be 0 before ImageMagick embeds it.
    const fs::path profile = dir.path() / "caption.8bim";
    // "Été à Paris" in Mac OS Roman, as dataset 2:120 of an IPTC block, resource 0x0404.
    const auto made =
        test::runProgram({"python3", "-c",
                          "import struct,sys\n"
                          "cap=bytes([0x83])+b't'+bytes([0x8E])+b' '+bytes([0x88])+b' Paris'\n"
                          "iptc=b'\\x1c\\x02\\x00\\x00\\x02\\x00\\x04'+b'\\x1c\\x02\\x78'+struct."
                          "pack('>H',len(cap))+cap\n"
                          "if len(iptc)%2: iptc+=b'\\0'\n"
                          "open(sys.argv[1],'wb').write(b'8BIM'+struct.pack('>H',0x0404)+b'\\0\\0'+"
                          "struct.pack('>I',len(iptc))+iptc)\n",
                          profile.string()},
                         dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    // The "PSD:" prefix makes ImageMagick write Photoshop format whatever the extension, with the
    // block attached as an 8BIM profile.
    magick({"-size", "30x20", "xc:orange", "-profile", "8BIM:" + profile.string()},
           fs::path("PSD:" + (stick / "a" / "ete.psd").string()));
    auto pass = runner();
    const int32_t id = scanFolder(pass);
    // The comment is read from the volume file at the item key the independent reader found for
    // ete.psd.
    auto reader = catalog.openVolume(id);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->seek(keys(id).at("ete.psd")));
    EXPECT_EQ(reader->currentComment(), std::optional<std::string>("\xC9t\xE9 \xE0 Paris"));
}

// A pass killed inside a large picture: the marker names the picture, the next start asks,
// masks it on Yes and resumes the pass, which takes again by key what was written before.
class KilledPass : public ::testing::Test {
  protected:
    // Each variable points into the temporary folder, so the settings file, the catalog and the
    // error marker of both child and parent stay inside the test.
    void SetUp() override {
        env = {{"ORVANEX_HOME", (dir.path() / "home").string()},
               {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
               {"XDG_STATE_HOME", (dir.path() / "state").string()},
               {"HOME", dir.path().string()}};
        stick = dir.path() / "stick";
        for (const char* f : {"a", "b", "c"}) fs::create_directories(stick / f);
        // Pictures large enough for their reader to report progress while decoding; the
        // walk's order is the folders' own, so the third picture read is the one held.
        const char* colours[] = {"red-blue", "green-white", "navy-yellow", "black-orange"};
        const fs::path files[] = {stick / "a" / "un.png", stick / "b" / "deux.png",
                                  stick / "c" / "trois.png", stick / "quatre.png"};
        // Four 1200 × 900 gradients, one per folder and one at the top, large enough for their
        // reader to report progress during decoding.
        for (int i = 0; i < 4; ++i)
            magick({"-size", "1200x900", std::string("gradient:") + colours[i]}, files[i]);
        root = dir.path() / "home" / "Volumes";
        Settings s;
        s.catalogPath = root.string();
        s.scanPictures = 1;
        std::fill_n(s.pictureTypes.begin(), 12, uint8_t(1));
        // The settings are saved to the file that both the child and the later Application load,
        // with the catalog under the temporary home.
        ASSERT_TRUE(saveSettingsFile(s, settingsFilePath(getenv())));
        root = dir.path() / "home" / "Volumes";
        fs::create_directories(root);
        fake.list.push_back(
            {"/dev/sdb1", stick.string(), "CLE", "ABCD-1234", {1000000, 500000, 500000}});
    }
    // Answers only the four names in env and null for any other, standing for the process
    // environment; the pointers stay valid while env is not changed.
    std::function<const char*(const char*)> getenv() {
        return [this](const char* n) -> const char* {
            auto it = env.find(n);
            return it == env.end() ? nullptr : it->second.c_str();
        };
    }
    void magick(std::vector<std::string> args, const fs::path& out) {
        args.insert(args.begin(), imageMagick());
        args.push_back(out.string());
        const auto run = test::runProgram(args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The child: a drive scan with the picture pass that stops, as if it hung, inside the
    // decoding of the third picture (its reader reports progress), telling the parent first.
    [[noreturn]] void scanAndHold(int tell) {
        FixedAnswerPrompt quiet(false);
        test::NoTrash trash;
        Catalog catalog(quiet, trash);
        ThumbnailStores thumbs(trash);
        catalog.setStoreKeeper(&thumbs);
        catalog.load(root);
        Settings settings = loadSettingsFile(settingsFilePath(getenv()), dir.path());
        DriveLetterMap letters;
        Drives drives(fake, letters);
        CatalogStores stores;
        test::QuietScanUi ui;
        int files = 0;
        PictureScanProgress progress;
        // Counts the files the pass has started, so fileBar knows when the third picture is being
        // decoded.
        progress.file = [&files](const std::string&, const std::string&, const std::string&) {
            ++files;
        };
        // At the first positive progress of the third file, one byte goes through the pipe and the
        // child sleeps until killed, with the third picture's marker still on disk.
        progress.fileBar = [&files, tell](int percent) {
            if (percent <= 0 || files != 3) return;
            [[maybe_unused]] const ssize_t n = ::write(tell, "x", 1);
            for (;;) ::pause();
        };
        PictureScanRunner pass(
            catalog, thumbs, settings, [&drives](std::string_view p) { return drives.realPath(p); },
            [&progress](PictureScanWork work) {
                PictureScanControl control;
                work(progress, control);
            },
            errorMarkerPath(getenv()));
        // A fixed clock of 5000 suffices here: the child scans a single drive once.
        ScanDriver driver({catalog, stores, drives, settings, ui, &pass, [] { return 5000; },
                           nullptr, std::chrono::milliseconds(0)});
        driver.scanDrive(drives.list().back().number(), root, true);
        ::_exit(3);  // never reached while the third picture holds it
    }

    test::TempDir dir;
    std::map<std::string, std::string> env;
    fs::path stick, root;
    test::FakeDrives fake;
};

// Answers Yes to every question and keeps the text of each question and error, so the test can
// check the one message shown at start-up.
struct AnsweringPrompt : UserPrompt {
    std::vector<std::string> shown;
    bool ask(std::string_view, std::string_view t) override {
        shown.emplace_back(t);
        return true;
    }
    void error(std::string_view, std::string_view t) override { shown.emplace_back(t); }
};

TEST_F(KilledPass, IsResumedAtTheNextStartWithoutTheDamagedPicture) {
    int fds[2];
    // The pipe carries the child's single byte; each side closes the end it does not use.
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        scanAndHold(fds[1]);
    }
    ::close(fds[1]);
    pollfd waiting{fds[0], POLLIN, 0};
    char byte = 0;
    // Waits up to 300000 ms for the byte; held is false on a timeout or a failed read, and the
    // test then fails after the child is reaped.
    const bool held = ::poll(&waiting, 1, 300000) == 1 && ::read(fds[0], &byte, 1) == 1;
    ::close(fds[0]);
    // The marker names the picture being decoded when the kill comes (it exists only
    // while a picture is being read).
    const fs::path marker = errorMarkerPath(getenv());
    std::optional<std::vector<uint8_t>> markerBytes;
    // The marker is read while the child is still paused, since the pass keeps it only while a
    // picture is being decoded.
    if (held) markerBytes = test::readFile(marker);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(held) << "the child never reached its third picture";
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(markerBytes->size(), 592u);

    // The pictures in the volume's order; the first two were written before the crash and
    // cannot be read again: their files are gone.
    std::vector<std::pair<int32_t, std::string>> pictures;
    {
        FixedAnswerPrompt quiet(false);
        test::NoTrash noTrash;
        Catalog before(quiet, noTrash);
        before.load(root);
        ASSERT_EQ(before.volumeCount(), 1);
        auto volume = before.openVolume(before.descriptor(1).id());
        ASSERT_TRUE(volume);
        forEachItem(*volume, [&pictures](VolumeReader& r) {
            ItemInfo item;
            if (r.kind() == kKindDocument && decodeItemInfo(r, item))
                pictures.emplace_back(r.cursor(), item.name.str());
            return true;
        });
    }
    ASSERT_EQ(pictures.size(), 4u);
    // The files of the first two pictures are deleted from the stick, so a resumed pass can only
    // take them back from the store.
    for (int i = 0; i < 2; ++i)
        for (const auto& f : fs::recursive_directory_iterator(stick))
            if (f.path().filename() == pictures[size_t(i)].second) fs::remove(f.path());

    AnsweringPrompt prompt;
    test::NoTrash trash;
    // Discards every message posted to a window; nothing here shows one.
    struct NoPoster : MessagePoster {
        void post(AppWindow*, const AppMessage&) override {}
    } poster;
    Application app({prompt, trash, poster, getenv()});
    DriveLetterMap letters;
    Drives drives(fake, letters);
    drives.list();
    std::vector<std::string> decodedNames;
    PictureScanProgress progress;
    progress.previewName = [&decodedNames](const std::string& n) { decodedNames.push_back(n); };
    PictureScanRunner pass(
        app.catalog(), app.thumbnails(), app.settings(),
        [&drives](std::string_view p) { return drives.realPath(p); },
        [&progress](PictureScanWork work) {
            PictureScanControl control;
            work(progress, control);
        },
        marker);
    // The pass is handed to the application before startUp, so start-up can find the marker, ask,
    // and resume with this pass.
    app.setPictureResume(&pass);
    app.startUp();

    ASSERT_EQ(app.catalog().volumeCount(), 1);
    const int32_t id = app.catalog().descriptor(1).id();
    // The marker holds little-endian 32-bit fields: the volume at 8, the held item at 12, the
    // pass's picture count at 16 and the records written at 20.
    EXPECT_EQ(int32_t(loadLE32(markerBytes->data() + 8)), id);
    auto reader = app.catalog().openVolume(id);
    ASSERT_TRUE(reader);
    const int32_t held3 = int32_t(loadLE32(markerBytes->data() + 12));
    EXPECT_EQ(held3, pictures[2].first);
    EXPECT_EQ(loadLE32(markerBytes->data() + 16), 4u);  // the pass's count
    EXPECT_EQ(loadLE32(markerBytes->data() + 20), 2u);  // records written
    ASSERT_TRUE(reader->seek(held3));
    ItemInfo info;
    ASSERT_TRUE(decodeItemInfo(*reader, info));
    // The Yes answer masked the picture named in the marker, so the resumed pass leaves it out.
    EXPECT_TRUE(info.masked());
    ASSERT_EQ(prompt.shown.size(), 1u);
    // The single message names both the picture and the volume label "CLE" and offers to resume
    // the pass.
    EXPECT_NE(prompt.shown[0].find("L'image \"" + pictures[2].second + "\" du volume \"CLE\""),
              std::string::npos)
        << prompt.shown[0];
    EXPECT_NE(prompt.shown[0].find("reprendre l'analyse"), std::string::npos);
    EXPECT_FALSE(fs::exists(marker));

    // Resumed: only the fourth was read; the two written before the crash were taken again.
    ASSERT_TRUE(pass.lastResult());
    // Only the fourth picture reaches the preview callback; the two before the crash are reused,
    // and the held one is masked.
    EXPECT_EQ(decodedNames, std::vector<std::string>{pictures[3].second});
    EXPECT_EQ(pass.lastResult()->reused, 2u);
    StoreEntry entry;
    ASSERT_TRUE(app.thumbnails().findStore(id, &entry));
    const nlohmann::json store =
        test::readStoreIndependently(app.catalog().descriptor(1).category / entry.name, dir.path());
    // Three pictures remain after masking, and all three have a record without error.
    EXPECT_EQ(store["pictures"], 3);
    EXPECT_EQ(store["records"], 3);
    for (const auto& e : store["entries"]) {
        EXPECT_EQ(e["status"].get<int>() & 0x0F, 0);
        EXPECT_FALSE(e["payload"].get<std::string>().empty());
    }
    // The resumed pass removes its temporary folder from the catalog folder.
    EXPECT_FALSE(fs::exists(root / "#@_TEMP_ScanVolume_ORVIMG#@&$"));
}

// A volume file made elsewhere may hold a name with "/" in it: the pass never follows it out
// of the volume's folders.
TEST_F(PictureScanTest, ANameWithASlashIsNotFollowed) {
    // The red square lies outside the stick, two levels above the picture's folder.
    magick({"-size", "10x10", "xc:red"}, dir.path() / "dehors.png");
    VolumeRecord v;
    v.setIdentifier(4242);
    v.setLabel("AILLEURS");
    v.setDriveType(kDriveRemovable);
    v.setDriveNumber(3);  // C:, the root file system of the fake drives
    RecordsBlockBuilder records;
    uint8_t level = 1;
    // One folder record per component of the stick's "a" folder, without the leading "/", so the
    // picture's folder matches a real path on the root file system.
    for (const fs::path& part : (stick / "a").relative_path()) {
        NewItem folder;
        folder.kind = kKindFolder;
        folder.level = level++;
        folder.name = part.string();
        records.append(folder);
    }
    NewItem picture;
    picture.level = level;
    // The name climbs out of the folder; the pass counts it but must not read the file it names.
    picture.name = "../../dehors.png";
    records.append(picture);
    ASSERT_TRUE(writeNewVolumeFile(root / "Photos", 'C', v, records, RecordList()).ok);
    catalog.load(root);
    auto pass = runner();
    pass.update(4242);
    ASSERT_TRUE(pass.lastResult());
    EXPECT_EQ(pass.lastResult()->pictures, 1u);
    const nlohmann::json store = readStore(4242);
    ASSERT_EQ(store["entries"].size(), 1u);
    // The entry has the nothing status and a width of 0: the outside file was not read.
    EXPECT_EQ(store["entries"][0]["status"], kPictureNothing);
    EXPECT_EQ(store["entries"][0]["width"], 0);
}

// Indices 0 to 7 map to eight edges and back; index 8 falls back to 48, and 100, which is no edge,
// gives no index.
TEST(ThumbnailSizes, IndicesAndEdges) {
    const int32_t edges[] = {48, 64, 96, 128, 192, 256, 384, 512};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(thumbnailPixels(i), edges[i]);
        EXPECT_EQ(thumbnailSizeIndex(edges[i]), i);
    }
    EXPECT_EQ(thumbnailPixels(8), 48);
    EXPECT_EQ(thumbnailSizeIndex(100), std::nullopt);
}

}  // namespace
}  // namespace orvanex
