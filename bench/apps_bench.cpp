// The update of the applications list over the 200 000-file tree with 2 000 programs in
// it (each a copy of a real executable with a version resource), versions read on the
// tree itself, against `find -iname '*.exe'` on the same warm tree: what a user would run
// to list the programs of a disk.
//
//   bench_apps [TREE_DIR] [RUNS]     (the tree is generated when the folder is missing)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "organisation/application_update.h"
#include "platform/linux_drives.h"
#include "quiet_scan.h"
#include "scanner/program_versions.h"
#include "scanner/scan_driver.h"

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

constexpr int kPrograms = 2000;

// The scan bench's tree, with one program in every tenth folder.
void generateProgramTree(const fs::path& root) {
    const fs::path partial = root.string() + ".programs";
    fs::remove_all(partial);
    orvanex::bench::generateTree(partial);
    const fs::path exe = fs::path(ORVANEX_SOURCE_DIR) / "tests/data/version-fr-x86_64.exe";
    for (int i = 0; i < kPrograms; ++i) {
        const fs::path folder = partial / ("dossier " + std::to_string(i / 10)) /
                                ("sous-dossier_" + std::to_string((i % 10) * 9));
        fs::copy_file(exe, folder / ("programme-" + std::to_string(i) + ".exe"));
    }
    fs::rename(partial, root);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root =
        argc > 1 && *argv[1] ? fs::path(argv[1]) : orvanex::bench::dataFolder() / "tree-programs";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (!fs::exists(root)) generateProgramTree(root);

    // The tree catalogued once, as a folder volume of its drive.
    const fs::path catalogRoot = root.string() + "-catalog";
    fs::remove_all(catalogRoot);
    fs::create_directories(catalogRoot);
    orvanex::bench::QuietScan quiet;
    orvanex::Catalog catalog(quiet, quiet);
    orvanex::CatalogStores stores;
    catalog.load(catalogRoot);
    orvanex::LinuxDriveSystem system;
    orvanex::DriveLetterMap letters;
    orvanex::Drives drives(system, letters);
    orvanex::Settings settings;
    orvanex::ScanDriver driver({catalog, stores, drives, settings, quiet, nullptr, nullptr, nullptr,
                                std::chrono::milliseconds(0)});
    if (driver.scanFolder(root, catalogRoot).status != orvanex::ScanOutcome::kAdded) {
        std::fprintf(stderr, "the tree could not be catalogued\n");
        return 1;
    }
    const std::vector<orvanex::VolumeDescriptor> volumes = orvanex::catalogVolumes(catalog);

    orvanex::ApplicationUpdateResult last;
    auto updateOnce = [&] {
        const auto start = Clock::now();
        orvanex::ApplicationList list;
        orvanex::MountedProgramVersions versions(drives);
        orvanex::ApplicationUpdateOptions options;
        options.versions = &versions;
        last = orvanex::updateApplications(list, volumes, options);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const std::string dir = root.string();
    auto findOnce = [&] {
        return orvanex::bench::timeProcess({"find", dir.c_str(), "-iname", "*.exe"});
    };
    updateOnce();  // warm the cache for both
    findOnce();
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine
        ours.push_back(updateOnce());
        theirs.push_back(findOnce());
    }
    fs::remove_all(catalogRoot);
    const double a = orvanex::bench::median(ours), b = orvanex::bench::median(theirs);
    // Every program carries the same description and company: one record when their
    // versions were read, one per file name when they were not.
    std::printf("tree: %s (%d programs; the update gave %d record(s): versions %s)\n", root.c_str(),
                kPrograms, last.added, last.added == 1 ? "read" : "NOT read");
    std::printf("orvanex applications update  median %.3f s over %d runs\n", a, runs);
    std::printf("find -iname '*.exe'          median %.3f s over %d runs\n", b, runs);
    std::printf("ratio update/find: %.2f (target: at most 0.25)\n", a / b);
    return 0;
}
