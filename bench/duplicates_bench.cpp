// The duplicate search over 100 volumes of 10 000 records, one file in ten a copy of a name
// found elsewhere, beside `sort -f | uniq -Di` over the same names; and the volume search
// over 1 000 volumes beside `grep -i` over the `orvanex-cli volumes` listing. Ours is timed
// in process (the jobs the windows run) and as `orvanex-cli` started as a whole process,
// all warm.
//
// The names alone give far more than the 2 500 duplicates a search lists, so that search
// stops early; with sizes and days compared, only one copy in two hundred keeps both, and
// the search walks every pair of volumes to the end.
//
//   bench_duplicates [RUNS]     (data made once under $XDG_CACHE_HOME/orvanex-bench)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "catalog/catalog.h"
#include "catalog/volume_file.h"
#include "search/duplicate_search.h"
#include "search/volume_search.h"

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

constexpr int kVolumes = 100, kFolders = 100, kFilesPerFolder = 99;  // 10 000 records
constexpr int kCopyOneIn = 10;       // a file in ten takes the name of another file
constexpr int kSameSizeOneIn = 200;  // a copy in two hundred keeps its size and day too
constexpr int kFindVolumes = 1000;
constexpr const char* kVolumePattern = "photos";

struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
};

struct File {
    std::string name;
    uint64_t size;
    orvanex::DayNumber day;
};

// Names a user might have; the running number keeps the originals apart, so every
// duplicate is one the generator made.
std::string freshName(Random& r, int serial) {
    static const char* words[] = {"photo",  "rapport", "facture", "vacances", "musique",
                                  "projet", "copie",   "archive", "lettre",   "contrat",
                                  "image",  "notes",   "budget",  "plan",     "scan",
                                  "video",  "maison",  "jardin",  "voyage",   "sauvegarde"};
    static const char* extensions[] = {".txt", ".jpg", ".doc", ".png", ".mp3",
                                       ".pdf", ".c",   ".h",   ".odt", ".zip"};
    constexpr size_t kWords = sizeof(words) / sizeof(words[0]);
    std::string name = words[r.next() % kWords];
    name += '_';
    name += words[r.next() % kWords];
    name += '-' + std::to_string(serial);
    name += extensions[r.next() % 10];
    return name;
}

// A copy's name in another case now and then: the search and `sort -f` both fold it.
std::string recased(Random& r, std::string name) {
    if (r.next() % 2)
        for (char& c : name)
            if (c >= 'a' && c <= 'z' && r.next() % 3 == 0) c = char(c - 'a' + 'A');
    return name;
}

std::string extensionCode(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string code = dot == std::string::npos ? "DOC" : name.substr(dot + 1, 4);
    for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

std::string volumeName(const char* stem, int v) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d", stem, v);
    return name;
}

void writeVolume(const fs::path& folder, orvanex::VolumeRecord& record,
                 orvanex::RecordsBlockBuilder& records) {
    orvanex::RecordList comments;
    if (!orvanex::writeNewVolumeFile(folder, 'D', record, records, comments).ok) {
        std::fprintf(stderr, "cannot write a volume in %s\n", folder.c_str());
        std::exit(1);
    }
}

// Volume files as the scanner leaves them, and the names (then size, day and name) one a
// line for the other tools.
void generateDuplicates(const fs::path& folder) {
    std::printf("generating %d volumes of %d records in %s ...\n", kVolumes,
                kFolders * (kFilesPerFolder + 1), folder.c_str());
    const fs::path partial = folder.string() + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial / "Volumes");
    std::ofstream names(partial / "names.txt", std::ios::binary);
    std::ofstream keyed(partial / "keyed.txt", std::ios::binary);
    Random r;
    std::vector<File> made;
    made.reserve(size_t(kVolumes) * kFolders * kFilesPerFolder);
    int serial = 0;
    for (int v = 0; v < kVolumes; ++v) {
        const std::string volume = volumeName("DISQUE", v);
        orvanex::VolumeRecord record;
        record.setIdentifier(1600000000 + v);
        record.setName(volume);
        record.setLabel(volume);
        record.setFileCount(kFolders * kFilesPerFolder);
        orvanex::RecordsBlockBuilder records;
        for (int f = 0; f < kFolders; ++f) {
            orvanex::NewItem dir;
            dir.kind = orvanex::kKindFolder;
            dir.level = 1;
            dir.name = "dossier " + std::to_string(f);
            records.append(dir);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                File file;
                if (!made.empty() && r.next() % kCopyOneIn == 0) {
                    const File& original = made[r.next() % made.size()];
                    file.name = recased(r, original.name);
                    const bool same = r.next() % kSameSizeOneIn == 0;
                    file.size = same ? original.size : original.size + 1 + r.next() % 1000;
                    file.day = same ? original.day : orvanex::DayNumber(original.day + 1);
                } else {
                    file.name = freshName(r, serial++);
                    file.size = r.next() % 5000000;
                    file.day =
                        orvanex::DayNumber(orvanex::kDayNumberEpoch + 9000 + r.next() % 5000);
                    made.push_back(file);
                }
                orvanex::NewItem item;
                item.level = 2;
                item.name = file.name;
                item.size = file.size;
                item.modified = item.created = file.day;
                item.type = orvanex::TypeCode::fromText(extensionCode(file.name));
                records.append(item);
                names << file.name << '\n';
                keyed << file.size << ' ' << file.day << ' ' << file.name << '\n';
            }
        }
        writeVolume(partial / "Volumes", record, records);
    }
    fs::rename(partial, folder);
}

