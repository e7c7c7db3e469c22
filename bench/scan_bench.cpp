// Our directory walk against find(1) on the same warm tree of 200 000 files in 20 000
// folders: the walk builds every record (kinds, type codes, names) but writes nothing,
// find prints name, size and time of every entry, as a user would ask it to. Then the
// whole `orvanex-cli scan` process, as a user starts it, against the same find.
//
//   bench_scan [TREE_DIR] [RUNS]     (the tree is generated when the folder is missing)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "bench_util.h"
#include "quiet_scan.h"

#include <stdlib.h>
#include <sys/resource.h>

#include "catalog/catalog.h"
#include "platform/linux_drives.h"
#include "scanner/directory_walk.h"
#include "scanner/scan_driver.h"

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

double walkOnce(const fs::path& root, size_t& records) {
    const auto start = Clock::now();
    orvanex::WalkProgress progress;
    orvanex::DirectoryWalk walk({.scanArchives = true, .scanVersions = true}, progress);
    if (walk.walk(root) != orvanex::kWalkDone) std::fprintf(stderr, "walk failed\n");
    records = size_t(walk.records().records().size());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double findOnce(const fs::path& root) {
    const std::string dir = root.string();
    return orvanex::bench::timeProcess({"find", dir.c_str(), "-printf", "%P\\t%s\\t%T@\\n"});
}

// The whole scan as the program does it: walk, totals, volume file written, catalog
// updated. Run in a child process, so its peak memory is its own.

struct Run {
    double seconds = 0;
    long peakKb = 0;
};

// `orvanex-cli scan TREE` into an empty catalog of its own, settings in a private folder
// (the environment of the bench), run as a script runs it: without a terminal.
double cliScanOnce(const fs::path& tree, const fs::path& catalogRoot) {
    fs::remove_all(catalogRoot);
    fs::create_directories(catalogRoot);
    const std::string catalog = catalogRoot.string(), dir = tree.string();
    return orvanex::bench::timeProcess({ORVANEX_CLI, "--catalog", catalog.c_str(), "scan",
                                        dir.c_str(), "--archives", "--versions"},
                                       true);
}

Run fullScanOnce(const fs::path& tree, const fs::path& catalogRoot) {
    fs::remove_all(catalogRoot);
    fs::create_directories(catalogRoot);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        orvanex::bench::QuietScan quiet;
        orvanex::Catalog catalog(quiet, quiet);
        orvanex::CatalogStores stores;
        catalog.load(catalogRoot);
        orvanex::LinuxDriveSystem system;
        orvanex::DriveLetterMap letters;
        orvanex::Drives drives(system, letters);
        orvanex::Settings settings;
        settings.scanArchives = settings.scanVersions = 1;
        orvanex::ScanDriver driver({catalog, stores, drives, settings, quiet, nullptr, nullptr,
                                    nullptr, std::chrono::milliseconds(0)});
        const auto out = driver.scanFolder(tree, catalogRoot);
        _exit(out.status == orvanex::ScanOutcome::kAdded ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "full scan failed\n");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : orvanex::bench::dataFolder() / "tree";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (!fs::exists(root)) orvanex::bench::generateTree(root);
    size_t bytes = 0;
    walkOnce(root, bytes);  // warm the cache for both
    findOnce(root);
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine
        ours.push_back(walkOnce(root, bytes));
        theirs.push_back(findOnce(root));
    }
    const double a = orvanex::bench::median(ours), b = orvanex::bench::median(theirs);
    std::printf("tree: %s (%zu bytes of records)\n", root.c_str(), bytes);
    std::printf("orvanex walk   median %.3f s over %d runs\n", a, runs);
    std::printf("find -printf   median %.3f s over %d runs\n", b, runs);
    std::printf("ratio walk/find: %.2f (target: at most 1.30)\n", a / b);

    const fs::path catalogRoot = root.string() + "-catalog";
    std::vector<double> full, found;
    long peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        const Run r = fullScanOnce(root, catalogRoot);
        full.push_back(r.seconds);
        peakKb = std::max(peakKb, r.peakKb);
        found.push_back(findOnce(root));
    }
    fs::remove_all(catalogRoot);
    const double f = orvanex::bench::median(full), g = orvanex::bench::median(found);
    std::printf("orvanex scan (walk, totals, file written, catalog updated) median %.3f s\n", f);
    std::printf("find -printf   median %.3f s\n", g);
    std::printf("ratio scan/find: %.2f (target: at most 1.50)\n", f / g);
    std::printf("scan peak memory: %.1f MB (target: under 64 MB)\n", double(peakKb) / 1024);

    // The command line's own figure: its start, settings, catalog load, walk, volume file
    // and exit, everything a user waits for.
    std::string home = (fs::temp_directory_path() / "orvanex-bench-home.XXXXXX").string();
    if (!::mkdtemp(home.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("ORVANEX_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (fs::path(home) / "config").c_str(), 1);
    const fs::path cliCatalog = fs::path(home) / "Volumes";
    cliScanOnce(root, cliCatalog);  // its first settings file is written outside the runs
    std::vector<double> cli, find;
    for (int i = 0; i < runs; ++i) {
        cli.push_back(cliScanOnce(root, cliCatalog));
        find.push_back(findOnce(root));
    }
    fs::remove_all(home);
    const double c = orvanex::bench::median(cli), d = orvanex::bench::median(find);
    std::printf("orvanex-cli scan (whole process)   median %.3f s over %d runs\n", c, runs);
    std::printf("find -printf (whole process)       median %.3f s\n", d);
    std::printf("ratio orvanex-cli scan/find: %.2f (target: at most 1.00)\n", c / d);
    return 0;
}
