// orvanex-cli print over folders it scanned itself: the PDF read back by poppler, the JSON
// report beside it, and the exit codes of scopes, files and results that are not there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "output/pdf_support.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets a catalog that the program itself builds in SetUp. One volume, Disque, comes from
// a folder of files of 500, 2 000 000 and 3 000 bytes. The other, Images, holds two ImageMagick
// gradients and casse.png, which is text under a picture name. Relative names such as out.pdf,
// no.pdf and the libraries are found in the temporary folder afterwards.
class PrintCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        const fs::path disque = dir.path() / "Disque";
        // sized makes each file by extending an empty one, so no content has to be written.
        sized(disque / "petit.txt", 500);
        sized(disque / "grand.bin", 2'000'000);
        sized(disque / "dossier" / "dedans.txt", 3000);
        const auto scan = cli({"scan", disque.string()});
        ASSERT_EQ(scan.status, 0) << scan.err;
        inside = (disque / "dossier").relative_path().string();

        const fs::path images = dir.path() / "Images";
        fs::create_directories(images);
        for (const char* name : {"a.png", "b.png"}) {
            const auto run = test::runProgram(
                {"convert", "-size", "80x60", "gradient:red-blue", (images / name).string()},
                dir.path());
            ASSERT_EQ(run.status, 0) << run.err;
        }
        // Text under a .png name is scanned as a picture file that cannot be read, and it takes no
        // cell when printed.
        std::ofstream(images / "casse.png") << "pas une image";
        const auto pictures = cli({"scan", images.string(), "--pictures"});
        ASSERT_EQ(pictures.status, 0) << pictures.err;
        // Stored relative, like the folder paths the command line takes inside a volume.
        imagesFolder = images.relative_path().string();
    }
    static void sized(const fs::path& path, uint64_t size) {
        fs::create_directories(path.parent_path());
        std::ofstream(path).close();
        fs::resize_file(path, size);
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path(), dir.path());
    }
    json print(std::vector<std::string> args) {
        // Every print here writes out.pdf and a JSON report at 72 dpi, so layout values are in
        // points. A failed run returns null, which stops the callers' ASSERT_FALSE(is_null()).
        args.insert(args.begin(), {"print", "--pdf", "out.pdf", "--json", "--dpi", "72"});
        const auto run = cli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.status == 0 ? json::parse(run.out) : json();
    }
    test::TempDir dir;
    std::string inside, imagesFolder;
};

TEST_F(PrintCommand, AVolumeIntoAPdfWithItsLayout) {
    const json out = print({"--volume", "Disque", "--fields", "type,size"});
    ASSERT_FALSE(out.is_null());
    EXPECT_EQ(out["file"], "out.pdf");
    ASSERT_EQ(out["documents"].size(), 1u);
    EXPECT_EQ(out["documents"][0]["name"], "Orvanex - Contenu du volume Disque");
    EXPECT_EQ(out["documents"][0]["title"], "Volume  : Disque");
    EXPECT_EQ(out["documents"][0]["cells"], 0);
    const json& layout = out["layout"];
    // A4 at 72 dpi: the sheet in points, all of it printable.
    EXPECT_EQ(layout["horzres"], 595);
    EXPECT_EQ(layout["vertres"], 842);
    // The printable width is 595 less 8 percent of it (47 after truncation) on each side, which
    // gives 501. The name column takes 45 percent of that, 225.
    const int w = 595 - 2 * (595 * 8 / 100);
    EXPECT_EQ(layout["NW"], w * 45 / 100);
    ASSERT_EQ(layout["columns"].size(), 2u);
    EXPECT_EQ(layout["columns"][0]["title"], "Taille (Ko)");
    EXPECT_EQ(layout["columns"][0]["x"], w * 45 / 100);
    // The size column starts at x = 225 and is 30 percent of 501 (150) less 2 percent of the sheet
    // (11) wide, so 139. The type column starts at 75 percent, 375.
    EXPECT_EQ(layout["columns"][0]["width"], w * 30 / 100 - 595 * 2 / 100);
    EXPECT_EQ(layout["columns"][1]["title"], "Type");
    EXPECT_EQ(layout["columns"][1]["x"], w * 75 / 100);

    const auto doc = test::readPdf(dir.path() / "out.pdf", dir.path());
    EXPECT_EQ(doc.pages, out["pages"]);
    const std::string text = doc.allText();
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Page :\s+1)"))) << text;
    EXPECT_NE(text.find("Orvanex 4"), std::string::npos);
    // Sizes are in Ko with a space between thousands: 2 000 000 / 1024 = 1953.1 prints as 1 953,
    // and 500 bytes prints as 1, not 0.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(grand\.bin\s+1 953\s+BIN)"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(petit\.txt\s+1\s+TXT)"))) << text;
    // Nothing of the temporary file is left beside the PDF.
    int files = 0;
    // Counts files ending in .pdf and files whose names begin with .out.pdf. Only out.pdf itself
    // may remain, so a leftover temporary file fails the test.
    for (const auto& e : fs::directory_iterator(dir.path()))
        files += e.path().extension() == ".pdf" ||
                 e.path().filename().string().rfind(".out.pdf", 0) == 0;
    EXPECT_EQ(files, 1);
}

