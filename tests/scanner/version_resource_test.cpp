// Version resources of executables made at test time by the MinGW resource compiler,
// assembler and linker; a 16-bit NE executable written out by hand below.
#include <gtest/gtest.h>

#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "scanner/file_identification.h"
#include "test_support.h"

namespace orvanex {
namespace {

const std::string kFrenchVersion = R"(
1 VERSIONINFO
FILEVERSION 4,0,1381,1
PRODUCTVERSION 4,0,1381,1
FILEOS 0x40004L
FILETYPE 0x1L
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040C04E4"
    BEGIN
      VALUE "CompanyName", "Société Générale de Jeux\0"
      VALUE "FileDescription", "Jeu de l'été\0"
      VALUE "ProductName", "Jeux\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x40C, 1252
  END
END
)";

// Builds executables for one architecture ("x86_64" or "i686") from resource scripts.
class ExeBuilder {
  public:
    explicit ExeBuilder(std::string arch) : arch_(std::move(arch)) {}

    bool available() const {
        return test::runProgram({tool("windres"), "--version"}, dir_.path()).status == 0 &&
               test::runProgram({"cpp", "--version"}, dir_.path()).status == 0;
    }

    // An executable with the given resource script (UTF-8 here, Windows-1252 for windres,
    // as it expects), or without resources when `rc` is empty.
    std::filesystem::path build(const std::string& name, const std::string& rc) {
        const auto base = dir_.path() / name;
        const std::string asmText = "\t.text\n\t.globl _start\n_start:\n\tret\n";
        test::writeFile(base.string() + ".s", {asmText.begin(), asmText.end()});
        std::vector<std::string> link = {tool("ld"),
                                         "-e",
                                         "_start",
                                         "--subsystem",
                                         "windows",
                                         "-o",
                                         base.string() + ".exe",
                                         base.string() + ".o"};
        EXPECT_EQ(run({tool("as"), base.string() + ".s", "-o", base.string() + ".o"}), 0);
        if (!rc.empty()) {
            const std::string script = toStoredText(rc);
            test::writeFile(base.string() + ".rc", {script.begin(), script.end()});
            EXPECT_EQ(run({tool("windres"), "--preprocessor=cpp", "-c", "1252", "-l", "0x40c",
                           base.string() + ".rc", "-o", base.string() + ".res.o"}),
                      0);
            link.push_back(base.string() + ".res.o");
        }
        EXPECT_EQ(run(link), 0);
        return base.string() + ".exe";
    }

    const std::filesystem::path& folder() const { return dir_.path(); }

  private:
    std::string tool(const char* name) const { return arch_ + "-w64-mingw32-" + name; }
    int run(const std::vector<std::string>& args) {
        const test::ProgramRun r = test::runProgram(args, dir_.path());
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        return r.status;
    }

