/*
 * Runs the version command on a sample executable and checks its JSON fields and text output, then
 * on a four-byte file starting with MZ, which must exit 1 with a message on stderr and nothing on
 * stdout.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace orvanex {
namespace {

TEST(VersionCommand, PrintsTheVersionOfAProgram) {
    test::TempDir dir;
    const std::string exe = std::string(ORVANEX_TEST_DATA) + "/version-fr-x86_64.exe";
    const auto json = test::runProgram({ORVANEX_CLI, "version", "--json", exe}, dir.path());
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["digits"], "4.0.9.1");
    EXPECT_EQ(doc["product"], "4.0.1381.1");
    // The expected text is given as UTF-8 bytes.
    EXPECT_EQ(doc["company"], "Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale de Jeux");
    EXPECT_EQ(doc["description"], "Jeu de l'\xC3\xA9t\xC3\xA9");
    const auto text = test::runProgram({ORVANEX_CLI, "version", exe}, dir.path());
    // Without --json the digits still appear in the plain text.
    EXPECT_NE(text.out.find("4.0.9.1"), std::string::npos);
}

TEST(VersionCommand, AFileWithoutVersionSaysSoAndExits1) {
    test::TempDir dir;
    test::writeFile(dir.path() / "plain.exe", {'M', 'Z', 0, 0});
    const auto run =
        test::runProgram({ORVANEX_CLI, "version", (dir.path() / "plain.exe").string()}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no version information"), std::string::npos);
    EXPECT_TRUE(run.out.empty());
}

}  // namespace
}  // namespace orvanex
