// A name search over 100 volumes of 10 000 records each, warm, beside plocate over the
// same paths and grep -F over a text file of them. Our search is timed in process (the
// job the search window runs) and as `orvanex-cli search --name` started as a whole
// process.
//
//   bench_search [PATTERN] [RUNS]     (data made once under $XDG_CACHE_HOME/orvanex-bench)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "catalog/catalog.h"
#include "catalog/volume_file.h"
#include "search/file_search_job.h"

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

// 100 folders × (1 folder record + 99 files) make 10 000 records per volume, of which 9 900 are
// files.
constexpr int kVolumes = 100, kFolders = 100, kFilesPerFolder = 99;  // 10 000 records
constexpr const char* kDefaultPattern = "orchid";

// Names a user might have: a few common words, a number and an extension. One name in a
// thousand or so holds the rare word the search looks for, so the list stays far below
// the 2500 limit and every record of every volume is tested.
struct NameMaker {
    // The fixed starting state makes every generation produce the same names, sizes and dates.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        // This is a 64-bit linear congruential step. The value returned is bits 33 to 63 of the
        // state, 31 bits in all.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    std::string file() {
        static const char* words[] = {
            "photo",   "rapport", "facture", "vacances", "musique", "projet", "brouillon",
            "copie",   "archive", "lettre",  "contrat",  "image",   "notes",  "budget",
            "plan",    "liste",   "scan",    "video",    "maison",  "jardin", "voiture",
            "travail", "ecole",   "famille", "recette",  "voyage",  "export", "sauvegarde"};
        static const char* extensions[] = {".txt", ".jpg", ".doc", ".png", ".mp3",
                                           ".pdf", ".c",   ".h",   ".odt", ".tar.gz"};
        constexpr size_t kWords = sizeof(words) / sizeof(words[0]);
        std::string name = words[next() % kWords];
        // A draw of 0 out of 1000 puts the rare word between the two words, as in
        // photo_orchidee_plan-4211.pdf, which the default pattern "orchid" matches.
        name += next() % 1000 == 0 ? "_orchidee_" : "_";
        name += words[next() % kWords];
        name += "-" + std::to_string(next() % 100000);
        // The % 10 matches the ten extensions.
        name += extensions[next() % 10];
        return name;
    }
};

// For example, 7 gives DISQUE007. Three digits are enough for the 100 volumes.
std::string volumeName(int v) {
    char name[16];
    std::snprintf(name, sizeof name, "DISQUE%03d", v);
    return name;
}

// Volume files as the scanner leaves them (folders with their files below), and the same
// paths, one a line, for the other tools.
void generate(const fs::path& folder) {
    std::printf("generating %d volumes of %d records in %s ...\n", kVolumes,
                kFolders * (kFilesPerFolder + 1), folder.c_str());
    // Everything is written under .partial and renamed only at the end. main only checks that the
    // folder exists, so an interrupted generation is not taken for finished data.
    const fs::path partial = folder.string() + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial / "Volumes");
    std::ofstream paths(partial / "paths.txt", std::ios::binary);
    NameMaker names;
    for (int v = 0; v < kVolumes; ++v) {
        const std::string volume = volumeName(v);
        orvanex::VolumeRecord record;
        // Each volume gets its own identifier, 1500000000 to 1500000099.
        record.setIdentifier(1500000000 + v);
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
            paths << '/' << volume << '/' << dir.name << '\n';
            for (int i = 0; i < kFilesPerFolder; ++i) {
                orvanex::NewItem file;
                file.level = 2;
                file.name = names.file();
                file.size = names.next() % 5000000;
                file.modified = orvanex::DayNumber(24106 + 9000 + names.next() % 5000);
                file.created = file.modified;
                records.append(file);
                paths << '/' << volume << '/' << dir.name << '/' << file.name << '\n';
            }
        }
        orvanex::RecordList comments;
        // If any volume cannot be written, the whole program exits with 1.
        if (!orvanex::writeNewVolumeFile(partial / "Volumes", 'D', record, records, comments).ok) {
            std::fprintf(stderr, "cannot write volume %d\n", v);
            std::exit(1);
        }
    }
    paths.close();
    // Without -l no, plocate would look for every path on this machine before showing it.
    const std::string db = (partial / "plocate.db").string();
    const std::string list = (partial / "paths.txt").string();
    // Six arguments, passed as the range build to build + 6.
    const char* build[] = {"plocate-build", "-p", "-l", "no", list.c_str(), db.c_str()};
    orvanex::bench::timeProcess({build, build + 6});
    // timeProcess only gives a time, so the database file itself shows whether the build worked.
    if (!fs::exists(db)) {
        std::fprintf(stderr, "plocate-build failed\n");
        std::exit(1);
    }
    fs::rename(partial, folder);
}

struct Quiet : orvanex::UserPrompt, orvanex::FileTrash {
    bool ask(std::string_view, std::string_view) override { return false; }
    void error(std::string_view, std::string_view) override {}
    bool moveToTrash(const fs::path&) override { return false; }
};

orvanex::FileSearchCriteria criteriaFor(const std::string& pattern) {
    orvanex::FileSearchCriteria c;
    c.namePattern = orvanex::PString(pattern);
    c.nameMode = orvanex::kNameContains;
    return c;
}

