// `orvanex-cli inspect --json` of a volume of 300 000 files, as a user starts it, its
// output thrown away: its peak memory (the child's ru_maxrss from wait4) must stay under
// 64 MB whatever the size of the volume, since the output is written record by record.
// Beside it, cat(1) of the same file: the least a user's own tool costs.
//
// The kernel counts into a child's ru_maxrss the memory of the process it was forked from
// up to its exec. So each program is started by a fresh copy of this benchmark (`--measure
// PROGRAM ARGS...`), which holds a few megabytes only and reports the peak and the
// time of its child; cat's figure shows that floor.
//
//   bench_dump [VOLUME_FILE] [RUNS]     (generated when the file is missing; by default
//                                           in $XDG_CACHE_HOME/orvanex-bench, per user)
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "catalog/volume_file.h"

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

using orvanex::bench::measure;
using orvanex::bench::measureMode;
using orvanex::bench::Summary;

constexpr int kFolders = 3000, kFilesPerFolder = 100;  // 300 000 files
constexpr long kLimitKb = 64 * 1024;

fs::path defaultVolume() {
    return orvanex::bench::dataFolder() / "dump" / "BENCH300K.cat";
}

// Written by our own writer, as a scan of 3000 folders of 100 files would write it.
void generate(const fs::path& file) {
    std::printf("generating a volume of %d files in %d folders: %s ...\n",
                kFolders * kFilesPerFolder, kFolders, file.c_str());
    const fs::path partial = file.parent_path() / "partial";
    fs::remove_all(partial);
    fs::create_directories(partial);
    orvanex::RecordsBlockBuilder records;
    for (int f = 0; f < kFolders; ++f) {
        orvanex::NewItem folder;
        folder.kind = orvanex::kKindFolder;
        folder.name = "dossier " + std::to_string(f);
        records.append(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            orvanex::NewItem item;
            item.level = 2;
            item.name = "fichier numero " + std::to_string(i) + ".jpg";
            item.type = orvanex::TypeCode::fromName(item.name);
            item.size = uint64_t(i) * 1000;
            item.modified = 24106 + 19783;
            records.append(item);
        }
    }
    orvanex::VolumeRecord volume;
    volume.setIdentifier(1700000300);
    volume.setLabel("BENCH300K");
    volume.setFileCount(kFolders * kFilesPerFolder);
    const orvanex::WrittenVolume written =
        orvanex::writeNewVolumeFile(partial, 'D', volume, records, orvanex::RecordList());
    if (!written.ok) {
        std::fprintf(stderr, "cannot write the volume: %s\n", written.error.c_str());
        std::exit(1);
    }
    fs::rename(written.path, file);
    fs::remove_all(partial);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--measure") return measureMode(argc, argv);
    const fs::path volume = argc > 1 ? fs::path(argv[1]) : defaultVolume();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!fs::exists(volume)) {
        fs::create_directories(volume.parent_path());
        generate(volume);
    }
    const Summary ours = measure({ORVANEX_CLI, "inspect", "--json", volume.string()}, runs);
    const Summary cat = measure({"cat", volume.string()}, runs);
    std::printf("volume: %s, %.1f MB, %d files\n", volume.c_str(),
                double(fs::file_size(volume)) / (1 << 20), kFolders * kFilesPerFolder);
    std::printf("inspect --json  peak %6.1f MB  median %.2f s\n", double(ours.maxRssKb) / 1024,
                ours.medianSeconds);
    std::printf("cat             peak %6.1f MB  median %.2f s\n", double(cat.maxRssKb) / 1024,
                cat.medianSeconds);
    std::printf("inspect --json peak under 64 MB: %s\n", ours.maxRssKb < kLimitKb ? "yes" : "NO");
    return ours.maxRssKb < kLimitKb ? 0 : 1;
}
