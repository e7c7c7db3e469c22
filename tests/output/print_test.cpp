// The page engine and its documents printed into PDF files and read back by poppler:
// texts, page counts, and positions as fractions of the printable width. Catalogs are
// scanned from folders made here; sizes come from sparse files, pictures from ImageMagick.
#include "output/print/print_documents.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <fstream>

#include "catalog/text_codec.h"
#include "output/pdf_support.h"
#include "picture_windows/picture_list.h"
#include "pictures/store_support.h"
#include "scan_support.h"
#include "scanner/scan_driver.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

constexpr int kDpi = 72;  // one device pixel is one point: bbox positions read directly

// Creating the file empty and then resizing it gives it the wanted size without writing any data;
// size 0 leaves it empty.
void sizedFile(const fs::path& path, uint64_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path).close();
    fs::resize_file(path, size);
}

// A job on a PDF of A4 pages without device margins, at kDpi.
struct PdfJob {
    // The comma expression sets up the writer before PrintJob is built on it; this relies on
    // writer being declared before job, so swapping those two members would hand job an
    // unconstructed writer.
    explicit PdfJob(const fs::path& file, PrintObserver* observer = nullptr)
        : writer(QString::fromStdString(file.string())),
          job((setUp(writer), writer), "PDF", observer) {}
    static void setUp(QPdfWriter& w) {
        w.setResolution(kDpi);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    QPdfWriter writer;
    PrintJob job;
};

class PrintTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    // The stores and the thumbnail keeper are wired to the catalog before it loads the empty
    // Volumes root.
    void SetUp() override {
        root = dir.path() / "Volumes";
        fs::create_directories(root);
        stores.follow(catalog);
        catalog.setStoreKeeper(&thumbs);
        ASSERT_TRUE(catalog.load(root));
    }

    // Each call builds a fresh driver whose clock increments now, so successive scans get later
    // times; a failed scan is reported, but its 0 is still returned.
    int32_t scan(const fs::path& folder, const fs::path& category) {
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        const int32_t id = driver.scanFolder(folder, category).volumeId;
        EXPECT_NE(id, 0) << folder;
        return id;
    }

    // Walks the volume's items and returns the cursor of the first one named name as its key, or
    // -1 when none matches; the callback yields found < 0, so it turns false once the name is
    // found.
    int32_t keyOf(int32_t volume, const std::string& name) {
        auto reader = catalog.openVolume(volume);
        int32_t found = -1;
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemInfo info;
            if (decodeItemInfo(r, info) && fromStoredText(info.name.view()) == name)
                found = r.cursor();
            return found < 0;
        });
        return found;
    }

    // The layout a document with these settings gets on our PDF pages: rows that fit
    // below the column titles.
    std::pair<PrintLayout, int> layoutFor(const PrintSettings& s) {
        // A throwaway job on probe.pdf gives the layout; rows is the body height below bodyTop
        // divided by the row height H, rounded down: with vertres 842, bodyTop 100 and H 12 that
        // is 742 / 12 = 61 rows.
        PdfJob probe(dir.path() / "probe.pdf");
        probe.job.BeginPrintJob("probe", "probe", true, s);
        const PrintLayout layout = probe.job.layout();
        const int rows = (layout.vertres - probe.job.bodyTop()) / layout.H;
        probe.job.EndPrintJob();
        probe.job.finish();
        return {layout, rows};
    }

    test::PdfDocument read(const fs::path& pdf) { return test::readPdf(pdf, dir.path()); }

    // Turns on all four kinds of item; the field columns stay as PrintSettings defaults them.
    static PrintSettings everyKind() {
        PrintSettings s;
        s.withApplications = s.withArchives = s.withDocuments = s.withFolders = 1;
        return s;
    }

    test::TempDir dir;
    fs::path root;
    ThumbnailStores thumbs{trash};
    // The clock value the scan drivers count up from.
    int64_t now = 1700000000;
};