    std::string arch_;
    test::TempDir dir_;
};

// The tools may be missing on a developer's machine: the committed executable (made by
// the same tools from kFrenchVersion) then stands in for the main case.
std::filesystem::path frenchExecutable(ExeBuilder& builder) {
    if (builder.available()) return builder.build("jeu", kFrenchVersion);
    return std::filesystem::path(ORVANEX_TEST_DATA) / "version-fr-x86_64.exe";
}

void expectFrenchVersion(const std::optional<VersionInfo>& info) {
    ASSERT_TRUE(info);
    EXPECT_EQ(info->digits, 0x4091);  // 4.0.1381.1 packs to 4.0.9.1
    EXPECT_EQ(info->productHigh, 0x00040000u);
    EXPECT_EQ(info->productLow, (1381u << 16) | 1u);
    EXPECT_EQ(info->company, "Soci\xE9t\xE9 G\xE9n\xE9rale de Jeux");  // Windows-1252
    EXPECT_EQ(info->description, "Jeu de l'\xE9t\xE9");
}

TEST(VersionResource, ReadsPe32PlusAndPe32) {
    for (const char* arch : {"x86_64", "i686"}) {
        ExeBuilder builder(arch);
        if (!builder.available() && std::string(arch) == "i686") continue;
        SCOPED_TRACE(arch);
        expectFrenchVersion(readVersion(frenchExecutable(builder)));
    }
}

TEST(VersionResource, NoResourceOrNoTranslationGivesNone) {
    ExeBuilder builder("x86_64");
    if (!builder.available()) GTEST_SKIP() << "MinGW binutils are not installed";
    EXPECT_FALSE(readVersion(builder.build("bare", "")));
    const size_t var = kFrenchVersion.find("  BLOCK \"VarFileInfo\"");
    const std::string noTranslation = kFrenchVersion.substr(0, var) + "END\n";
    EXPECT_FALSE(readVersion(builder.build("notrans", noTranslation)));
    // Only an icon-less string resource: a resource tree without RT_VERSION.
    EXPECT_FALSE(
        readVersion(builder.build("strings", "STRINGTABLE\nBEGIN\n 1 \"Bonjour\"\nEND\n")));
}

TEST(VersionResource, ATranslationWithoutItsStringTableGivesEmptyTexts) {
    ExeBuilder builder("x86_64");
    if (!builder.available()) GTEST_SKIP() << "MinGW binutils are not installed";
    std::string english = kFrenchVersion;
    english.replace(english.find("0x40C, 1252"), 11, "0x409, 1252");
    const auto info = readVersion(builder.build("english", english));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->digits, 0x4091);
    EXPECT_EQ(info->company, "");
    EXPECT_EQ(info->description, "");
}

TEST(VersionResource, EveryPrefixOfARealExecutableIsSafe) {
    ExeBuilder builder("x86_64");
    const std::vector<uint8_t> bytes = test::readFile(frenchExecutable(builder));
    ASSERT_GT(bytes.size(), 1000u);
    size_t found = 0;
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        MemoryRandomAccessFile file({bytes.data(), cut});
        if (readVersion(file)) ++found;
    }
    // Only prefixes holding the whole resource give an answer, and there the full one.
    EXPECT_GT(found, 0u);
    MemoryRandomAccessFile whole(bytes);
    expectFrenchVersion(readVersion(whole));
}

// Offsets of the resource tree of the executable, found by walking it as the reader does.
struct PeLayout {
    size_t resourceRoot = 0;  // file offset of the resource directory
    size_t dataEntry = 0;     // file offset of the version's data entry
};

PeLayout layoutOf(const std::vector<uint8_t>& b) {
    PeLayout l;
    const size_t pe = loadLE32(&b[0x3C]);
    const size_t sections = pe + 24 + loadLE16(&b[pe + 20]);
    const size_t optional = pe + 24;
    const uint32_t rva = loadLE32(&b[optional + (loadLE16(&b[optional]) == 0x20B ? 112 : 96) + 16]);
    for (size_t s = sections; s < sections + 40 * loadLE16(&b[pe + 6]); s += 40) {
        const uint32_t va = loadLE32(&b[s + 12]);
        if (rva >= va && rva < va + loadLE32(&b[s + 16]))
            l.resourceRoot = loadLE32(&b[s + 20]) + (rva - va);
    }
    auto firstTarget = [&](size_t dir) { return loadLE32(&b[dir + 16 + 4]) & 0x7FFFFFFF; };
    const size_t names = l.resourceRoot + firstTarget(l.resourceRoot);
    const size_t languages = l.resourceRoot + firstTarget(names);
    l.dataEntry = l.resourceRoot + firstTarget(languages);
    return l;
}

