// Our listing of a ZIP archive of 100 000 entries against `unzip -Z1` on the same warm
// file: both read the central directory only; unzip prints every name, we build every
// entry (name decoded, size, date) and sort them in catalog order.
//
//   bench_archive_list [ZIP] [RUNS]     (the archive is generated when the file is missing)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "scanner/archive_lister.h"

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

constexpr int kEntries = 100000;

// Python's zipfile, an independent writer: 100 folders of 1 000 tiny stored files, written
// beside the final name and renamed, so an interrupted generation is never taken.
constexpr const char* kGenerate = R"(
import os, sys, zipfile
target, count = sys.argv[1], int(sys.argv[2])
partial = target + ".partial"
with zipfile.ZipFile(partial, "w", zipfile.ZIP_STORED) as z:
    for i in range(count):
        z.writestr("dossier %d/sous-dossier_%d/fichier-%d.txt" % (i // 1000, i // 100 % 10, i),
                   b"x" * (i % 7))
os.rename(partial, target)
)";

bool generate(const fs::path& zip) {
    std::printf("generating %d entries in %s ...\n", kEntries, zip.c_str());
    const std::string target = zip.string(), count = std::to_string(kEntries);
    const char* argv[] = {"python3", "-c", kGenerate, target.c_str(), count.c_str(), nullptr};
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double listOnce(const fs::path& zip, size_t& entries) {
    const auto start = Clock::now();
    orvanex::PosixRandomAccessFile file;
    entries = file.open(zip) ? orvanex::listZipArchive(file).size() : 0;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double unzipOnce(const fs::path& zip) {
    const std::string file = zip.string();
    return orvanex::bench::timeProcess({"unzip", "-Z1", file.c_str()});
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path zip =
        argc > 1 ? fs::path(argv[1]) : orvanex::bench::dataFolder() / "archive-100k.zip";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (!fs::exists(zip) && !generate(zip)) {
        std::fprintf(stderr, "could not generate %s (python3 is needed)\n", zip.c_str());
        return 1;
    }
    size_t entries = 0;
    listOnce(zip, entries);  // warm the cache for both
    unzipOnce(zip);
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine
        ours.push_back(listOnce(zip, entries));
        theirs.push_back(unzipOnce(zip));
    }
    const double a = orvanex::bench::median(ours), b = orvanex::bench::median(theirs);
    std::printf("archive: %s (%zu entries listed)\n", zip.c_str(), entries);
    for (int i = 0; i < runs; ++i)
        std::printf("  run %d: orvanex %.3f s, unzip -Z1 %.3f s\n", i + 1, ours[size_t(i)],
                    theirs[size_t(i)]);
    std::printf("orvanex listing  median %.3f s over %d runs\n", a, runs);
    std::printf("unzip -Z1        median %.3f s over %d runs\n", b, runs);
    std::printf("ratio listing/unzip: %.2f (target: at most 2.00)\n", a / b);
    return entries == size_t(kEntries) ? 0 : 1;
}
