// bench_annotate: marking and masking 10 000 of the 200 000 files of the bench tree as one
// selection (each operation one save of the volume file and, for the marks, of the marks
// file), beside tagging the same files with extended attributes as a user would:
// `setfattr -n user.xdg.tags` once per file, and once for all of them through xargs.
// Then the volume information dialog's counts of that volume beside `find -printf '%y'`
// counting the tree. Targets: at most 1x and at most 0.2x.
//
// bench_annotate [TREE] [RUNS]
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "bench_util.h"
#include "browser/volume_information.h"
#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "organisation/annotations.h"
#include "platform/linux_drives.h"
#include "quiet_scan.h"
#include "scanner/scan_driver.h"

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

constexpr int kSelected = 10000;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every 20th file of the volume: its key and its path on disk (a folder's volume holds the
// folder's own path as its first levels).
void chooseFiles(orvanex::VolumeReader& reader, std::vector<int32_t>& keys,
                 std::vector<std::string>& paths) {
    std::array<std::string, 64> names;
    int files = 0;
    orvanex::forEachItem(reader, [&](orvanex::VolumeReader& r) {
        orvanex::ItemInfo info;
        if (!orvanex::decodeItemInfo(r, info)) return true;
        const int level = r.level();
        names[size_t(level)] = orvanex::fromStoredText(info.name.view());
        if (info.kind() == orvanex::kKindFolder || files++ % 20 != 0) return true;
        std::string path;
        for (int l = 1; l <= level; ++l) path += "/" + names[size_t(l)];
        keys.push_back(r.cursor());
        paths.push_back(path);
        return int(keys.size()) < kSelected;
    });
}

double setfattrEach(const std::vector<std::string>& paths, size_t count) {
    const auto start = Clock::now();
    for (size_t i = 0; i < count && i < paths.size(); ++i)
        orvanex::bench::timeProcess(
            {"setfattr", "-n", "user.xdg.tags", "-v", "orvanex-bench", paths[i].c_str()});
    return seconds(start);
}

double setfattrXargs(const fs::path& list, bool remove) {
    const std::string file = list.string();
    if (remove)
        return orvanex::bench::timeProcess(
            {"xargs", "-0", "-a", file.c_str(), "setfattr", "-x", "user.xdg.tags"}, true);
    return orvanex::bench::timeProcess({"xargs", "-0", "-a", file.c_str(), "setfattr", "-n",
                                        "user.xdg.tags", "-v", "orvanex-bench"});
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path data = orvanex::bench::dataFolder();
    const fs::path tree = argc > 1 ? fs::path(argv[1]) : data / "tree";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!fs::exists(tree)) orvanex::bench::generateTree(tree);

    // The tree catalogued once into a catalog of its own, kept for the next run.
    const fs::path root = data / "annotate-catalog";
    orvanex::bench::QuietScan quiet;
    orvanex::Catalog catalog(quiet, quiet);
    orvanex::CatalogStores stores;
    stores.follow(catalog);
    fs::create_directories(root);
    catalog.load(root);
    if (catalog.volumeCount() == 0) {
        std::printf("cataloguing %s ...\n", tree.c_str());
        orvanex::LinuxDriveSystem system;
        orvanex::DriveLetterMap letters;
        orvanex::Drives drives(system, letters);
        orvanex::Settings settings;
        orvanex::ScanDriver driver({catalog, stores, drives, settings, quiet, nullptr, nullptr,
                                    nullptr, std::chrono::milliseconds(0)});
        if (driver.scanFolder(tree, root).status != orvanex::ScanOutcome::kAdded) {
            std::fprintf(stderr, "the scan failed\n");
            return 1;
        }
    }
    const orvanex::VolumeDescriptor volume = catalog.descriptor(1);
    const int32_t id = volume.id();
    std::vector<int32_t> keys;
    std::vector<std::string> paths;
    {
        auto reader = catalog.openVolume(id);
        if (!reader) return 1;
        chooseFiles(*reader, keys, paths);
    }
    orvanex::Selection selection;
    for (const int32_t k : keys) selection.push_back({id, k});
    const fs::path list = data / "annotate-files.list";
    {
        std::ofstream out(list, std::ios::binary);
        for (const std::string& p : paths) out << p << '\0';
    }
    int32_t mark = stores.marks().idOfName("bench");
    if (mark == 0) mark = stores.marks().create("bench", 0).id;

    // ---- Marking and masking ----
    orvanex::Annotator annotator(catalog, stores);
    std::vector<double> ours, marking, masking, xargsRuns;
    for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine
        auto start = Clock::now();
        const bool marked = annotator.setMark(selection, mark, true).ok();
        marking.push_back(seconds(start));
        start = Clock::now();
        const bool masked = annotator.setMasked(selection, true).ok();
        masking.push_back(seconds(start));
        ours.push_back(marking.back() + masking.back());
        if (!marked || !masked) {
            std::fprintf(stderr, "marking or masking failed\n");
            return 1;
        }
        annotator.setMark(selection, mark, false);
        annotator.setMasked(selection, false);
        xargsRuns.push_back(setfattrXargs(list, false));
        setfattrXargs(list, true);
    }
    // One process per file, as a user would type it: timed on 1 000 files and scaled.
    const size_t sample = 1000;
    const double each = setfattrEach(paths, sample) * double(paths.size()) / double(sample);
    setfattrXargs(list, true);
    const double a = orvanex::bench::median(ours), x = orvanex::bench::median(xargsRuns);
    std::printf("%zu files of %u marked (median %.3f s) and masked (median %.3f s): %.3f s\n",
                keys.size(), volume.record.fileCount(), orvanex::bench::median(marking),
                orvanex::bench::median(masking), a);
    std::printf(
        "setfattr -n user.xdg.tags, one process per file (1 000 timed, scaled): %.3f s, "
        "ratio %.3fx\n",
        each, a / each);
    std::printf(
        "xargs setfattr -n user.xdg.tags, one process for all: %.3f s, ratio %.2fx "
        "(target at most 1x)\n",
        x, a / x);

    // ---- Volume information ----
    std::vector<double> counts, finds;
    orvanex::VolumeInformation info;
    const std::string dir = tree.string();
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        auto reader = catalog.openVolume(id);
        info = orvanex::volumeInformation(volume, root, reader.get());
        counts.push_back(seconds(start));
        finds.push_back(orvanex::bench::timeProcess({"find", dir.c_str(), "-printf", "%y\\n"}));
    }
    const double c = orvanex::bench::median(counts), f = orvanex::bench::median(finds);
    std::printf(
        "volume information (%u files, %u folders, %u levels): %.3f s; find -printf "
        "'%%y': %.3f s; ratio %.3fx (target at most 0.2x)\n",
        info.total, info.folders, info.levels, c, f, c / f);
    std::printf("targets: marking %s, volume information %s\n", a <= x ? "met" : "MISSED",
                c <= 0.2 * f ? "met" : "MISSED");
    return 0;
}