TEST(VersionResource, OffsetsOutsideTheFileGiveNone) {
    ExeBuilder builder("x86_64");
    const std::vector<uint8_t> good = test::readFile(frenchExecutable(builder));
    const PeLayout l = layoutOf(good);
    ASSERT_GT(l.resourceRoot, 0u);
    struct Lie {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Lie lies[] = {
        {"e_lfanew", 0x3C, 0x7FFFFFF0},
        {"section count", loadLE32(&good[0x3C]) + 6, 0xFFFF},
        {"directory entries", l.resourceRoot + 14, 0xFFFF},
        {"subdirectory offset", l.resourceRoot + 20, 0x80000000u | 0x7FFFFFF0u},
        {"data address", l.dataEntry, 0x7FFFFFF0},
        {"data size", l.dataEntry + 4, 0x7FFFFFF0},
    };
    for (const Lie& lie : lies) {
        std::vector<uint8_t> bad = good;
        if (lie.at + 4 > bad.size()) continue;
        if (lie.value <= 0xFFFF)
            storeLE16(&bad[lie.at], static_cast<uint16_t>(lie.value));
        else
            storeLE32(&bad[lie.at], lie.value);
        MemoryRandomAccessFile file(bad);
        EXPECT_FALSE(readVersion(file)) << lie.what;
    }
}

TEST(VersionResource, AHundredMegabyteExecutableCostsAFewReads) {
    ExeBuilder builder("x86_64");
    test::TempDir dir;
    const auto big = dir.path() / "big.exe";
    std::filesystem::copy_file(frenchExecutable(builder), big);
    std::filesystem::resize_file(big, 100u << 20);  // sparse: costs no disk
    PosixRandomAccessFile file;
    ASSERT_TRUE(file.open(big));
    expectFrenchVersion(readVersion(file));
    EXPECT_LT(file.bytesRead(), 4096u);
    RecordProperty("bytesRead", std::to_string(file.bytesRead()));
}

// ---- A 16-bit NE executable, written out by hand -------------------------------------------

// One node of a 16-bit version resource: length, value length, ANSI key, value, children,
// each part aligned on 4 bytes from the start of the resource.
std::vector<uint8_t> neNode(const std::string& key, const std::vector<uint8_t>& value,
                            const std::vector<std::vector<uint8_t>>& children = {}) {
    // Byte by byte: GCC 12 at -O3 takes a range insert into the 4-byte start for an
    // overflow (-Warray-bounds, a false alarm that -Werror turns into a failed build).
    std::vector<uint8_t> n(4, 0);
    auto append = [&n](const auto& bytes) {
        for (const auto b : bytes) n.push_back(static_cast<uint8_t>(b));
    };
    append(key);
    n.push_back(0);
    while (n.size() % 4) n.push_back(0);
    append(value);
    for (const auto& c : children) {
        while (n.size() % 4) n.push_back(0);
        append(c);
    }
    storeLE16(&n[0], static_cast<uint16_t>(n.size()));
    storeLE16(&n[2], static_cast<uint16_t>(value.size()));
    return n;
}

std::vector<uint8_t> text(const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

std::vector<uint8_t> neExecutable() {
    std::vector<uint8_t> fixed(52, 0);
    storeLE32(&fixed[0], 0xFEEF04BD);                                   // signature
    storeLE32(&fixed[4], 0x00010000);                                   // structure version
    storeLE32(&fixed[16], 0x00030001);                                  // product version 3.1
    storeLE32(&fixed[20], 0x00000067);                                  // .0.103
    const std::vector<uint8_t> translation = {0x0C, 0x04, 0xE4, 0x04};  // French, 1252
    const std::vector<uint8_t> resource =
        neNode("VS_VERSION_INFO", fixed,
               {neNode("StringFileInfo", {},
                       {neNode("040C04E4", {},
                               {neNode("CompanyName", text("\xC9"
                                                           "ditions Lumi\xE8re")),
                                neNode("FileDescription", text("Encyclop\xE9"
                                                               "die"))})}),
                neNode("VarFileInfo", {}, {neNode("Translation", translation)})});

    std::vector<uint8_t> exe(0x100, 0);
    exe[0] = 'M', exe[1] = 'Z';
    storeLE32(&exe[0x3C], 0x40);  // e_lfanew: the NE header
    exe[0x40] = 'N', exe[0x41] = 'E';
    storeLE16(&exe[0x40 + 0x24], 0x40);  // resource table, from the NE header: 0x80
    storeLE16(&exe[0x40 + 0x26], 0x58);  // resident names follow its 24 bytes
    const size_t rt = 0x80;
    storeLE16(&exe[rt], 4);           // alignment shift: 16-byte units
    storeLE16(&exe[rt + 2], 0x8010);  // type: RT_VERSION
    storeLE16(&exe[rt + 4], 1);       // one resource of that type
    storeLE16(&exe[rt + 10], 0x10);   // at 0x10 << 4 = 0x100
    storeLE16(&exe[rt + 12], uint16_t((resource.size() + 15) / 16));  // length in units
    storeLE16(&exe[rt + 14], 0x0030);                                 // flags: moveable, pure
    storeLE16(&exe[rt + 16], 0x8001);                                 // id 1
    storeLE16(&exe[rt + 22], 0);                                      // end of the types
    exe.insert(exe.end(), resource.begin(), resource.end());
    return exe;
}

TEST(VersionResource, ReadsA16BitNeExecutable) {
    const std::vector<uint8_t> exe = neExecutable();
    MemoryRandomAccessFile file(exe);
    const auto info = readVersion(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->digits, 0x3109);  // 3.1.0.103
    EXPECT_EQ(info->company,
              "\xC9"
              "ditions Lumi\xE8re");
    EXPECT_EQ(info->description,
              "Encyclop\xE9"
              "die");
    for (size_t cut = 0; cut < exe.size(); ++cut) {
        MemoryRandomAccessFile prefix({exe.data(), cut});
        EXPECT_FALSE(readVersion(prefix)) << cut;
    }
}

TEST(ProgramIcon, TheImageNearestTheWantedSizeComesOutAsAnIcoFile) {
    ExeBuilder builder("x86_64");
    if (!builder.available()) GTEST_SKIP() << "MinGW binutils are not installed";
    // A red 32x32 and a blue 16x16 image in one .ico, made by ImageMagick.
    const test::ProgramRun made = test::runProgram(
        {"convert", "-size", "32x32", "xc:red", "(", "-size", "16x16", "xc:blue", ")", "icon.ico"},
        builder.folder());
    if (made.status != 0) GTEST_SKIP() << "ImageMagick is not installed";
    const auto exe = builder.build("peint", "1 ICON \"icon.ico\"\n" + kFrenchVersion);
    expectFrenchVersion(readVersion(exe));  // the icons do not hide the version

    for (const auto& [wanted, size, colour] : {std::tuple{16, "16x16", "srgba(0,0,255,1)"},
                                               std::tuple{48, "32x32", "srgba(255,0,0,1)"}}) {
        const auto ico = readFirstIcon(exe, wanted);
        ASSERT_TRUE(ico);
        const auto out = builder.folder() / ("out" + std::to_string(wanted) + ".ico");
        test::writeFile(out, *ico);
        // Read back by ImageMagick, not by us.
        const test::ProgramRun seen =
            test::runProgram({"convert", out.string(), "-format", "%wx%h %[pixel:p{4,4}]", "info:"},
                             builder.folder());
        EXPECT_EQ(seen.status, 0) << seen.err;
        EXPECT_EQ(seen.out, std::string(size) + " " + colour);
    }
    EXPECT_FALSE(readFirstIcon(builder.build("sansicone", kFrenchVersion)));
}

TEST(ProgramIcon, DamagedGroupsGiveNone) {
    // A PE header whose resource tree cannot be reached, and garbage: nothing, no crash.
    std::vector<uint8_t> bytes(512, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    storeLE32(&bytes[0x3C], 0x80);
    std::memcpy(&bytes[0x80], "PE\0\0", 4);
    MemoryRandomAccessFile file(bytes);
    EXPECT_FALSE(readFirstIcon(file));
    std::vector<uint8_t> junk(100, 0xFF);
    MemoryRandomAccessFile other(junk);
    EXPECT_FALSE(readFirstIcon(other));
}

}  // namespace
}  // namespace orvanex