// 1 000 volumes of a few records each: one name in ten holds the word looked for.
void generateVolumes(const fs::path& folder) {
    std::printf("generating %d volumes in %s ...\n", kFindVolumes, folder.c_str());
    const fs::path partial = folder.string() + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial / "Volumes");
    Random r;
    for (int v = 0; v < kFindVolumes; ++v) {
        const std::string name = volumeName(v % 10 == 0 ? "Photos " : "Sauvegarde ", v);
        orvanex::VolumeRecord record;
        record.setIdentifier(1700000000 + v);
        record.setName(name);
        record.setLabel(volumeName("VOL", v));
        record.setDriveType(uint8_t(2 + v % 4));
        const uint64_t capacity = (uint64_t(1) << 20) * (1 + r.next() % 500000);
        record.setSpace(capacity, capacity / (2 + r.next() % 8));
        record.setFileCount(3);
        orvanex::RecordsBlockBuilder records;
        for (int i = 0; i < 3; ++i) {
            orvanex::NewItem item;
            item.name = "fichier-" + std::to_string(i) + ".txt";
            item.size = 100 + i;
            item.type = orvanex::TypeCode::fromText("TXT");
            records.append(item);
        }
        writeVolume(partial / "Volumes", record, records);
    }
    fs::rename(partial, folder);
}

struct Quiet : orvanex::UserPrompt, orvanex::FileTrash {
    bool ask(std::string_view, std::string_view) override { return false; }
    void error(std::string_view, std::string_view) override {}
    bool moveToTrash(const fs::path&) override { return false; }
};

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The lines the shell pipeline prints, for the count beside ours. The file name reaches the
// shell through the environment, never as part of the command.
size_t pipelineLines(const fs::path& file) {
    setenv("ORVANEX_BENCH_LINES", file.c_str(), 1);
    FILE* p = popen("sort -f -- \"$ORVANEX_BENCH_LINES\" | uniq -Di | wc -l", "r");
    if (!p) return 0;
    unsigned long n = 0;
    if (std::fscanf(p, "%lu", &n) != 1) n = 0;
    pclose(p);
    return n;
}

double timePipeline(const fs::path& file) {
    // The file name goes to the shell as an argument, never as part of the command.
    const std::string path = file.string();
    return orvanex::bench::timeProcess(
        {"sh", "-c", "sort -f -- \"$1\" | uniq -Di", "sh", path.c_str()});
}