// `threads`: 0 one per processor, 1 the one pass over the volumes in turn.
double searchOnce(orvanex::Catalog& catalog, const orvanex::FileSearchCriteria& c,
                  orvanex::ItemResultList& results, unsigned threads = 0, bool* limit = nullptr) {
    // results is cleared so each run starts from an empty list. The time also includes building
    // the job.
    results.clear();
    const auto start = Clock::now();
    orvanex::FileSearchJob job(catalog, nullptr, c, true);
    job.setThreads(threads);
    job.run(results);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (limit) *limit = job.limitReached();
    return seconds;
}

// Two lists match only if they hold the same items, byte for byte, in the same order.
bool sameList(const orvanex::ItemResultList& a, const orvanex::ItemResultList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const orvanex::FoundItem &x = a.items()[i], &y = b.items()[i];
        if (x.length() != y.length() || std::memcmp(x.data(), y.data(), x.length()) != 0)
            return false;
    }
    return true;
}

// The volumes searched at once must give the one pass's list, cut included.
bool checkSameAsOnePass(orvanex::Catalog& catalog, const std::string& pattern) {
    orvanex::ItemResultList inTurn, atOnce;
    bool limitInTurn = false, limitAtOnce = false;
    searchOnce(catalog, criteriaFor(pattern), inTurn, 1, &limitInTurn);
    searchOnce(catalog, criteriaFor(pattern), atOnce, 0, &limitAtOnce);
    // Both the lists and the limit flags must match, so a cut made at a different point also
    // counts as a difference.
    const bool same = sameList(inTurn, atOnce) && limitInTurn == limitAtOnce;
    std::printf("\"%s\": one pass %zu found%s, at once %zu%s: %s\n", pattern.c_str(), inTurn.size(),
                limitInTurn ? " (limit)" : "", atOnce.size(), limitAtOnce ? " (limit)" : "",
                same ? "same list" : "DIFFERENT LISTS");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string pattern = argc > 1 ? argv[1] : kDefaultPattern;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    const fs::path folder = orvanex::bench::dataFolder() / "search";
    if (!fs::exists(folder)) generate(folder);
    const std::string catalogDir = (folder / "Volumes").string();
    const std::string paths = (folder / "paths.txt").string();
    const std::string db = (folder / "plocate.db").string();

    Quiet quiet;
    orvanex::Catalog catalog(quiet, quiet);
    catalog.load(folder / "Volumes");
    const orvanex::FileSearchCriteria c = criteriaFor(pattern);
    orvanex::ItemResultList results;
    // Only the last run's list stays in results, and that list gives the found count.
    const double ours =
        orvanex::bench::medianOf(runs, [&] { return searchOnce(catalog, c, results); });
    const size_t found = results.size();

    // Each timing covers a whole process: its start, the catalog load and the search.
    const double cli = orvanex::bench::medianOf(runs, [&] {
        return orvanex::bench::timeProcess(
            {ORVANEX_CLI, "--catalog", catalogDir.c_str(), "search", "--name", pattern.c_str()});
    });
    const double plocate = orvanex::bench::medianOf(runs, [&] {
        return orvanex::bench::timeProcess({"plocate", "-d", db.c_str(), pattern.c_str()});
    });
    const double grep = orvanex::bench::medianOf(runs, [&] {
        return orvanex::bench::timeProcess({"grep", "-F", pattern.c_str(), paths.c_str()});
    });

    // threads = 1 makes a single pass over the volumes in turn, the base for the at-once ratio.
    const double inTurn =
        orvanex::bench::medianOf(runs, [&] { return searchOnce(catalog, c, results, 1); });
    // "photo" appears in about 1 − (27/28)² ≈ 7% of names, so about 70 000 of the 990 000 files
    // match, far past the list limit, and the cut is tested. "_orchidee_f" matches only the rare
    // names whose second word starts with f.
    const bool same = checkSameAsOnePass(catalog, pattern) &&
                      checkSameAsOnePass(catalog, "photo") &&
                      checkSameAsOnePass(catalog, "_orchidee_f");

    std::printf("catalog: %s, %d volumes, pattern \"%s\" (contient), %zu found\n",
                catalogDir.c_str(), catalog.volumeCount(), pattern.c_str(), found);
    std::printf("orvanex search (in process)  median %7.1f ms\n", ours * 1e3);
    std::printf("orvanex-cli search --name    median %7.1f ms\n", cli * 1e3);
    std::printf("plocate -d DB                median %7.1f ms\n", plocate * 1e3);
    std::printf("grep -F paths.txt            median %7.1f ms\n", grep * 1e3);
    // The second figure is the at-once median divided by the one-pass median. A value below 1
    // means the threads gained time.
    std::printf("one pass, volumes in turn    median %7.1f ms (at once: %.2f of it, %u threads)\n",
                inTurn * 1e3, ours / inTurn, std::max(1u, std::thread::hardware_concurrency()));
    std::printf("ratio ours/plocate: %.2f   ours/grep: %.2f   cli/plocate: %.2f\n", ours / plocate,
                ours / grep, cli / plocate);
    // Only a difference between the lists gives exit code 1. The timings never change it.
    return same ? 0 : 1;
}