// Where the PDF put a word's left and right ends, as a fraction of W from the left margin.
double fractionOfW(const PrintLayout& l, double points) {
    // Points go back to device pixels, lose the left margin M and are divided by W: with M 36 and
    // W 500, an xMin of 261 gives (261 - 36) / 500 = 0.45.
    return (points * kDpi / 72.0 - l.M) / l.W;
}

TEST_F(PrintTest, ColumnTitlesStartAtTheirSharesOfTheWidth) {
    const fs::path disk = dir.path() / "disque";
    // One scanned file is enough, since only the title row is measured.
    sizedFile(disk / "a.txt", 10);
    const int32_t id = scan(disk, root);
    struct Case {
        const char* name;
        std::vector<uint8_t PrintSettings::*> fields;
        std::vector<int> starts;  // percent of W
    };
    const std::vector<Case> cases = {
        {"six",
         {&PrintSettings::fieldSize, &PrintSettings::fieldVersion, &PrintSettings::fieldCreated,
          &PrintSettings::fieldModified, &PrintSettings::fieldType, &PrintSettings::fieldVolume},
         {45, 55, 65, 75, 85, 95}},
        {"one", {&PrintSettings::fieldType}, {45}},
        {"two", {&PrintSettings::fieldSize, &PrintSettings::fieldType}, {45, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintSettings s = everyKind();
        s.mode = PrintSettings::kVolume;
        s.volumeId = id;
        // Each member pointer switches one field column on, on top of everyKind.
        for (auto field : c.fields) s.*field = 1;
        const fs::path pdf = dir.path() / (std::string(c.name) + ".pdf");
        PrintLayout layout;
        {
            PdfJob out(pdf);
            PrintCatalog(out.job, catalog, s);
            layout = out.job.layout();
            ASSERT_TRUE(out.job.finish());
        }
        if (c.fields.size() == 1) {
            // A single field column spans 60 % of W less the gutter G.
            EXPECT_EQ(layout.columns[0].width, layout.W * 60 / 100 - layout.G);
        }
        const auto doc = read(pdf);
        // at(0) throws when the title is missing, which fails this case.
        const test::PdfWord nom = doc.find("Nom").at(0);
        EXPECT_NEAR(fractionOfW(layout, nom.xMin), 0.0, 0.005);
        // The column titles' row: each title starts at its share, words inside a title
        // ("Date Création") at none.
        std::vector<double> starts;
        // Words on the title row, within half a point of Nom's top, and to the right of Nom.
        for (const auto& w : doc.words)
            if (std::abs(w.yMin - nom.yMin) < 0.5 && w.xMin > nom.xMax)
                starts.push_back(fractionOfW(layout, w.xMin));
        for (int percent : c.starts) {
            const bool found = std::any_of(starts.begin(), starts.end(), [&](double f) {
                // The tolerance is half a percent of W.
                return std::abs(f - percent / 100.0) < 0.005;
            });
            EXPECT_TRUE(found) << percent << " %";
        }
    }
}

TEST_F(PrintTest, AVolumeShowsItsHeaderAndSizesInKilobytesOnTheRight) {
    const fs::path disk = dir.path() / "mes photos";
    // 500 bytes, 2 000 000 bytes and an empty file cover rounding, digit grouping and zero.
    sizedFile(disk / "petit.txt", 500);
    sizedFile(disk / "grand.bin", 2'000'000);
    sizedFile(disk / "vide.dat", 0);
    const int32_t id = scan(disk, root);
    PrintSettings s = everyKind();
    s.mode = PrintSettings::kVolume;
    s.volumeId = id;
    s.fieldSize = s.fieldType = 1;
    const fs::path pdf = dir.path() / "volume.pdf";
    PrintLayout layout;
    {
        PdfJob out(pdf);
        const PrintCatalogReport report = PrintCatalog(out.job, catalog, s);
        EXPECT_TRUE(report.unreadable.empty());
        ASSERT_EQ(out.job.documents().size(), 1u);
        EXPECT_EQ(out.job.documents()[0].name, "Orvanex - Contenu du volume Mes photos");
        // The scanned folder's own path from "/" comes first, as folders.
        EXPECT_GE(out.job.documents()[0].rows, 4);
        layout = out.job.layout();
        ASSERT_TRUE(out.job.finish());
    }
    const auto doc = read(pdf);
    EXPECT_EQ(doc.pages, 1);
    const std::string text = doc.allText();
    EXPECT_NE(text.find("Mes photos"), std::string::npos) << text;
    // "Volume  : ", two spaces wide: poppler's layout shows the gap as one space.
    const auto volumeWord = doc.find("Volume").at(0), colon = doc.find(":").at(0);
    EXPECT_GT(colon.xMin - volumeWord.xMax, 5.0);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Page :\s+1)"))) << text;
    EXPECT_NE(text.find("Orvanex 4"), std::string::npos);
    EXPECT_NE(text.find("Taille (Ko)"), std::string::npos);
    // Each size ends on the column's right end, on its file's line.
    const PrintColumn& size = layout.columns.at(0);
    // The size column's right end, with device pixels turned back into points.
    const double right = (layout.M + size.x + size.width) * 72.0 / kDpi;
    auto rowOf = [&](const char* name) { return doc.find(name).at(0).yMin; };
    // The right end of the first word equal to word whose top lies within 1 point of y, or -1 when
    // there is none.
    auto endOnRow = [&](const std::string& word, double y) {
        for (const auto& w : doc.find(word))
            if (std::abs(w.yMin - y) < 1) return w.xMax;
        return -1.0;
    };
    // 500 bytes shows as 1 Ko.
    EXPECT_NEAR(endOnRow("1", rowOf("petit.txt")), right, 1.0);
    // 2 000 000 bytes is 1953.125 Ko, printed as 1 953, which pdftotext splits into two words, so
    // 953 is the part that ends on the right.
    EXPECT_NEAR(endOnRow("953", rowOf("grand.bin")), right, 1.0);
    EXPECT_GT(endOnRow("1", rowOf("grand.bin")), 0) << "1 953 printed as one grouped number";
    // An empty file also shows as 1.
    EXPECT_NEAR(endOnRow("1", rowOf("vide.dat")), right, 1.0);
    // The type column shows TXT on the same line.
    EXPECT_NE(endOnRow("TXT", rowOf("petit.txt")), -1.0);
}

// n rows fill a page: a folder whose last row ends at the bottom prints one page; one row
// more starts page 2 with its header and column titles.
TEST_F(PrintTest, AFolderEndingAtTheBottomPrintsNoFurtherPage) {
    PrintSettings s = everyKind();
    s.fieldSize = 1;
    // n rows fill a page below the titles with these settings.
    const int n = layoutFor(s).second;
    ASSERT_GT(n, 10);
    for (const int files : {n, n + 1}) {
        SCOPED_TRACE(files);
        const fs::path disk = dir.path() / ("disque" + std::to_string(files));
        // Names from f1000 upward share the prefix f1 counted below and sort in the order they are
        // created.
        for (int i = 0; i < files; ++i)
            sizedFile(disk / "dossier" / ("f" + std::to_string(1000 + i)), 10);
        sizedFile(disk / "zz après.txt", 10);  // a record after the folder, at the top
        const int32_t id = scan(disk, root);
        s.mode = PrintSettings::kFolder;
        s.volumeId = id;
        s.folderKey = keyOf(id, "dossier");
        // With folders off, the rows are exactly the files, as checked below.
        s.withFolders = 0;
        const fs::path pdf = dir.path() / ("folder" + std::to_string(files) + ".pdf");
        {
            PdfJob out(pdf);
            PrintCatalog(out.job, catalog, s);
            EXPECT_EQ(out.job.documents().at(0).rows, files);
            ASSERT_TRUE(out.job.finish());
        }
        const auto doc = read(pdf);
        ASSERT_EQ(doc.pages, files == n ? 1 : 2);
        // The header shows the volume and folder names with a capital first letter.
        EXPECT_NE(doc.pageTexts[0].find("Volume : Disque" + std::to_string(files) +
                                        " - Dossier : Dossier"),
                  std::string::npos)
            << doc.pageTexts[0];
        // A record outside the folder is not printed.
        EXPECT_EQ(doc.allText().find("zz après"), std::string::npos);
        if (files == n + 1) {
            const std::string& last = doc.pageTexts[1];
            EXPECT_TRUE(std::regex_search(last, std::regex(R"(Page :\s+2)")));
            EXPECT_NE(last.find("Taille (Ko)"), std::string::npos);
            int rowsOnTwo = 0;
            // rfind at position 0 is a prefix test: it counts the words on page 2 that start with
            // f1.
            for (const auto& w : doc.words) rowsOnTwo += w.page == 2 && w.text.rfind("f1", 0) == 0;
            EXPECT_EQ(rowsOnTwo, 1);
            // No row of page 1 passes the bottom.
            for (const auto& w : doc.words) {
                if (w.page == 1) {
                    EXPECT_LE(w.yMax, doc.pageHeight);
                }
            }
        }
    }
}

TEST_F(PrintTest, FoundItemsOfNPlusOneRowsPutTheLastAloneOnPageTwo) {
    PrintSettings s;
    // This set of columns differs from the other tests' sets, so n is measured for this set.
    s.fieldSize = s.fieldModified = s.fieldType = s.fieldVolume = 1;
    const int n = layoutFor(s).second;
    const fs::path disk = dir.path() / "résultats";
    // i runs to n inclusive, so this makes n + 1 files, r1000.txt up to r(1000+n).txt.
    for (int i = 0; i <= n; ++i) sizedFile(disk / ("r" + std::to_string(1000 + i) + ".txt"), 3000);
    const int32_t id = scan(disk, root);
    ItemResultList list;
    auto reader = catalog.openVolume(id);
    // Every parsed non-folder record becomes a found item carrying the volume id and its cursor;
    // the callback keeps returning true so that all records are seen.
    forEachItem(*reader, [&](VolumeReader& r) {
        ItemRecord item;
        if (parseItemRecord(r.currentRecord(), size_t(r.recordsSize() - r.cursor()), r.origin(),
                            item))
            if (auto found = FoundItem::fromRecord(item, uint32_t(id), r.cursor(), r.origin());
                found && !found->isFolder())
                list.append(*found);
        return true;
    });
    // Sorting by name makes the last file, r(1000+n).txt, the row that lands on page 2.
    list.sortBy(kColumnName, true, catalogVolumeLookup(catalog));
    ASSERT_EQ(list.rowCount(), size_t(n + 1));
    const fs::path pdf = dir.path() / "found.pdf";
    {
        PdfJob out(pdf);
        PrintFoundItems(out.job, list, catalogVolumeLookup(catalog), s);
        EXPECT_EQ(out.job.documents().at(0).rows, n + 1);
        EXPECT_EQ(out.job.documents().at(0).title, "Résultat de la recherche");
        ASSERT_TRUE(out.job.finish());
    }
    const auto doc = read(pdf);
    ASSERT_EQ(doc.pages, 2);
    const std::string& second = doc.pageTexts[1];
    EXPECT_NE(second.find("Résultat de la recherche"), std::string::npos);
    // The column titles repeat on page 2.
    EXPECT_FALSE(doc.find("Date", 2).empty()) << second;
    EXPECT_NE(second.find("r" + std::to_string(1000 + n) + ".txt"), std::string::npos);
    int rowsOnTwo = 0;
    for (const auto& w : doc.words) rowsOnTwo += w.page == 2 && w.text.rfind("r1", 0) == 0;
    EXPECT_EQ(rowsOnTwo, 1);
    // Every row names its volume in the volume column.
    EXPECT_EQ(doc.find("Résultats").size(), size_t(n + 1));
}

TEST_F(PrintTest, EachVolumeOfACategoryStartsOnANewPageNumberedFromOne) {
    // Photos anciennes shares a prefix with Photos but is a separate category, so its volume gamma
    // must not print with Photos.
    fs::create_directories(root / "Photos" / "Anciennes");
    fs::create_directories(root / "Photos anciennes");
    // Reloaded so that the catalog knows the new category folders.
    ASSERT_TRUE(catalog.load(root));
    const std::pair<const char*, fs::path> volumes[] = {
        {"alpha", root / "Photos"},
        {"beta", root / "Photos" / "Anciennes"},
        {"gamma", root / "Photos anciennes"},
        {"delta", root},
    };
    // Each volume is a folder named after it, holding a single file.
    for (const auto& [name, category] : volumes) {
        sizedFile(dir.path() / name / "x.txt", 10);
        scan(dir.path() / name, category);
    }
    struct Case {
        std::string category;
        bool without;
        std::vector<std::string> titles;
    };
    // Photos takes in its subcategory Anciennes; the root with withoutCategory set gives only the
    // volume filed directly in it.
    const Case cases[] = {
        {toStoredText((root / "Photos").string()), false, {"Alpha", "Beta"}},
        {toStoredText(root.string()), true, {"Delta"}},
    };
    for (const Case& c : cases) {
        PrintSettings s = everyKind();
        s.mode = PrintSettings::kCategory;
        s.categoryPath = c.category;
        s.withoutCategory = c.without;
        const fs::path pdf = dir.path() / "category.pdf";
        {
            PdfJob out(pdf);
            PrintCatalog(out.job, catalog, s);
            ASSERT_TRUE(out.job.finish());
        }
        const auto doc = read(pdf);
        ASSERT_EQ(doc.pages, int(c.titles.size()));
        std::vector<std::string> seen;
        for (const std::string& page : doc.pageTexts) {
            // Every volume restarts the page numbering, so each page says Page 1.
            EXPECT_TRUE(std::regex_search(page, std::regex(R"(Page :\s+1)"))) << page;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(page, m, std::regex(R"(Volume\s+: (\w+))")));
            seen.push_back(m[1]);
        }
        // Sorted because the order of the volumes across pages is not checked.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.titles);
    }
}

