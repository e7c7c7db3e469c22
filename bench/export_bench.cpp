// Exporting a volume of a million items as text, beside `find -printf` listing the same
// tree: the export in process and the whole `orvanex-cli export` process, each writing a
// file of about the same lines (name, size, date, type, path).
//
//   bench_export [WORK_DIR] [RUNS]     (the tree of 1 000 000 items and its catalog are
//                                       made once and kept)
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench_util.h"
#include "catalog/catalog.h"
#include "organisation/catalog_stores.h"
#include "output/export_catalog.h"
#include "platform/linux_drives.h"
#include "quiet_scan.h"
#include "scanner/drives.h"
#include "scanner/scan_driver.h"

namespace fs = std::filesystem;
using namespace orvanex;

namespace {

// 1000 folders plus 1000 × 999 files make 1 000 000 items, the figure the check after the export
// requires.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 999;  // with the folders, 1 000 000 items

void makeTree(const fs::path& tree) {
    // The ".complete" marker is written only after the last file, so a tree cut short is removed
    // and made again.
    if (fs::exists(tree / ".complete")) return;
    std::printf("making %d folders of %d empty files in %s (once)\n", kFolders, kFilesPerFolder,
                tree.c_str());
    fs::remove_all(tree);
    static const char* kinds[] = {"jpg", "txt", "pdf", "mp3", "doc", "png", "c", "h", "zip", "exe"};
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = tree / ("dossier " + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const fs::path file =
                folder / ("fichier " + std::to_string(i) + "." + kinds[(i + f) % 10]);
            std::ofstream(file) << std::string(size_t(i % 7), 'x');
        }
    }
    std::ofstream(tree / ".complete");
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : bench::dataFolder() / "export";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path tree = work / "tree";
    const fs::path root = work / "catalog";
    makeTree(tree);

    bench::QuietScan quiet;
    Catalog catalog(quiet, quiet);
    CatalogStores stores;
    stores.follow(catalog);
    // The folder is created so that the load also works on a first run; the empty catalog it
    // yields then triggers the scan.
    fs::create_directories(root);
    catalog.load(root);
    // The scan runs only when no volume was loaded, so later runs reuse the stored catalog.
    if (catalog.volumeCount() == 0) {
        std::printf("scanning the tree into %s (once)\n", root.c_str());
        LinuxDriveSystem system;
        DriveLetterMap letters;
        Drives drives(system, letters);
        Settings settings;
        ScanDriver driver({catalog, stores, drives, settings, quiet, nullptr, nullptr, nullptr,
                           std::chrono::milliseconds(0)});
        // Any outcome other than kAdded ends the benchmark with status 1.
        if (driver.scanFolder(tree, root).status != ScanOutcome::kAdded) {
            std::fprintf(stderr, "the scan failed\n");
            return 1;
        }
    }
    const int32_t id = catalog.descriptor(1).id();

    ExportSettings s;
    s.mode = ExportSettings::kVolume;
    s.volumeId = id;
    // All item kinds and the fields size, modified, type and path are selected, matching the
    // --fields list given to the command and the columns find prints.
    s.withFolders = s.withArchives = s.withApplications = s.withDocuments = 1;
    s.fieldSize = s.fieldModified = s.fieldType = s.fieldPath = 1;
    const fs::path ours = work / "export.txt";
    const fs::path theirs = work / "find.txt";

    ExportReport report;
    // report keeps the last run's result, and it is checked below before any figure is printed.
    const double inProcess = bench::medianOf(runs, [&] {
        const auto start = bench::Clock::now();
        report = exportCatalogToFile(catalog, s, ours);
        return std::chrono::duration<double>(bench::Clock::now() - start).count();
    });
    // The check fails the benchmark when the file was not written or held fewer than a million
    // items, so a short export cannot pass as fast.
    if (!report.written || report.items < 1'000'000) {
        std::fprintf(stderr, "the export wrote %llu items: %s\n", (unsigned long long)report.items,
                     report.error.c_str());
        return 1;
    }
    const std::string idText = std::to_string(id);
    const double cli = bench::medianOf(runs, [&] {
        return bench::timeProcess({ORVANEX_CLI, "--catalog", root.c_str(), "export", ours.c_str(),
                                   "--volume", idText.c_str(), "--fields",
                                   "size,modified,type,path"});
    });
    const double find = bench::medianOf(runs, [&] {
        // The paths reach the shell as $1 and $2, never inside the command text. The -printf
        // columns are the file's name, size in bytes, modification date, type letter and parent
        // folder.
        return bench::timeProcess({"sh", "-c",
                                   "find \"$1\" -printf '%f\\t%s\\t%TD\\t%y\\t%h\\n' > \"$2\"",
                                   "sh", tree.c_str(), theirs.c_str()});
    });
    std::printf("items exported            %llu (%llu bytes)\n", (unsigned long long)report.items,
                (unsigned long long)report.bytes);
    std::printf("export in process         %.3f s\n", inProcess);
    std::printf("orvanex-cli export        %.3f s\n", cli);
    std::printf("find -printf > file       %.3f s\n", find);
    // A ratio below 1.0 means the export in process took less time than find.
    std::printf("ratio in process / find   %.2fx (aim: below 1.0x)\n", inProcess / find);
    std::printf("ratio orvanex-cli / find  %.2fx\n", cli / find);
    return 0;
}
