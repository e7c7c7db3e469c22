// orvanex-cli search over real scanned folders: criteria, JSON, exports and ".ovf" files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class SearchCommand : public ::testing::Test {
  protected:
    // Both variables point into the temporary directory, so every command of a test starts from a
    // fresh home and configuration, and the three scans below fill the one catalog that the
    // searches read.
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        const fs::path disque = dir.path() / "Disque";
        // Readme.txt and README.TXT differ only in case, so a case-blind equals search finds two;
        // dossier holds two files for the folder scope, and the accented names feed the name and
        // filter tests.
        for (const char* name : {"Readme.txt", "README.TXT", "été.txt", "dossier/dedans.txt",
                                 "dossier/encore.txt", "zèbre.doc"})
            test::writeTextFile(disque / name, "x");
        // Its 3000 bytes make it the only file a size range of 2 to 2 keeps, while the one-byte
        // files fall outside, so the size bounds are not counted in bytes.
        test::writeTextFile(disque / "gros.bin", std::string(3000, 'g'));
        test::writeTextFile(dir.path() / "Photos" / "photo.jpg", "p");
        test::writeTextFile(dir.path() / "Anciennes" / "ancienne.jpg", "p");
        // One category name begins with the other, so a search in Photos must match the whole name
        // to leave the Anciennes picture out.
        ASSERT_EQ(cli({"category", "add", "Photos"}).status, 0);
        ASSERT_EQ(cli({"category", "add", "Photos anciennes"}).status, 0);
        const auto scan = cli({"scan", disque.string()});
        ASSERT_EQ(scan.status, 0) << scan.err;
        // The scan prints the new volume's id before its first tab; that text is the string later
        // passed to --volume and mark set and compared with volumeId.
        id = scan.out.substr(0, scan.out.find('\t'));
        ASSERT_EQ(cli({"scan", (dir.path() / "Photos").string(), "--category", "Photos"}).status,
                  0);
        ASSERT_EQ(
            cli({"scan", (dir.path() / "Anciennes").string(), "--category", "Photos anciennes"})
                .status,
            0);
        // relative_path drops the leading slash, so "/" + inside is the folder as results report
        // it, and inside + "/dossier" names a folder within the volume.
        inside = disque.relative_path().string();
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path());
    }
    // Exit 1 still prints JSON with a count of 0, as the empty searches below show, so output is
    // parsed up to status 1; a higher status yields a null json instead of a parse error.
    json search(std::vector<std::string> args, int status = 0) {
        args.insert(args.begin(), "search");
        args.push_back("--json");
        const auto run = cli(args);
        EXPECT_EQ(run.status, status) << run.err;
        return run.status <= 1 ? json::parse(run.out) : json();
    }
    // Keeps the results' order, so comparing with a vector also checks the sort.
    static std::vector<std::string> names(const json& out) {
        std::vector<std::string> n;
        for (const json& r : out["results"]) n.push_back(r["name"]);
        return n;
    }
    test::TempDir dir;
    std::string id, inside;
};

TEST_F(SearchCommand, JsonResults) {
    // equals with --ignore-case matches both case variants, and the criteria echo the mode as the
    // number 1.
    const json out = search({"--name", "readme.txt", "--mode", "equals", "--ignore-case"});
    EXPECT_EQ(out["count"], 2);
    EXPECT_EQ(out["limitReached"], false);
    EXPECT_EQ(out["criteria"]["namePattern"], "readme.txt");
    EXPECT_EQ(out["criteria"]["nameMode"], 1);
    EXPECT_EQ(out["criteria"]["commentText"], nullptr);
    EXPECT_EQ(out["criteria"]["categoryPath"], "*** Toutes les catégories");
    const json& r = out["results"][0];
    EXPECT_EQ(r["name"], "README.TXT");  // name order, ASCII case aside, then found order
    EXPECT_EQ(r["path"], "/" + inside + "/README.TXT");
    EXPECT_EQ(r["kind"], "document");
    EXPECT_EQ(r["size"], 1);
    EXPECT_EQ(r["type"], "TXT");
    EXPECT_EQ(r["volume"], "Disque");
    EXPECT_EQ(std::to_string(r["volumeId"].get<uint32_t>()), id);
    EXPECT_EQ(r["modified"].get<std::string>().size(), 10u);
    EXPECT_EQ(r["version"], nullptr);
    EXPECT_EQ(r["marked"], false);

    // Folders come back with the kind dossier and with null size and modified.
    const json dossier = search({"--name", "dossier", "--mode", "equals"});
    EXPECT_EQ(dossier["results"][0]["kind"], "dossier");
    EXPECT_EQ(dossier["results"][0]["size"], nullptr);
    EXPECT_EQ(dossier["results"][0]["modified"], nullptr);
}

