// Browsing one folder of a million documents, as the owner of a large photo archive does:
// selecting the volume, selecting the folder, each of the seven sorts, what the level
// costs in memory, and the paint of a page of rows while scrolling through it; beside it
// `ls -f | wc -l` and `ls -U -l` on a real folder of as many empty files.
//
//   bench_browse [WORK_DIR] [RUNS]     (the volume file and the folder of files are made
//                                       once and kept; offscreen unless a display is there)
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench_util.h"
#include "browser/browser_model.h"
#include "browser/ui/volume_view.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"

namespace fs = std::filesystem;
using namespace orvanex;
using bench::Clock;

namespace {

constexpr uint32_t kDocuments = 1000000;

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Names as cameras, telephones and people give them (stored text, Windows-1252), some
// with a long common start.
std::string storedName(uint32_t i) {
    char text[96];
    switch (i % 5) {
        case 0: std::snprintf(text, sizeof text, "IMG_%07u.JPG", i); break;
        case 1: std::snprintf(text, sizeof text, "DSC%07u.jpg", i); break;
        case 2:
            std::snprintf(text, sizeof text, "Vacances \xE9t\xE9 %04u - photo %07u.jpg",
                          2000 + i % 25, i);
            break;
        case 3: {
            const time_t t = time_t(1500000000) + time_t(i) * 37;
            tm when{};
            gmtime_r(&t, &when);
            std::snprintf(text, sizeof text, "Screenshot %04d-%02d-%02d at %02d.%02d.%02d.png",
                          when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour,
                          when.tm_min, when.tm_sec);
            break;
        }
        default:
            std::snprintf(text, sizeof text,
                          (i / 5) % 2 ? "Document num\xE9ro %u.pdf" : "document Num\xC9RO %u.pdf",
                          i);
    }
    return text;
}

// The documents in an order unrelated to their names: j-th record, document (j * 7919) %
// a million (7919 is prime to a million, so each comes once).
uint32_t documentAt(uint32_t j) {
    return uint32_t((uint64_t(j) * 7919 + 13) % kDocuments);
}

void writeVolume(const fs::path& root) {
    std::printf("writing a volume of one folder of %u documents in %s ...\n", kDocuments,
                root.c_str());
    const fs::path partial = root.string() + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial);
    VolumeRecord volume;
    volume.setIdentifier(1000001);
    volume.setLabel("PHOTOS");
    volume.setFileCount(kDocuments);
    volume.setSpace(uint64_t{2} << 40, uint64_t{1} << 40);
    RecordsBlockBuilder records;
    NewItem folder;
    folder.kind = kKindFolder;
    folder.level = 1;
    folder.name = "Photos";
    records.append(folder);
    for (uint32_t j = 0; j < kDocuments; ++j) {
        const uint32_t i = documentAt(j);
        const uint64_t h = mix(i);
        NewItem doc;
        doc.kind = kKindDocument;
        doc.level = 2;
        doc.name = storedName(i);
        doc.type = TypeCode::fromName(doc.name);
        // Mostly a few MB, now and then a film of several GB (its size then in KB).
        doc.size = i % 1000 == 7 ? (uint64_t{5} << 30) + h % (uint64_t{1} << 30) : h % 20000000;
        doc.modified = encodeDayNumber(946684800 + int64_t(h >> 32) % (25 * 365 * 86400ll));
        doc.created = doc.modified;
        records.append(doc);
    }
    const WrittenVolume written = writeNewVolumeFile(partial, 'D', volume, records, RecordList());
    if (!written.ok) {
        std::fprintf(stderr, "cannot write the volume: %s\n", written.error.c_str());
        std::exit(1);
    }
    fs::rename(partial, root);
}

