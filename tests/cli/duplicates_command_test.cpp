// orvanex-cli duplicates and find-volumes over real scanned folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DuplicatesCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        test::writeTextFile(dir.path() / "Un" / "Photo.JPG", "1234567890");
        test::writeTextFile(dir.path() / "Un" / "LISEZMOI", "x");
        test::writeTextFile(dir.path() / "Un" / "a" / "trio.txt", "abc");
        test::writeTextFile(dir.path() / "Un" / "b" / "trio.txt", "abc");
        test::writeTextFile(dir.path() / "Deux" / "photo.jpg", "12345");
        test::writeTextFile(dir.path() / "Deux" / "LISEZMOI", "x");
        test::writeTextFile(dir.path() / "Vieilles" / "photo.jpg", "1");
        ASSERT_EQ(cli({"category", "add", "Photos"}).status, 0);
        ASSERT_EQ(cli({"category", "add", "Photos anciennes"}).status, 0);
        for (const char* v : {"Un", "Deux"}) {
            const auto scan = cli({"scan", (dir.path() / v).string(), "--category", "Photos"});
            ASSERT_EQ(scan.status, 0) << scan.err;
        }
        ASSERT_EQ(
            cli({"scan", (dir.path() / "Vieilles").string(), "--category", "Photos anciennes"})
                .status,
            0);
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path());
    }
    json run(std::vector<std::string> args, int status = 0) {
        args.push_back("--json");
        const auto r = cli(args);
        EXPECT_EQ(r.status, status) << r.err;
        return r.status <= 1 ? json::parse(r.out) : json();
    }
    test::TempDir dir;
};

// "name@group" for each row, with "*" for the heads, in the order found.
std::vector<std::string> rows(const json& out) {
    std::vector<std::string> r;
    for (const json& row : out["results"])
        r.push_back((row["head"].get<bool>() ? "*" : "") + row["name"].get<std::string>() + "@" +
                    std::to_string(row["group"].get<int>()));
    return r;
}

TEST_F(DuplicatesCommand, GroupsSettingsAndSavedFiles) {
    const json all = run({"duplicates", "--sort", "found"});
    EXPECT_EQ(all["count"], 5);
    EXPECT_EQ(all["limitReached"], false);
    EXPECT_EQ(all["settings"]["compareSize"], 0);
    ASSERT_EQ(all["results"].size(), 5u);
    EXPECT_TRUE(all["results"][0].contains("path"));
    // Photo.JPG heads Deux's and Vieilles' photo.jpg; the two trio.txt are a group of their own.
    std::vector<std::string> got = rows(all);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got.size(), 5u);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](auto& s) { return s[0] == '*'; }), 2);

    // A group without the sub-categories or the neighbours ("Photos anciennes").
    const json photos = run({"duplicates", "--category", "Photos", "--sort", "found"});
    EXPECT_EQ(photos["count"], 4);
    EXPECT_EQ(run({"duplicates", "--size"})["count"], 2);  // only trio.txt is the same size

    const fs::path saved = dir.path() / "d.ovd";
    const fs::path lines = dir.path() / "auto.txt";
    run({"duplicates", "--save", saved.string(), "--auto-export", lines.string()});
    const std::string text(reinterpret_cast<const char*>(test::readFile(lines).data()),
                           test::readFile(lines).size());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    const json loaded = run({"duplicates", "--load", saved.string()});
    EXPECT_EQ(loaded["count"], 5);
    EXPECT_EQ(loaded["settings"]["autoExport"], 1);

    // Every damaged file is refused whole: nothing is shown.
    std::vector<uint8_t> bytes = test::readFile(saved);
    bytes.pop_back();
    test::writeFile(dir.path() / "cut.ovd", bytes);
    const auto cut = cli({"duplicates", "--load", (dir.path() / "cut.ovd").string()});
    EXPECT_EQ(cut.status, 2);
    EXPECT_TRUE(cut.out.empty());
    EXPECT_EQ(cli({"duplicates", "--of", "Un"}).status, 64);
}

TEST_F(DuplicatesCommand, DuplicatesOfOneElement) {
    // A scanned folder keeps its whole path above its files.
    const std::string photo = (dir.path() / "Deux" / "photo.jpg").relative_path().string();
    const json of = run({"duplicates", "--of", "Deux", photo});
    EXPECT_EQ(of["element"]["name"], "photo.jpg");
    EXPECT_EQ(of["criteria"]["nameMode"], 1);
    EXPECT_EQ(of["criteria"]["typeCode"], "JPG");
    // The exact name, case included (Un's Photo.JPG is not one), type, day and size in KB
    // (under 1 KB here, so no size bound): itself and Vieilles' copy.
    EXPECT_EQ(of["count"], 2);
    const fs::path saved = dir.path() / "e.ovi";
    run({"duplicates", "--of", "Deux", photo, "--save", saved.string()});
    const json loaded = run({"duplicates", "--load", saved.string()});
    EXPECT_EQ(loaded["element"]["name"], "photo.jpg");
    EXPECT_EQ(loaded["count"], 2);
    size_t heads = 0;
    for (const json& r : loaded["results"]) heads += r["head"].get<bool>();
    EXPECT_EQ(heads, 1u);

    // A picture search's ".ovi" is no element: refused, nothing changed.
    std::vector<uint8_t> picture(2 + 610 + 12, 0);
    picture[0] = 0x62;
    picture[1] = 0x02;
    test::writeFile(dir.path() / "p.ovi", picture);
    EXPECT_EQ(cli({"duplicates", "--load", (dir.path() / "p.ovi").string()}).status, 2);
    EXPECT_EQ(cli({"duplicates", "--of", "Deux", "absent.jpg"}).status, 1);
}

TEST_F(DuplicatesCommand, FindVolumes) {
    const json all = run({"find-volumes"});
    EXPECT_EQ(all["count"], 3);
    const json& first = all["results"][0];
    for (const char* key :
         {"id", "name", "label", "category", "driveType", "kind", "size", "free", "used", "marked"})
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_EQ(first["kind"], "folder");
    // "Photos" does not take "Photos anciennes".
    EXPECT_EQ(run({"find-volumes", "--category", "Photos"})["count"], 2);
    EXPECT_EQ(
        run({"find-volumes", "--name", "vieilles", "--mode", "equals", "--ignore-case"})["count"],
        1);
    // A scanned folder is no drive kind of the five; in simple mode the kinds do nothing.
    EXPECT_EQ(cli({"find-volumes", "--kinds", "fixed,cdrom"}).status, 1);
    EXPECT_EQ(run({"find-volumes", "--kinds", "fixed", "--simple"})["count"], 3);

    const fs::path saved = dir.path() / "v.ovv";
    run({"find-volumes", "--category", "Photos", "--save", saved.string()});
    const json loaded = run({"find-volumes", "--load", saved.string()});
    EXPECT_EQ(loaded["count"], 2);
    EXPECT_EQ(loaded["criteria"]["categoryPath"],
              (dir.path() / "home" / "Volumes" / "Photos").string());
    std::vector<uint8_t> bytes = test::readFile(saved);
    bytes.resize(bytes.size() - 3);
    test::writeFile(saved, bytes);
    EXPECT_EQ(cli({"find-volumes", "--load", saved.string()}).status, 2);
}

}  // namespace
}  // namespace orvanex
