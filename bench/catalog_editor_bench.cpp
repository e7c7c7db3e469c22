// Moving a category of 1000 volume files as the catalog editor does (a folder made under
// the target, each volume moved by the catalog, the old folder removed), against mv(1)
// moving the same files into a new folder. The two alternate, each moving the tree back
// where the other took it from; the catalog is read again (untimed) before each of its
// moves, since mv changed the folders behind its back. The single rename of the whole
// folder by mv is printed too, for what it is: a move that knows nothing of the catalog.
//
//   bench_catalog_editor [CATALOG_DIR] [RUNS]     (generated when the folder is missing)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "catalog/catalog.h"
#include "catalog/volume_file.h"
#include "catalog_editor/category_edits.h"

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

constexpr int kVolumes = 1000, kRecordsPerVolume = 20;

size_t volumeFiles(const fs::path& folder) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".cat") ++n;
    return n;
}

void generate(const fs::path& root) {
    std::printf("generating %d volume files in %s ...\n", kVolumes, root.c_str());
    fs::remove_all(root);
    const fs::path source = root / "Source";
    fs::create_directories(source);
    fs::create_directories(root / "Cible");
    for (int v = 0; v < kVolumes; ++v) {
        orvanex::VolumeRecord volume;
        volume.setIdentifier(2000000 + v);
        volume.setLabel("VOLUME" + std::to_string(v));
        volume.setFileCount(kRecordsPerVolume);
        orvanex::RecordsBlockBuilder records;
        for (int r = 0; r < kRecordsPerVolume; ++r) {
            orvanex::NewItem item;
            item.name = "fichier " + std::to_string(r) + ".txt";
            item.size = uint64_t(r) * 100;
            records.append(item);
        }
        orvanex::RecordList comments;
        orvanex::writeNewVolumeFile(source, 'D', volume, records, comments);
    }
}

struct Quiet : orvanex::UserPrompt, orvanex::FileTrash {
    bool ask(std::string_view, std::string_view) override { return false; }
    void error(std::string_view, std::string_view) override {}
    bool moveToTrash(const fs::path&) override { return false; }
};

// root/Source moved into root/Cible by the catalog.
double moveByCatalog(const fs::path& root) {
    // mv changed the folders a moment ago: their times are left to age past the kernel
    // clock's ticks, as they have between a user's changes, or the move's own check would
    // take them for changes still under way and read the whole catalog again.
    ::usleep(50000);
    Quiet quiet;
    orvanex::Catalog catalog(quiet, quiet);
    catalog.load(root);
    const auto start = Clock::now();
    const orvanex::CategoryMoveResult r =
        orvanex::moveCategory(catalog, root / "Source", root / "Cible");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (r.outcome != orvanex::CategoryMove::Moved) {
        std::fprintf(stderr, "the catalog's move failed\n");
        std::exit(1);
    }
    return seconds;
}

// root/Cible/Source moved back to root/Source by mv, file by file as the catalog does.
double moveByMv(const fs::path& root) {
    const fs::path from = root / "Cible" / "Source", to = root / "Source";
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(from)) files.push_back(e.path().string());
    const std::string target = to.string();
    std::vector<const char*> args = {"mv", "-n", "-t", target.c_str()};
    for (const std::string& f : files) args.push_back(f.c_str());
    const auto start = Clock::now();
    ::mkdir(to.c_str(), 0777);
    orvanex::bench::timeProcess(args);
    ::rmdir(from.c_str());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The whole folder in one rename, there and back.
double moveFolderByMv(const fs::path& root) {
    const std::string from = (root / "Source").string(), into = (root / "Cible").string(),
                      back = (root / "Cible" / "Source").string(), home = root.string();
    const double there = orvanex::bench::timeProcess({"mv", "-n", from.c_str(), into.c_str()});
    orvanex::bench::timeProcess({"mv", "-n", back.c_str(), home.c_str()});
    return there;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root =
        argc > 1 ? fs::path(argv[1]) : orvanex::bench::dataFolder() / "category-move";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    // A run stopped half way leaves the tree elsewhere: made again.
    if (volumeFiles(root / "Source") != size_t(kVolumes) || fs::exists(root / "Cible" / "Source"))
        generate(root);
    std::vector<double> ours, theirs, folder;
    for (int i = 0; i <= runs; ++i) {
        const double a = moveByCatalog(root);
        const double b = moveByMv(root);
        const double c = moveFolderByMv(root);
        if (i == 0) continue;  // the page cache and the allocator warmed
        ours.push_back(a);
        theirs.push_back(b);
        folder.push_back(c);
    }
    const double o = orvanex::bench::median(ours), t = orvanex::bench::median(theirs);
    std::printf(
        "category move of %d volume files: orvanex %.1f ms, mv file by file %.1f ms "
        "(ratio %.2f, target <= 2), mv of the folder %.1f ms\n",
        kVolumes, o * 1000, t * 1000, o / t, orvanex::bench::median(folder) * 1000);
    return 0;
}