void makeFiles(const fs::path& root) {
    std::printf("creating %u empty files in %s (once) ...\n", kDocuments, root.c_str());
    const fs::path partial = root.string() + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial);
    for (uint32_t i = 0; i < kDocuments; ++i) {
        const fs::path file = partial / fromStoredText(storedName(i));
        const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(file.c_str());
            std::exit(1);
        }
        ::close(fd);
    }
    fs::rename(partial, root);
}

// Resident memory in bytes: anonymous (what the program allocated; a mapped volume file
// is not part of it) and the whole.
struct Resident {
    int64_t anonymous = 0;
    int64_t whole = 0;
};

Resident resident() {
    Resident r;
    std::ifstream status("/proc/self/status");
    std::string key;
    int64_t kb = 0;
    while (status >> key) {
        if (key == "RssAnon:" && status >> kb) r.anonymous = kb * 1024;
        if (key == "VmRSS:" && status >> kb) r.whole = kb * 1024;
    }
    return r;
}

template <typename F>
double seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Quiet : UserPrompt, FileTrash {
    bool ask(std::string_view, std::string_view) override { return false; }
    void error(std::string_view, std::string_view) override {}
    bool moveToTrash(const fs::path&) override { return false; }
};

const char* verdict(bool ok) {
    return ok ? "" : "  MISSED";
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path work = argc > 1 ? fs::path(argv[1]) : orvanex::bench::dataFolder() / "browse";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path volumes = work / "Volumes", files = work / "files";
    if (!fs::exists(volumes)) writeVolume(volumes);
    if (!fs::exists(files)) makeFiles(files);

    QApplication qtApp(argc, argv);
    Quiet quiet;
    Catalog catalog(quiet, quiet);
    if (!catalog.load(volumes) || catalog.volumeCount() != 1) {
        std::fprintf(stderr, "no volume in %s\n", volumes.c_str());
        return 1;
    }
    Settings settings;
    bool ok = true;
    std::printf("one folder of %s documents, volume file %s\n",
                FormatInteger(int32_t(kDocuments), kGroupDigits).c_str(),
                FormatSize64(fs::file_size(catalog.descriptor(1).file()), kGroupDigits).c_str());

    double folderWarm = 0;
    {
        BrowserModel m(catalog, settings);
        m.setCategoryFilter({});
        std::vector<double> volumeTimes;
        for (int r = 0; r < runs; ++r) {
            m.rebuildLevel0();  // closes the volume file
            volumeTimes.push_back(seconds([&] { m.select(0, 1); }));
        }
        std::printf("select the volume        %.3f s\n", bench::median(volumeTimes));

        const Resident before = resident();
        const double first = seconds([&] { m.select(1, 1); });
        const Resident after = resident();
        const size_t count = m.level(2).elements.size();
        std::vector<double> folderTimes;
        for (int r = 0; r < runs; ++r) folderTimes.push_back(seconds([&] { m.select(1, 1); }));
        folderWarm = bench::median(folderTimes);
        ok = ok && folderWarm < 0.2;
        std::printf(
            "select the folder        %.3f s warm, %.3f s the first time (target < 0.2 s)%s\n",
            folderWarm, first, verdict(folderWarm < 0.2));
        const double perElement = double(after.anonymous - before.anonymous) / double(count);
        ok = ok && perElement <= 8;
        std::printf(
            "memory of its level      %.2f bytes per element (%s elements, anonymous resident "
            "+%.1f MB, whole resident +%.1f MB) (target <= 8)%s\n",
            perElement, FormatInteger(int32_t(count), kGroupDigits).c_str(),
            double(after.anonymous - before.anonymous) / 1e6,
            double(after.whole - before.whole) / 1e6, verdict(perElement <= 8));

        const std::pair<int16_t, const char*> sorts[] = {
            {kSortName, "name"},  {kSortDate, "date"},         {kSortSize, "size"},
            {kSortType, "type"},  {kSortEntry, "entry order"}, {kSortFree, "free space"},
            {kSortFiles, "files"}};
        for (const auto& [type, label] : sorts) {
            std::vector<double> times;
            for (int r = 0; r < runs; ++r) {
                // From another order each time, as a user switching sorts does.
                m.sortAll(type == kSortEntry ? kSortName : kSortEntry);
                times.push_back(seconds([&, type = type] { m.sortAll(type); }));
            }
            const double t = bench::median(times);
            ok = ok && t < 0.2;
            std::printf("sort by %-16s %.3f s (target < 0.2 s)%s\n", label, t, verdict(t < 0.2));
        }
        std::printf("peak resident            %.0f MB\n", [] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            return double(usage.ru_maxrss) / 1024;
        }());
    }

    // What a user would otherwise run to see such a folder.
    const std::string dir = files.string();
    std::vector<double> names, longs;
    for (int r = 0; r < std::min(runs, 3); ++r) {
        names.push_back(
            bench::timeProcess({"sh", "-c", "ls -f -- \"$1\" | wc -l", "sh", dir.c_str()}));
        longs.push_back(bench::timeProcess({"ls", "-U", "-l", "--", dir.c_str()}));
    }
    const double lsNames = bench::median(names), lsLong = bench::median(longs);
    std::printf("ls -f | wc -l            %.3f s (select the folder / ls: %.2f)\n", lsNames,
                folderWarm / lsNames);
    std::printf("ls -U -l > /dev/null     %.3f s (select the folder / ls: %.2f)\n", lsLong,
                folderWarm / lsLong);

    // Scrolling the folder in the window: each page painted as the list shows it.
    {
        CVolumeView view(catalog, settings);
        view.resize(1000, 700);
        view.show();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        view.model().navigate(catalog.descriptor(1).id(), -1);
        view.model().select(1, 1);
        view.refresh();
        CCatalogList* rows = nullptr;
        for (CLevelDisplay* pane : view.panes())
            if (pane->level == 2 && pane->isVisible()) rows = pane->rows();
        if (!rows || rows->rowCount() != int32_t(kDocuments)) {
            std::fprintf(stderr, "the folder is not shown in a pane\n");
            return 1;
        }
        rows->setFocus();
        QApplication::processEvents();
        std::vector<double> paints;
        auto paint = [&](int32_t first) {
            rows->scrollToRow(first);
            QElapsedTimer clock;
            clock.start();
            rows->viewport()->repaint();
            paints.push_back(double(clock.nsecsElapsed()) / 1e6);
        };
        // Page after page from the top, then jumps across the whole list.
        for (int32_t page = 0; page < 200; ++page) paint(1 + page * rows->pageStep());
        for (uint32_t k = 0; k < 200; ++k) paint(int32_t(mix(k) % kDocuments) + 1);
        const double worst = *std::max_element(paints.begin(), paints.end());
        ok = ok && worst < 16;
        std::printf(
            "paint of a page of %d rows: median %.2f ms, slowest %.2f ms over %zu pages "
            "(%s; target well under 16 ms)%s\n",
            rows->fullyVisibleRows(), bench::median(paints), worst, paints.size(),
            qPrintable(QApplication::platformName()), verdict(worst < 16));
        // The mouse wheel turned fast (a page a turn), each turn handled and shown before
        // the next, as the event loop does it.
        rows->scrollToRow(1);
        QApplication::processEvents();
        std::vector<double> turns;
        for (int turn = 0; turn < 200; ++turn) {
            const QPointF at(20, 20);
            QWheelEvent wheel(at, rows->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -360),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QElapsedTimer clock;
            clock.start();
            QApplication::sendEvent(rows->viewport(), &wheel);
            QApplication::processEvents();
            turns.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf(
            "wheel turn of a page, shown: median %.2f ms, slowest %.2f ms over %zu turns "
            "(row %d at the top after them)\n",
            bench::median(turns), *std::max_element(turns.begin(), turns.end()), turns.size(),
            rows->firstVisible());
    }
    return ok ? 0 : 1;
}
