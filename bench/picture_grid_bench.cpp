// The thumbnail grid over a volume of 10 000 pictures with their store: building the
// volume's list, scrolling it page by page at the sizes 48, 96 and 256 and painting each
// page offscreen (milliseconds per page, median and 95th percentile; a page should paint
// within a frame of 16 ms at 96 pixels), and a full picture search over the same catalog.
//
//   bench_picture_grid [WORK_DIR] [RUNS]   (the pictures, the volume and its store are made
//                                           once and kept; offscreen unless a display is there)
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "app/application.h"
#include "bench_util.h"
#include "picture_windows/ui/picture_view.h"
#include "search/picture_search.h"

namespace fs = std::filesystem;
using namespace orvanex;
using bench::Clock;

namespace {

constexpr int kPictures = 10000;
constexpr int kDistinct = 40;  // files of their own; the others are hard links to them

// A 24-bit BMP of w × h pixels: a gradient whose colours depend on `seed`.
void writeBmp(const fs::path& path, int w, int h, int seed) {
    const int row = (w * 3 + 3) / 4 * 4;
    const uint32_t size = uint32_t(54 + row * h);
    std::vector<uint8_t> b(size, 0);
    const auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    le32(2, size);
    le32(10, 54);
    le32(14, 40);
    le32(18, uint32_t(w));
    le32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    le32(34, uint32_t(row * h));
    le32(38, 2835);
    le32(42, 2835);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[size_t(54 + y * row + x * 3)];
            p[0] = uint8_t((x * 255 / w + seed * 37) & 0xFF);
            p[1] = uint8_t((y * 255 / h + seed * 91) & 0xFF);
            p[2] = uint8_t((seed * 53) & 0xFF);
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), size);
}

void makePictures(const fs::path& folder) {
    std::printf("making %d pictures in %s (once) ...\n", kPictures, folder.c_str());
    const fs::path partial = folder.string() + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial);
    const auto name = [&](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "photo_%05d.bmp", i);
        return partial / text;
    };
    for (int i = 0; i < kPictures; ++i) {
        if (i < kDistinct)
            writeBmp(name(i), 64 + i % 5 * 40, 48 + i % 7 * 30, i);
        else
            fs::create_hard_link(name(i % kDistinct), name(i));
    }
    fs::rename(partial, folder);
}

struct Quiet : UserPrompt, FileTrash, MessagePoster {
    bool ask(std::string_view, std::string_view) override { return false; }
    void error(std::string_view, std::string_view) override {}
    bool moveToTrash(const fs::path&) override { return false; }
    void post(AppWindow*, const AppMessage&) override {}
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

template <typename F>
double ms(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time of the whole process, in ms: on a machine busy with other work the
// wall time mostly measures the wait for a core, this what the paint itself cost.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path work = fs::absolute(
        argc > 1 && *argv[1] ? fs::path(argv[1]) : orvanex::bench::dataFolder() / "picture_grid");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // The program's folders all inside the work folder: its catalog is home/Volumes.
    setenv("ORVANEX_HOME", (work / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
    const fs::path photos = work / "photos", volumes = work / "home" / "Volumes";
    if (!fs::exists(photos)) makePictures(photos);
    if (!fs::exists(volumes / "ready")) {
        std::printf("cataloguing them with their thumbnails (once) ...\n");
        fs::remove_all(work / "home");
        fs::create_directories(volumes);
        const bench::Run scan =
            bench::runChild({ORVANEX_CLI, "--catalog", volumes.string(), "scan", photos.string(),
                             "--pictures", "--picture-types", "bmp"});
        if (scan.status != 0) {
            std::fprintf(stderr, "the scan failed (%d)\n", scan.status);
            return 1;
        }
        std::ofstream(volumes / "ready") << "";
    }

    QApplication qtApp(argc, argv);
    Quiet quiet;
    Application app(ApplicationServices{quiet, quiet, quiet, nullptr});
    app.startUp();
    if (app.catalog().volumeCount() != 1 || app.thumbnails().entries().empty()) {
        std::fprintf(stderr, "no volume with a store in %s\n", volumes.c_str());
        return 1;
    }
    const int32_t id = app.catalog().descriptor(1).record.identifier();
    std::printf("one volume of %u pictures with their store, %d runs\n",
                app.thumbnails().totalPictures(), runs);

    CPictureView view(app);
    // A folder volume's files lie in its top folder: the whole volume is its sub-tree.
    view.setSubFolders(true);
    view.resize(1024, 768);
    view.show();
    QApplication::processEvents();

    std::vector<double> builds;
    for (int r = 0; r < runs; ++r) builds.push_back(ms([&] { view.showVolume(id); }));
    std::printf("list build (volume, %d pictures): median %.1f ms\n", view.list().count(),
                bench::median(builds));

    bool ok = true;
    QImage page(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (const int size : {0, 2, 5}) {
        view.setSizeIndex(size);
        std::vector<double> times, cpu;
        for (int r = 0; r < runs; ++r) {
            view.showVolume(id);  // from the top, nothing decoded yet
            for (;;) {
                const double before = cpuNow();
                times.push_back(ms([&] { view.viewport()->render(&page); }));
                cpu.push_back(cpuNow() - before);
                const int32_t top = view.grid().topIndex();
                QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -360),
                                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(view.viewport(), &down);
                if (view.grid().topIndex() == top) break;
            }
        }
        const double median = bench::median(times), p95 = percentile(times, 0.95);
        const bool aim = size != 2 || p95 < 16;
        ok = ok && aim;
        std::printf(
            "size %d (%d px, %d x %d cards a page, %zu pages): %.2f ms a page median, %.2f ms "
            "p95; processor time %.2f ms median, %.2f ms p95%s\n",
            size, view.grid().cell().thumbnailSize, view.grid().columns(), view.grid().rows(),
            times.size() / size_t(runs), median, p95, bench::median(cpu), percentile(cpu, 0.95),
            aim ? "" : "  MISSED (aim: p95 < 16 ms)");
    }

    std::vector<double> searches;
    size_t found = 0;
    for (int r = 0; r < runs; ++r) {
        PictureSearchCriteria criteria;
        criteria.widthMin = 1;  // every picture's record is read
        PictureSearchWalk walk(app.catalog(), app.thumbnails(), &app.marks(), criteria, false);
        std::vector<FoundPicture> results;
        searches.push_back(ms([&] { walk.run(results); }));
        found = results.size();
    }
    std::printf("full picture search: %zu found, median %.1f ms\n", found, bench::median(searches));
    return ok ? 0 : 1;
}
