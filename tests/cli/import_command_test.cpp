// orvanex-cli import run as a user runs it, on folders that tests/output/make_old_catalog.py
// writes from the earlier formats' tables; what it made is read back with inspect --json.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Fixture for running the import command: each test gets its own TempDir, in which "old" receives
// the folder made by the Python script and "Volumes" is the catalog root that every command is
// pointed at.
class ImportCommand : public ::testing::Test {
  protected:
    // The environment variables are overwritten (last argument 1), so each test points home and
    // config at its own temporary folder rather than at the previous test's.
    void SetUp() override {
        ::setenv("ORVANEX_HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        root = dir.path() / "Volumes";
        source = dir.path() / "old";
        fs::create_directories(root);
    }
    // Runs make_old_catalog.py with the scenario name and the source folder. The script sits in
    // the output folder next to the test data folder; a non-zero exit fails with the script's
    // stderr.
    void make(const std::string& scenario) {
        const auto made = test::runProgram(
            {"python3",
             (fs::path(ORVANEX_TEST_DATA).parent_path() / "output/make_old_catalog.py").string(),
             scenario, source.string()},
            dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // Puts the program and "--catalog root" in front of the arguments, so every command works on
    // this test's catalog. The vector is taken by value, so the caller's list is left unchanged.
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), {ORVANEX_CLI, "--catalog", root.string()});
        return test::runProgram(args, dir.path());
    }
    // Runs inspect --json on one catalog file and parses its stdout. A failing exit is reported,
    // but parsing is still attempted.
    json inspect(const fs::path& file) {
        const auto run = cli({"inspect", "--json", file.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out);
    }
    // Every file below the test's folder that is neither the source nor the catalog.
    std::vector<fs::path> strayFiles() const {
        // rfind(prefix, 0) == 0 is a starts-with test. Root and source are matched with a trailing
        // "/" so that only their contents are excluded, and anything under config is excluded too.
        // An empty result means the command wrote nothing else into the test folder.
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            const fs::path p = e.path();
            if (!e.is_directory() && p.string().rfind(root.string() + "/", 0) != 0 &&
                p.string().rfind(source.string() + "/", 0) != 0 &&
                p.string().rfind((dir.path() / "config").string(), 0) != 0)
                out.push_back(p);
        }
        return out;
    }

    test::TempDir dir;
    fs::path root, source;
};

