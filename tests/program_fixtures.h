// Windows programs made at test time by the MinGW assembler, linker and resource compiler:
// a one-instruction executable with the version resource a test asks for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "catalog/text_codec.h"
#include "test_support.h"

namespace orvanex::test {

// A version resource: product version a.b.c.d, French strings (UTF-8 here; Windows-1252
// for windres, as it expects).
inline std::string versionScript(int a, int b, int c, int d, const std::string& description,
                                 const std::string& company) {
    const std::string v = std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
                          "," + std::to_string(d);
    return "1 VERSIONINFO\nFILEVERSION " + v + "\nPRODUCTVERSION " + v +
           "\nFILEOS 0x40004L\nFILETYPE 0x1L\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n"
           "  BLOCK \"040C04E4\"\n  BEGIN\n   VALUE \"CompanyName\", \"" +
           company + "\\0\"\n   VALUE \"FileDescription\", \"" + description +
           "\\0\"\n  END\n END\n BLOCK \"VarFileInfo\"\n BEGIN\n"
           "  VALUE \"Translation\", 0x40C, 1252\n END\nEND\n";
}

class ProgramBuilder {
  public:
    static bool available() {
        TempDir d;
        return runProgram({"x86_64-w64-mingw32-windres", "--version"}, d.path()).status == 0 &&
               runProgram({"x86_64-w64-mingw32-ld", "--version"}, d.path()).status == 0 &&
               runProgram({"cpp", "--version"}, d.path()).status == 0;
    }

    // The bytes of an executable with the resource script `rc` (none when empty).
    std::vector<uint8_t> build(const std::string& rc) {
        const auto base = (dir_.path() / ("p" + std::to_string(++count_))).string();
        writeTextFile(base + ".s", "\t.text\n\t.globl _start\n_start:\n\tret\n");
        std::vector<std::string> link = {"x86_64-w64-mingw32-ld", "-e",       "_start",
                                         "--subsystem",           "windows",  "-o",
                                         base + ".exe",           base + ".o"};
        ok_ = ok_ && run({"x86_64-w64-mingw32-as", base + ".s", "-o", base + ".o"});
        if (!rc.empty()) {
            writeTextFile(base + ".rc", toStoredText(rc));
            ok_ = ok_ && run({"x86_64-w64-mingw32-windres", "--preprocessor=cpp", "-c", "1252",
                              "-l", "0x40c", base + ".rc", "-o", base + ".res.o"});
            link.push_back(base + ".res.o");
        }
        ok_ = ok_ && run(link);
        return readFile(base + ".exe");
    }
    bool ok() const { return ok_; }

  private:
    bool run(const std::vector<std::string>& args) {
        return runProgram(args, dir_.path()).status == 0;
    }
    TempDir dir_;
    int count_ = 0;
    bool ok_ = true;
};

}  // namespace orvanex::test