TEST_F(SearchCommand, ScopesAndCriteria) {
    EXPECT_EQ(names(search({"--name", ".jpg", "--category", "Photos"})),
              (std::vector<std::string>{"photo.jpg"}));  // not "Photos anciennes"
    // Every .jpg was scanned under a category, so this search finds none and exits 1 while still
    // printing a count of 0.
    EXPECT_EQ(search({"--name", ".jpg", "--category", "-"}, 1)["count"], 0);
    // The folder scope needs the volume id and a folder written without the leading slash; only
    // the two files in dossier come back, in name order.
    EXPECT_EQ(names(search({"--volume", id, "--folder", inside + "/dossier"})),
              (std::vector<std::string>{"dedans.txt", "encore.txt"}));
    EXPECT_EQ(names(search({"--size-min", "2", "--size-max", "2"})),
              (std::vector<std::string>{"gros.bin"}));
    EXPECT_EQ(names(search({"--name", "été", "--type", "TXT", "--sort", "size"})),
              (std::vector<std::string>{"été.txt"}));
    EXPECT_EQ(search({"--name", "dossier", "--files-only"}, 1)["count"], 0);
    // The marks: every one named must be on the item.
    ASSERT_EQ(cli({"mark", "add", "Rouge"}).status, 0);
    ASSERT_EQ(cli({"mark", "set", "Rouge", id, inside + "/zèbre.doc"}).status, 0);
    const json marked = search({"--mark", "Rouge"});
    EXPECT_EQ(names(marked), (std::vector<std::string>{"zèbre.doc"}));
    EXPECT_EQ(marked["results"][0]["marked"], true);
    EXPECT_EQ(marked["criteria"]["markIds"].size(), 1u);
    // With --simple more than the single marked item comes back, so the mark no longer narrows the
    // search there.
    EXPECT_GT(search({"--mark", "Rouge", "--simple"})["count"], 1);
    // An unknown mark or category is a failed search (1), while an unknown mode or a lone folder
    // is a usage error (64).
    EXPECT_EQ(cli({"search", "--mark", "Bleu"}).status, 1);
    EXPECT_EQ(cli({"search", "--category", "Nulle part"}).status, 1);
    EXPECT_EQ(cli({"search", "--mode", "like"}).status, 64);
    EXPECT_EQ(cli({"search", "--folder", "x"}).status, 64);  // needs --volume
}

TEST_F(SearchCommand, FilteredExportAndEncodings) {
    const fs::path out = dir.path() / "r.txt";
    // Without --json the hits are printed as lines, and --export writes the same list to the file,
    // so both line-break counts must agree.
    const auto run = cli({"search", "--filter", "e", "--name", ".", "--files-only", "--sort",
                          "name", "--export", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> bytes = test::readFile(out);
    const std::string text(bytes.begin(), bytes.end());
    // "e" keeps été (folded) and the rest with an e; the lines are as the list shows them.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(run.out.begin(), run.out.end(), '\n'));
    EXPECT_NE(text.find("\r\n\xC9t\xE9.txt\t"), std::string::npos);  // Windows-1252 bytes
    // The same search exported with --encoding utf-8 must hold the name as UTF-8 bytes instead.
    ASSERT_EQ(cli({"search", "--filter", "e", "--name", ".", "--files-only", "--export",
                   out.string(), "--encoding", "utf-8"})
                  .status,
              0);
    const std::vector<uint8_t> utf8 = test::readFile(out);
    EXPECT_NE(std::string(utf8.begin(), utf8.end()).find("\r\nÉté.txt\t"), std::string::npos);

    ASSERT_EQ(cli({"search", "--filter", "dedans", "--export", out.string()}).status, 0);
    const std::vector<uint8_t> one = test::readFile(out);
    // One hit gives a file with exactly one line break.
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1);
}

TEST_F(SearchCommand, SaveLoadAndDamagedFiles) {
    const fs::path ovf = dir.path() / "r.ovf";
    const json saved = search({"--name", "e", "--comment", "", "--save", ovf.string()});
    ASSERT_GT(saved["count"].get<int>(), 2);
    const std::vector<uint8_t> bytes = test::readFile(ovf);
    ASSERT_GT(bytes.size(), 556u);
    // Reads the first two bytes as a little-endian 16-bit value.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 554);  // no comment criterion

    const json loaded = search({"--load", ovf.string()});
    EXPECT_EQ(loaded["results"], saved["results"]);
    EXPECT_EQ(loaded["criteria"], saved["criteria"]);
    // neuf.txt matches the name but is never scanned, so re-running the loaded criteria with --run
    // against the catalog still gives the saved count.
    test::writeTextFile(dir.path() / "Disque" / "neuf.txt", "n");
    EXPECT_EQ(loaded["count"], search({"--load", ovf.string(), "--run"})["count"]);
    // --load cannot be combined with another criterion; that is a usage error.
    EXPECT_EQ(cli({"search", "--load", ovf.string(), "--name", "x"}).status, 64);

    // Cut anywhere, or with an absurd count, the file is refused whole.
    for (size_t n :
         {size_t(0), size_t(1), size_t(300), size_t(556), size_t(560), bytes.size() - 1}) {
        // Each prefix of the saved file, from empty to one byte short, must fail with status 2 and
        // print nothing.
        test::writeFile(dir.path() / "cut.ovf", {bytes.begin(), bytes.begin() + ptrdiff_t(n)});
        const auto run = cli({"search", "--load", (dir.path() / "cut.ovf").string()});
        EXPECT_EQ(run.status, 2) << n;
        EXPECT_EQ(run.out, "") << n;
    }
    std::vector<uint8_t> absurd = bytes;
    // The file keeps its full length and only these three bytes change, so the refusal comes from
    // their value, not from a cut.
    absurd[560] = absurd[561] = absurd[562] = 0xFF;
    test::writeFile(dir.path() / "absurd.ovf", absurd);
    EXPECT_EQ(cli({"search", "--load", (dir.path() / "absurd.ovf").string()}).status, 2);
    EXPECT_EQ(cli({"search", "--load", (dir.path() / "none.ovf").string()}).status, 2);
}

}  // namespace
}  // namespace orvanex