// The "edge" scenario gives three volumes, read here in the order the import reports them: a
// foreign "OV25" disk, a format 2 file and a format 3 file.
TEST_F(ImportCommand, TheEdgeCasesReadBackAsTheTablesSay) {
    make("edge");
    const auto run = cli({"import", source.string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["kind"], 3);
    EXPECT_EQ(doc["marksCreated"], 37);
    ASSERT_EQ(doc["volumes"].size(), 3u);
    const json& mac = doc["volumes"][0];
    const json& old2 = doc["volumes"][1];
    const json& vac = doc["volumes"][2];
    EXPECT_EQ(vac["format"], "CD30");
    EXPECT_EQ(vac["status"], "imported");
    EXPECT_EQ(vac["category"], "Import/Photos/Vacances");
    EXPECT_EQ(vac["records"], 4);
    EXPECT_EQ(vac["comments"], 1);
    EXPECT_EQ(vac["links"], 2);
    EXPECT_EQ(vac["pictures"], 2);
    // The category becomes folders below the catalog root, and the volume file is named after the
    // source file.
    EXPECT_EQ(vac["file"], (root / "Import/Photos/Vacances/VAC3.cat").string());

    // Format 3: 5 000 000 000 bytes as KB with flags bit 0; the serial from bytes 8, 9, 6, 7.
    const json v = inspect(vac["file"].get<std::string>());
    // 5,000,000,000 / 1024 = 4,882,812.5 is stored as 4,882,812 KB, which reads back as 4,882,812
    // × 1024 = 4,999,999,488 bytes, not the original count.
    EXPECT_EQ(v["volume"]["capacity"], 4882812ull * 1024);
    EXPECT_EQ(v["volume"]["flags"], 1);
    EXPECT_EQ(v["volume"]["identifier"], 0x5F000003);
    EXPECT_EQ(v["volume"]["serial"], 0x22114433u);
    EXPECT_EQ(v["volume"]["name"], "Vacances 98");
    EXPECT_EQ(v["volume"]["origin"], 1);
    ASSERT_EQ(v["records"].size(), 4u);
    const json& plage = v["records"][0];
    EXPECT_EQ(plage["kind"], "folder");
    EXPECT_EQ(plage["flags"], 2);  // bits 0 and 2: has marks
    EXPECT_EQ(plage["size"], 3000);
    EXPECT_EQ(plage["count"], 2);
    EXPECT_EQ(v["records"][1]["name"], "mer.jpg");
    EXPECT_EQ(v["records"][1]["comment"], 1);
    EXPECT_EQ(v["records"][1]["type"], "JPG");
    EXPECT_EQ(v["records"][1]["modified"], "1997-05-19");
    EXPECT_EQ(v["records"][2]["state"], 0x82);  // masked, level 2
    EXPECT_EQ(v["records"][3]["kind"], "archive");
    EXPECT_EQ(v["records"][3]["count"], 7);
    EXPECT_EQ(v["records"][3]["comment"], 0);
    EXPECT_EQ(v["comments"][0]["text"], "Belle vue");

    // Format 2: a comment after the name, none when the record ends with it.
    const json o = inspect(old2["file"].get<std::string>());
    // This volume has no deeper category, so its file lands directly in "Import".
    EXPECT_EQ(old2["category"], "Import");
    EXPECT_EQ(o["volume"]["capacity"], 1440000);
    EXPECT_EQ(o["volume"]["serial"], 0x34120000u);
    EXPECT_EQ(o["records"][0]["comment"], 1);
    EXPECT_EQ(o["records"][1]["comment"], 0);
    EXPECT_EQ(o["comments"][0]["text"], "A relire");

    // "OV25": foreign origin, the file name through Mac OS Roman and folded, the
    // application's three-character comment kept.
    EXPECT_EQ(mac["format"], "OV25");
    EXPECT_EQ(mac["file"], (root / "Import/disque ee.cat").string());
    const json m = inspect(mac["file"].get<std::string>());
    EXPECT_EQ(m["volume"]["origin"], 0);
    EXPECT_EQ(m["volume"]["flags"], 1);
    EXPECT_EQ(m["volume"]["capacity"], 800 * 1024);
    ASSERT_EQ(m["records"].size(), 2u);
    const json& word = m["records"][1];
    EXPECT_EQ(word["kind"], "application");
    EXPECT_EQ(word["name"], "Word \xC3\xA9");
    EXPECT_EQ(word["type"], "APPL");
    EXPECT_EQ(word["creator"], "MSWD");
    EXPECT_EQ(word["version"], "1.2.0.0");
    EXPECT_EQ(word["flags"], 2);
    EXPECT_EQ(m["comments"][0]["text"], "abc");

    // The links go to "Marque 1" and "Marque 3" under "Version 3".
    const json marks = json::parse(cli({"marks", "--json"}).out);
    // Maps each mark id to its path, then collects the paths of marks linked to the Vacances
    // volume's identifier. The set removes duplicates, so a size of 2 means two distinct marks.
    std::map<int, std::string> names;
    for (const json& mark : marks["marks"]) names[mark["id"]] = mark["path"];
    std::set<std::string> plageMarks;
    for (const json& link : marks["links"])
        if (link["volume"] == 0x5F000003) plageMarks.insert(names[link["mark"]]);
    EXPECT_EQ(plageMarks.size(), 2u);
    for (const std::string& path : plageMarks)
        EXPECT_TRUE(path.find("Version 3") != std::string::npos &&
                    (path.find("Marque 1") != std::string::npos ||
                     path.find("Marque 3") != std::string::npos))
            << path;

    // The second import asks; without a terminal the answer is no.
    const auto again = cli({"import", source.string(), "--json"});
    EXPECT_EQ(again.status, 0) << again.err;
    const json second = json::parse(again.out);
    for (const json& vol : second["volumes"]) EXPECT_EQ(vol["status"], "skipped");
}

// In the "current" scenario the source carries its own marks file, which is merged: three marks
// are created and both links of the single OX40 volume survive.
TEST_F(ImportCommand, TheSourceMarksFileIsMerged) {
    make("current");
    const auto run = cli({"import", source.string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["kind"], 4);
    EXPECT_EQ(doc["marksCreated"], 3);
    EXPECT_EQ(doc["volumes"][0]["format"], "OX40");
    EXPECT_EQ(doc["volumes"][0]["links"], 2);
    const json marks = json::parse(cli({"marks", "--json"}).out);
    EXPECT_EQ(marks["links"].size(), 2u);
}

// Exit code 2 means at least one volume was refused. A refused volume has an empty file, so its
// entry reads "refused ". Names that collide after folding get a number appended: "-" then "-1",
// "ok" then "ok1".
TEST_F(ImportCommand, NamesThatWouldLeaveTheCatalogAreRefusedOrMadeSingle) {
    make("hostile");
    const auto run = cli({"import", source.string(), "--json"});
    EXPECT_EQ(run.status, 2) << run.err;
    const json doc = json::parse(run.out);
    std::map<std::string, std::string> status;
    for (const json& v : doc["volumes"])
        status[fs::path(v["source"].get<std::string>()).filename().string()] =
            v["status"].get<std::string>() + " " + v["file"].get<std::string>();
    EXPECT_EQ(status["H0.CAT"], "refused ");  // ".."
    EXPECT_EQ(status["H1.CAT"], "imported " + (root / "Import/-.cat").string());
    EXPECT_EQ(status["H2.CAT"], "imported " + (root / "Import/-1.cat").string());
    EXPECT_EQ(status["H3.CAT"], "refused ");  // category ".."
    EXPECT_EQ(status["H4.CAT"], "imported " + (root / "Import/-/ok.cat").string());
    EXPECT_EQ(status["H5.CAT"], "imported " + (root / "Import/-/ok1.cat").string());
    EXPECT_EQ(status["H6.CAT"], "imported " + (root / "Import/..-../a-..-..-x.cat").string());
    // None of the hostile names let a write escape the catalog or the source folder.
    EXPECT_EQ(strayFiles(), std::vector<fs::path>{});
}

// A folder with no importable file exits with 1. Importing the catalog's own root also exits with
// 1. Omitting the source exits with 64, a code apart from the failures.
TEST_F(ImportCommand, NothingToImportOrAFolderOfTheCatalog) {
    fs::create_directories(source);
    test::writeTextFile(source / "notes.txt", "rien");
    const auto none = cli({"import", source.string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("Aucun fichier à importer"), std::string::npos) << none.err;
    const auto inside = cli({"import", root.string()});
    EXPECT_EQ(inside.status, 1);
    EXPECT_NE(inside.err.find("Le dossier choisi contient le catalogue ouvert"), std::string::npos);
    EXPECT_EQ(cli({"import"}).status, 64);
}

}  // namespace
}  // namespace orvanex