TEST_F(PrintCommand, EveryVolumeIsADocumentOfItsOwnInOnePdf) {
    // Disque and Images become two documents. The report's total must equal the sum of their pages
    // and also the PDF's own page count.
    const json out = print({"--all", "--kinds", "documents"});
    ASSERT_EQ(out["documents"].size(), 2u);
    int pages = 0;
    for (const json& d : out["documents"]) pages += d["pages"].get<int>();
    EXPECT_EQ(out["pages"], pages);
    const auto doc = test::readPdf(dir.path() / "out.pdf", dir.path());
    ASSERT_EQ(doc.pages, pages);
    // Each page must show Page : then 1, so the numbering starts again with each document.
    for (const std::string& page : doc.pageTexts)
        EXPECT_TRUE(std::regex_search(page, std::regex(R"(Page :\s+1)"))) << page;
    // --kinds documents leaves the folder dossier out of the text.
    EXPECT_EQ(doc.find("dossier").size(), 0u) << "folders were not asked for";
}

TEST_F(PrintCommand, PicturesWithAndWithoutASelection) {
    const json every = print({"--pictures", "Images", imagesFolder});
    ASSERT_FALSE(every.is_null());
    EXPECT_EQ(every["documents"][0]["name"], "Orvanex - Liste d'images");
    EXPECT_EQ(every["documents"][0]["cells"], 2) << "the broken picture takes no cell";
    // Positions as the pictures command lists them.
    const auto listed = cli({"pictures", "Images", imagesFolder, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::map<std::string, int> position;
    int n = 0;
    // Numbers each picture 1, 2, 3 in the order of the pictures command's JSON, the positions
    // --selection is given.
    for (const json& p : json::parse(listed.out)) position[p["name"]] = ++n;
    ASSERT_EQ(n, 3);
    // Selecting a.png prints one cell; selecting casse.png still exits 0 but prints none.
    for (const auto& [name, cells] : {std::pair{"a.png", 1}, {"casse.png", 0}}) {
        const json one = print(
            {"--pictures", "Images", imagesFolder, "--selection", std::to_string(position[name])});
        ASSERT_FALSE(one.is_null());
        EXPECT_EQ(one["documents"][0]["cells"], cells) << name;
    }
}

TEST_F(PrintCommand, ALibraryAsItsWindowPrintsIt) {
    ASSERT_EQ(cli({"library", "create", "album.lim"}).status, 0);
    const auto added = cli({"library", "add", "album.lim", "Images", imagesFolder + "/b.png",
                            imagesFolder + "/a.png"});
    ASSERT_EQ(added.status, 0) << added.err;
    const json every = print({"--library", "album.lim"});
    ASSERT_FALSE(every.is_null());
    ASSERT_EQ(every["documents"].size(), 1u);
    EXPECT_EQ(every["documents"][0]["name"], "Orvanex - Bibliothèque d'images - album.lim");
    EXPECT_EQ(every["documents"][0]["title"], "Bibliothèque d'images - album.lim");
    EXPECT_EQ(every["documents"][0]["cells"], 2);
    const test::PdfDocument doc = test::readPdf(dir.path() / "out.pdf", dir.path());
    EXPECT_EQ(doc.find("a.png").size(), 1u);
    EXPECT_EQ(doc.find("b.png").size(), 1u);
    // Entry 2 alone: the library's order, not the catalog's.
    const json second = print({"--library", "album.lim", "--selection", "2"});
    ASSERT_FALSE(second.is_null());
    EXPECT_EQ(second["documents"][0]["cells"], 1);
    const test::PdfDocument one = test::readPdf(dir.path() / "out.pdf", dir.path());
    EXPECT_EQ(one.find("a.png").size(), 1u);
    EXPECT_EQ(one.find("b.png").size(), 0u);

    // Printing never writes the library; a library without entries prints nothing, one cut
    // short prints its whole entries and says it is damaged.
    test::writeTextFile(dir.path() / "vide.lim", "");
    const std::vector<uint8_t> album = test::readFile(dir.path() / "album.lim");
    test::writeTextFile(dir.path() / "coupe.lim", std::string(album.begin(), album.end() - 5));
    test::writeTextFile(dir.path() / "court.lim", "V4");
    struct Case {
        std::vector<std::string> args;
        int status;
        bool pdf;
    };
    // An empty library exits 1, while a two-byte one, a missing one and one cut short exit 2. A
    // selection past the two entries exits 1, and a library combined with a volume exits 64. Only
    // the cut library writes a PDF, holding its one whole entry.
    for (const Case& c :
         {Case{{"--library", "vide.lim"}, 1, false}, Case{{"--library", "court.lim"}, 2, false},
          Case{{"--library", "absente.lim"}, 2, false},
          Case{{"--library", "album.lim", "--selection", "3"}, 1, false},
          Case{{"--library", "album.lim", "--volume", "Disque"}, 64, false},
          Case{{"--library", "coupe.lim"}, 2, true}}) {
        // Removed before each case, so the existence check reflects that case alone.
        fs::remove(dir.path() / "no.pdf");
        std::vector<std::string> args = {"print", "--pdf", "no.pdf", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = cli(args);
        EXPECT_EQ(run.status, c.status) << c.args[1] << " " << run.err;
        EXPECT_EQ(fs::exists(dir.path() / "no.pdf"), c.pdf) << c.args[1];
        if (c.pdf) {
            EXPECT_EQ(json::parse(run.out)["documents"][0]["cells"], 1);
        }
    }
    // The files keep their sizes of 0 and 2 bytes, so printing did not rewrite them.
    EXPECT_EQ(fs::file_size(dir.path() / "vide.lim"), 0u);
    EXPECT_EQ(fs::file_size(dir.path() / "court.lim"), 2u);
}

TEST_F(PrintCommand, SavedResultsPrintWithTheResultWindowsColumns) {
    // Only petit.txt matches the name petit, so the saved result has one row.
    const auto search = cli({"search", "--name", "petit", "--save", "petit.ovf"});
    ASSERT_EQ(search.status, 0) << search.err;
    const json out = print({"--results", "petit.ovf"});
    ASSERT_FALSE(out.is_null());
    EXPECT_EQ(out["documents"][0]["title"], "Résultat de la recherche");
    EXPECT_EQ(out["documents"][0]["rows"], 1);
    std::vector<std::string> titles;
    for (const json& c : out["layout"]["columns"]) titles.push_back(c["title"]);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Taille (Ko)", "Date Modification", "Type", "Volume"}));
}

TEST_F(PrintCommand, ExitCodes) {
    test::writeTextFile(dir.path() / "bad.ovf", "pas une recherche");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Each failure here must leave no no.pdf behind: exit 1 for something not found, 2 for an
    // unreadable or missing results file, and 64 for a usage error.
    const Case cases[] = {
        {{"--volume", "Absent"}, 1},
        {{"--volume", "Disque", "--folder", "nulle/part"}, 1},
        {{"--category", "Absente"}, 1},
        {{"--results", "bad.ovf"}, 2},
        {{"--results", "absent.ovf"}, 2},
        {{"--pictures", "Disque"}, 1},  // no store
        {{"--pictures", "Images", imagesFolder, "--selection", "9"}, 1},
        {{"--pictures"}, 64},
        {{"--volume", "Disque", "--paper", "A3"}, 64},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"print", "--pdf", "no.pdf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = cli(args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << run.err;
        EXPECT_FALSE(fs::exists(dir.path() / "no.pdf")) << c.args[0];
    }
    // Without --pdf the command is a usage error.
    EXPECT_EQ(cli({"print", "--volume", "Disque"}).status, 64);
    const auto unwritable =
        cli({"print", "--pdf", (dir.path() / "absent" / "x.pdf").string(), "--volume", "Disque"});
    EXPECT_EQ(unwritable.status, 2) << unwritable.err;
}

}  // namespace
}  // namespace orvanex