TEST_F(PrintTest, TheVolumeListAndMissingScopes) {
    sizedFile(dir.path() / "un" / "a", 1);
    const int32_t id = scan(dir.path() / "un", root);
    // Default settings print the volume list.
    PrintSettings s;
    const fs::path pdf = dir.path() / "list.pdf";
    {
        PdfJob out(pdf);
        PrintCatalog(out.job, catalog, s);
        EXPECT_EQ(out.job.documents().at(0).name, "Orvanex - Liste des volumes");
        ASSERT_TRUE(out.job.finish());
    }
    const auto doc = read(pdf);
    EXPECT_NE(doc.allText().find("Liste des volumes"), std::string::npos);
    // The one volume appears once, capitalised.
    EXPECT_EQ(doc.find("Un").size(), 1u);
    EXPECT_EQ(doc.find("Nom").size(), 0u) << "no column titles";

    // A volume that is gone and a folder key that is a file print nothing at all.
    for (const auto& [mode, volume, key] :
         {std::tuple{PrintSettings::kVolume, 12345, 0},
          std::tuple{PrintSettings::kFolder, id, keyOf(id, "a")}}) {
        s.mode = mode, s.volumeId = volume, s.folderKey = key;
        PdfJob out(dir.path() / "none.pdf");
        // missing is reported, no document is begun, and finish then returns false.
        EXPECT_TRUE(PrintCatalog(out.job, catalog, s).missing);
        EXPECT_TRUE(out.job.documents().empty());
        EXPECT_FALSE(out.job.finish());
    }
}

