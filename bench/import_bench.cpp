// The import of a format 3 volume of 200 000 records (written once by the tests' writer of
// earlier formats and kept in the bench cache): converted and written into a fresh catalog,
// in process, the time and records per second printed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_util.h"
#include "catalog/catalog.h"
#include "organisation/marks.h"
#include "output/import_catalog.h"

namespace fs = std::filesystem;
using namespace orvanex;

namespace {

// Every request to move a file to the trash returns false, so the catalog never moves a file.
struct KeepTrash : FileTrash {
    bool moveToTrash(const fs::path&) override { return false; }
};
// Every replace question is answered no.
struct Quiet : ImportObserver {
    bool askReplace(const std::string&) override { return false; }
};

}  // namespace

int main() {
    constexpr int kRecords = 200000;
    const fs::path source = bench::dataFolder() / "import-format3-200000";
    // The source volume is written once and then kept. The writer's time is ignored, and only the
    // file it leaves behind is checked.
    if (!fs::exists(source / "BIG.CAT")) {
        const std::string writer =
            std::string(ORVANEX_SOURCE_DIR) + "/tests/output/make_old_catalog.py";
        const std::vector<const char*> args = {"python3", writer.c_str(), "big", source.c_str(),
                                               "200000"};
        bench::timeProcess(args);
        if (!fs::exists(source / "BIG.CAT")) {
            std::fprintf(stderr, "could not write %s (python3 is needed)\n", source.c_str());
            return 1;
        }
    }
    std::vector<double> times;
    int32_t converted = 0;
    // Each of the 3 runs starts from an empty catalog folder, so every import writes into a fresh
    // catalog.
    for (int run = 0; run < 3; ++run) {
        const fs::path root = bench::dataFolder() / "import-catalog";
        fs::remove_all(root);
        fs::create_directories(root);
        FixedAnswerPrompt prompt(false);
        KeepTrash trash;
        Catalog catalog(prompt, trash);
        catalog.load(root);
        MarkStore marks;
        CatalogImport import(catalog, marks);
        // The timing starts after the catalog is loaded. It covers begin, mark setup and run.
        const auto start = bench::Clock::now();
        const ImportSurvey survey = import.begin(source);
        import.configureMarks(ImportNames{}, survey.format3);
        Quiet quiet;
        // The flag stays 0, so the import runs to its end.
        const std::atomic<int32_t> stop{0};
        const ImportReport report = import.run(quiet, stop);
        times.push_back(std::chrono::duration<double>(bench::Clock::now() - start).count());
        // Only the first volume's record count is kept. It is 0 if the report holds no volume.
        converted = report.volumes.empty() ? 0 : report.volumes[0].records;
        fs::remove_all(root);
    }
    const double t = bench::median(times);
    std::printf(
        "bench_import: format 3 volume of %d records: %d converted in %.3f s (median of 3), "
        "%.0f records/s\n",
        kRecords, converted, t, converted / t);
    // The exit code is 0 only if all 200 000 records were converted.
    return converted == kRecords ? 0 : 1;
}