int benchDuplicates(int runs) {
    const fs::path folder = orvanex::bench::dataFolder() / "duplicates";
    if (!fs::exists(folder)) generateDuplicates(folder);
    const std::string catalogDir = (folder / "Volumes").string();
    Quiet quiet;
    orvanex::Catalog catalog(quiet, quiet);
    catalog.load(folder / "Volumes");

    struct Case {
        const char* title;
        bool sizeAndDate;
        const char* lines;
    };
    const Case cases[] = {{"names only", false, "names.txt"},
                          {"names, sizes and days", true, "keyed.txt"}};
    for (const Case& c : cases) {
        orvanex::DuplicateSettings s;
        s.compareSize = s.compareDate = c.sizeAndDate ? 1 : 0;
        size_t found = 0;
        bool limit = false;
        const double ours = orvanex::bench::medianOf(runs, [&] {
            orvanex::ItemResultList results;
            const auto start = Clock::now();
            orvanex::DuplicateJob job(catalog, s);
            job.run(results);
            const double t = seconds(start);
            found = results.size();
            limit = job.limitReached();
            return t;
        });
        std::vector<const char*> cli = {ORVANEX_CLI, "--catalog", catalogDir.c_str(), "duplicates"};
        if (c.sizeAndDate) {
            cli.push_back("--size");
            cli.push_back("--date");
        }
        const double process =
            orvanex::bench::medianOf(runs, [&] { return orvanex::bench::timeProcess(cli, true); });
        const fs::path lines = folder / c.lines;
        const double pipeline = orvanex::bench::medianOf(runs, [&] { return timePipeline(lines); });
        std::printf("duplicates, %s: %d volumes, %zu listed%s; sort -f | uniq -Di: %zu lines\n",
                    c.title, catalog.volumeCount(), found, limit ? " (2500 limit reached)" : "",
                    pipelineLines(lines));
        std::printf("  DuplicateJob (in process)        median %8.1f ms\n", ours * 1e3);
        std::printf("  orvanex-cli duplicates           median %8.1f ms\n", process * 1e3);
        std::printf("  sort -f | uniq -Di %-13s median %8.1f ms\n", c.lines, pipeline * 1e3);
        std::printf("  ratio pipeline/ours: %.2f   pipeline/cli: %.2f   (aim: 5)\n",
                    pipeline / ours, pipeline / process);
    }
    return 0;
}

int benchFindVolumes(int runs) {
    const fs::path folder = orvanex::bench::dataFolder() / "find-volumes";
    if (!fs::exists(folder)) generateVolumes(folder);
    const std::string catalogDir = (folder / "Volumes").string();
    const fs::path listing = folder / "volumes.txt";
    if (!fs::exists(listing)) {
        // The listing the user would grep, made by our own command once.
        const std::string command = "\"$1\" --catalog \"$2\" volumes > \"$3\"";
        const std::string l = listing.string();
        orvanex::bench::timeProcess(
            {"sh", "-c", command.c_str(), "sh", ORVANEX_CLI, catalogDir.c_str(), l.c_str()});
    }
    Quiet quiet;
    orvanex::Catalog catalog(quiet, quiet);
    catalog.load(folder / "Volumes");

    orvanex::VolumeSearchCriteria criteria;
    criteria.namePattern = orvanex::PString(kVolumePattern);
    criteria.ignoreCase = 1;
    size_t found = 0;
    const double ours = orvanex::bench::medianOf(runs, [&] {
        orvanex::VolumeResultList results;
        const auto start = Clock::now();
        orvanex::VolumeSearchJob job(catalog, nullptr, criteria);
        job.run(results);
        const double t = seconds(start);
        found = results.size();
        return t;
    });
    const double process = orvanex::bench::medianOf(runs, [&] {
        return orvanex::bench::timeProcess({ORVANEX_CLI, "--catalog", catalogDir.c_str(),
                                            "find-volumes", "--name", kVolumePattern,
                                            "--ignore-case"});
    });
    const double listingProcess = orvanex::bench::medianOf(runs, [&] {
        return orvanex::bench::timeProcess(
            {ORVANEX_CLI, "--catalog", catalogDir.c_str(), "volumes"});
    });
    const std::string l = listing.string();
    const double grep = orvanex::bench::medianOf(runs, [&] {
        return orvanex::bench::timeProcess({"grep", "-i", kVolumePattern, l.c_str()});
    });
    std::printf("find-volumes \"%s\" (contient, casse ignorée): %d volumes, %zu found\n",
                kVolumePattern, catalog.volumeCount(), found);
    std::printf("  VolumeSearchJob (in process)     median %8.2f ms\n", ours * 1e3);
    std::printf("  orvanex-cli find-volumes         median %8.2f ms   (aim: under 50 ms)\n",
                process * 1e3);
    std::printf("  orvanex-cli volumes              median %8.2f ms\n", listingProcess * 1e3);
    std::printf("  grep -i volumes.txt              median %8.2f ms\n", grep * 1e3);
    std::printf("  ratio cli/grep: %.2f   cli/(volumes + grep): %.2f\n", process / grep,
                process / (listingProcess + grep));
    return process < 0.050 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as soon as it is known
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int a = benchDuplicates(runs);
    const int b = benchFindVolumes(runs);
    return a || b;
}