// Records each page begun and cancels job as page page_ begins; job is set only after the PdfJob
// exists, because the observer has to be passed to its constructor.
struct CancelAt : PrintObserver {
    explicit CancelAt(int page) : page_(page) {}
    void pageBegun(int page) override {
        pages.push_back(page);
        if (page == page_ && job) job->cancel();
    }
    void documentEnded() override { ++ended; }
    int page_;
    PrintJob* job = nullptr;
    std::vector<int> pages;
    int ended = 0;
};

TEST_F(PrintTest, ACancelBetweenPagesAbortsTheDocumentAndTheRun) {
    PrintSettings s = everyKind();
    const int n = layoutFor(s).second;
    const fs::path disk = dir.path() / "long";
    // 3n files make a volume of at least three pages.
    for (int i = 0; i < 3 * n; ++i) sizedFile(disk / ("l" + std::to_string(1000 + i)), 1);
    fs::create_directories(root / "C");
    ASSERT_TRUE(catalog.load(root));
    scan(disk, root / "C");
    scan(disk, root / "C");  // a second volume the run never begins
    s.mode = PrintSettings::kCategory;
    s.categoryPath = toStoredText((root / "C").string());
    // Cancelling as page 2 begins stops the first volume after two pages, and the second volume is
    // never begun.
    CancelAt observer(2);
    PdfJob out(dir.path() / "cancel.pdf", &observer);
    observer.job = &out.job;
    PrintCatalog(out.job, catalog, s);
    ASSERT_EQ(out.job.documents().size(), 1u);
    EXPECT_TRUE(out.job.documents()[0].aborted);
    EXPECT_EQ(out.job.documents()[0].pages, 2);
    // Fewer than the 3n file rows reached the PDF.
    EXPECT_LT(out.job.documents()[0].rows, 3 * n);
    EXPECT_EQ(observer.pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(observer.ended, 1);
    // The result of finishing a cancelled run is not checked.
    out.job.finish();
}

// Pictures painted by ImageMagick, a file that is no picture at all (its thumbnail records
// the read error), all in one scanned folder with a store.
class PrintPicturesTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        const fs::path photos = dir.path() / "images";
        fs::create_directories(photos);
        // convert paints four gradients of the given sizes; c3.png below holds plain text instead.
        for (const auto& [name, size] : {std::pair{"a1.png", "200x100"},
                                         {"b2.png", "40x60"},
                                         {"d4.bmp", "96x96"},
                                         {"e5.png", "30x30"}}) {
            const auto run = test::runProgram(
                {"convert", "-size", size, "gradient:red-blue", (photos / name).string()},
                dir.path());
            ASSERT_EQ(run.status, 0) << run.err;
        }
        std::ofstream(photos / "c3.png") << "pas une image du tout";
        id = scan(photos, root);
        // Thumbnails are written into the store before the folder list is built from it.
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
        PictureCatalog pc{catalog, thumbs, stores.marks()};
        list = buildFolderList(pc, id, keyOf(id, "images"), {});
        // Five positions: the four pictures and the text file.
        ASSERT_EQ(list.count(), 5);
        // Positions run from 1; each one's item is decoded so that its name can be stored in
        // names.
        for (int32_t i = 1; i <= list.count(); ++i) {
            auto reader = catalog.openVolume(id);
            reader->seek(list.at(i)->itemKey);
            ItemInfo info;
            decodeItemInfo(*reader, info);
            names.push_back(fromStoredText(info.name.view()));
        }
    }
    // The 1-based position of name in the list, or count + 1 when the name is absent.
    int32_t position(const std::string& name) const {
        return int32_t(std::find(names.begin(), names.end(), name) - names.begin()) + 1;
    }

    // The list as the page engine takes it.
    std::vector<FoundPicture> refs() const {
        std::vector<FoundPicture> out;
        // Only the volume and the item key of each picture are passed on.
        for (const GridPicture& p : list.pictures) out.push_back({uint32_t(p.volume), p.itemKey});
        return out;
    }

    int32_t id = 0;
    PictureList list;
    std::vector<std::string> names;  // of the list's positions
};

