// Loading a catalog of 1000 volume files in 50 categories, as every start of the program
// does: the time per volume, against reading the same headers with head(1) through find(1).
//
//   bench_catalog_load [CATALOG_DIR] [RUNS]     (generated when the folder is missing)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "bench_util.h"

#include "catalog/catalog.h"
#include "catalog/volume_file.h"

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

// The 1000 volumes are spread by v % 50 for the category and v % 7 for the subfolder, so volume 57
// lands in "Categorie 7/Sous 1", and each category ends up holding several subfolders.
constexpr int kVolumes = 1000, kCategories = 50, kRecordsPerVolume = 500;

void generate(const fs::path& root) {
    std::printf("generating %d volume files in %s ...\n", kVolumes, root.c_str());
    // Everything is written under a sibling ".partial" folder and renamed onto root in one step at
    // the end. An interrupted run therefore leaves no root, and main's fs::exists check makes it
    // again; remove_all first clears what such a run left.
    const fs::path partial = root.string() + ".partial";
    fs::remove_all(partial);
    for (int v = 0; v < kVolumes; ++v) {
        const fs::path category = partial / ("Categorie " + std::to_string(v % kCategories)) /
                                  ("Sous " + std::to_string(v % 7));
        // create_directories does nothing when the folder already exists, which is the case for
        // most volumes after the first of each pair of folders.
        fs::create_directories(category);
        orvanex::VolumeRecord volume;
        volume.setIdentifier(1000000 + v);
        volume.setLabel("VOL" + std::to_string(v));
        volume.setFileCount(kRecordsPerVolume);
        orvanex::RecordsBlockBuilder records;
        for (int r = 0; r < kRecordsPerVolume; ++r) {
            orvanex::NewItem item;
            item.name = "fichier numero " + std::to_string(r) + ".jpg";
            item.size = uint64_t(r) * 1000;
            records.append(item);
        }
        orvanex::RecordList comments;
        orvanex::writeNewVolumeFile(category, 'D', volume, records, comments);
    }
    fs::rename(partial, root);
}

// Quiet says no to every question, drops every error and refuses the trash, so the load never
// waits on a user.
struct Quiet : orvanex::UserPrompt, orvanex::FileTrash {
    bool ask(std::string_view, std::string_view) override { return false; }
    void error(std::string_view, std::string_view) override {}
    bool moveToTrash(const fs::path&) override { return false; }
};

// Only the load and the volume count are timed. The catalog's construction and destruction fall
// outside the measure, and count is handed back for the per-volume figure.
double loadOnce(const fs::path& root, int& count) {
    Quiet quiet;
    orvanex::Catalog catalog(quiet, quiet);
    const auto start = Clock::now();
    catalog.load(root);
    count = catalog.volumeCount();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double findHeadOnce(const fs::path& root) {
    const std::string dir = root.string();
    // The "+" form hands many files to each head call rather than starting one head per file; head
    // prints the first 676 bytes of each file.
    return orvanex::bench::timeProcess(
        {"find", dir.c_str(), "-name", "*.cat", "-exec", "head", "-c", "676", "{}", "+"});
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : orvanex::bench::dataFolder() / "catalog";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    // Only the folder's existence is checked, so a folder holding a different number of volumes is
    // used as it stands, and the printed count reports what was actually loaded.
    if (!fs::exists(root)) generate(root);
    int count = 0;
    // One untimed pass of each warms the page cache, so the timed runs compare warm reads.
    loadOnce(root, count);
    findHeadOnce(root);
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(loadOnce(root, count));
        theirs.push_back(findHeadOnce(root));
    }
    const double a = orvanex::bench::median(ours), b = orvanex::bench::median(theirs);
    std::printf("catalog: %s, %d volumes\n", root.c_str(), count);
    std::printf("orvanex load          median %.1f ms, %.1f us per volume\n", a * 1e3,
                a * 1e6 / count);
    std::printf("find -exec head -c676 median %.1f ms\n", b * 1e3);
    std::printf("ratio load/find: %.2f\n", a / b);
    return 0;
}