TEST_F(PrintPicturesTest, APictureInErrorTakesNoCellAndTheNextTakesItsPlace) {
    const fs::path pdf = dir.path() / "pictures.pdf";
    PrintLayout layout;
    {
        PdfJob out(pdf);
        PrintImageList(out.job, catalog, thumbs, refs(), {}, false, false);
        ASSERT_EQ(out.job.documents().size(), 1u);
        EXPECT_EQ(out.job.documents()[0].name, "Orvanex - Liste d'images");
        // Five positions but four cells, because the text file takes none.
        EXPECT_EQ(out.job.documents()[0].cells, 4);
        layout = out.job.layout();
        ASSERT_TRUE(out.job.finish());
    }
    const auto doc = read(pdf);
    EXPECT_EQ(doc.pages, 1);
    EXPECT_NE(doc.allText().find("Liste des images"), std::string::npos);
    // The broken file's name appears neither as stored nor capitalised.
    EXPECT_TRUE(doc.find("C3.png").empty() && doc.find("c3.png").empty());
    // The cells in list order, one cell width apart from the left margin: whichever comes
    // after the broken picture sits where it would have been.
    const int cw = pictureCellWidth(layout);
    int cell = 0;
    for (int32_t i = 1; i <= list.count(); ++i) {
        if (names[size_t(i - 1)] == "c3.png") continue;
        const auto w = doc.find(names[size_t(i - 1)]);
        ASSERT_EQ(w.size(), 1u) << names[size_t(i - 1)];
        // The name's centre, in device pixels, must lie within 2 of its cell's centre.
        const double centre = (w[0].xMin + w[0].xMax) / 2 * kDpi / 72;
        const int column = cell % 3, row = cell / 3;
        EXPECT_NEAR(centre, layout.M + column * cw + cw / 2.0, 2) << names[size_t(i - 1)];
        // No name runs past the printable width horzres.
        EXPECT_LE(w[0].xMax * kDpi / 72, layout.horzres);
        (void)row;
        ++cell;
    }
    // The picture's facts beside it: "x :" and its width.
    EXPECT_EQ(doc.find("x").size(), 4u);
    EXPECT_FALSE(doc.find("200").empty());
}

TEST_F(PrintPicturesTest, TheSelectionFlagPrintsOnlyTheSelectedPictures) {
    // One byte covers the five positions; position p sets bit 7 - (p - 1) % 8, with the first
    // position on the top bit, so positions 2 and 5 would give 0x40 | 0x08 = 0x48.
    std::vector<uint8_t> bits(1, 0);
    for (const char* name : {"b2.png", "e5.png"}) {
        const int32_t p = position(name);
        bits[0] |= uint8_t(1 << (7 - (p - 1) % 8));
    }
    const fs::path pdf = dir.path() / "selection.pdf";
    {
        PdfJob out(pdf);
        // With both flags on, only the selected positions print and the document is named as a
        // search result.
        PrintImageList(out.job, catalog, thumbs, refs(), bits, true, true);
        EXPECT_EQ(out.job.documents().at(0).name, "Orvanex - Résultat de la recherche");
        EXPECT_EQ(out.job.documents().at(0).cells, 2);
        ASSERT_TRUE(out.job.finish());
    }
    const auto doc = read(pdf);
    for (const std::string& name : names)
        EXPECT_EQ(doc.find(name).size(), name == "b2.png" || name == "e5.png" ? 1u : 0u) << name;
}

TEST(PrintCellTest, AnErrorStatusDrawsNothingAndKeepsThePosition) {
    test::TempDir dir;
    PdfJob out(dir.path() / "cell.pdf");
    // A document begun by hand, so that a cell can be drawn without any list.
    ASSERT_TRUE(out.job.BeginPrintJob("cell", "cell", false, {}));
    PrintPicture picture;
    ThumbnailHeader h;
    // The header's size equals the 26 bytes the record is given.
    h.size = 20 + 6;
    h.thumbWidth = h.thumbHeight = 1;
    // A status this test treats as an error, as its name says.
    h.status = 0x03;
    picture.record.bytes.resize(26);
    h.write(picture.record.bytes.data());
    const QPoint at(out.job.layout().M, out.job.y);
    // The cell returns the position it was given, unmoved, and counts no cell.
    EXPECT_EQ(PrintImageCell(out.job, picture, at), at);
    EXPECT_EQ(out.job.documents()[0].cells, 0);
    out.job.EndPrintJob();
    out.job.finish();
}

}  // namespace
}  // namespace orvanex

int main(int argc, char** argv) {
    // Text is measured with the fonts of a GUI application, which needs no display here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application has to exist before any test measures text.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
