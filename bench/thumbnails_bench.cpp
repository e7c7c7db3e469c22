// Thumbnails of 50 JPEG photographs of 4000 × 3000 pixels: `orvanex-cli picture` beside
// vipsthumbnail, both shrinking on load with libjpeg's scaled decoding, at 128 and 256
// pixels. Each side is one process over all 50 files, writing one thumbnail file per
// picture into a private folder; we print thumbnails per second, the peak resident memory
// (ru_maxrss of the child from wait4, each side started by a fresh copy of this bench so
// that its own memory is not counted) and the ratios.
//
//   bench_thumbnails [RUNS]     (the pictures are made once with ppmforge and pnmtojpeg
//                                into $XDG_CACHE_HOME/orvanex-bench/thumbnails and kept)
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

namespace fs = std::filesystem;
using orvanex::bench::Clock;

namespace {

using orvanex::bench::measure;
using orvanex::bench::measureMode;
using orvanex::bench::Summary;

constexpr int kPictures = 50;

// The photographs, made once: ppmforge's planets (stars and a textured disc, detail
// enough for a JPEG of real size) at 4000 × 3000, quality 85.
std::vector<std::string> pictures(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < kPictures; ++i) {
        const fs::path file = folder / ("photo-" + std::to_string(i) + ".jpg");
        if (!fs::exists(file)) {
            std::printf("making %s ...\n", file.c_str());
            const fs::path partial = file.string() + ".partial";
            const std::string seed = std::to_string(i + 1);
            // No shell: the two tools joined by a pipe we make ourselves.
            int pipeFds[2];
            if (::pipe(pipeFds) != 0) std::exit(1);
            const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            posix_spawn_file_actions_t a1, a2;
            posix_spawn_file_actions_init(&a1);
            posix_spawn_file_actions_adddup2(&a1, pipeFds[1], 1);
            posix_spawn_file_actions_addclose(&a1, pipeFds[0]);
            posix_spawn_file_actions_addopen(&a1, 2, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_init(&a2);
            posix_spawn_file_actions_adddup2(&a2, pipeFds[0], 0);
            posix_spawn_file_actions_addclose(&a2, pipeFds[1]);
            posix_spawn_file_actions_adddup2(&a2, out, 1);
            const char* forge[] = {"ppmforge", "-seed",   seed.c_str(), "-width",
                                   "4000",     "-height", "3000",       nullptr};
            const char* jpeg[] = {"pnmtojpeg", "-quality=85", nullptr};
            pid_t p1 = -1, p2 = -1;
            posix_spawnp(&p1, forge[0], &a1, nullptr, const_cast<char**>(forge), environ);
            posix_spawnp(&p2, jpeg[0], &a2, nullptr, const_cast<char**>(jpeg), environ);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            ::close(out);
            int s1 = 0, s2 = 0;
            waitpid(p1, &s1, 0);
            waitpid(p2, &s2, 0);
            posix_spawn_file_actions_destroy(&a1);
            posix_spawn_file_actions_destroy(&a2);
            if (s1 != 0 || s2 != 0) {
                std::fprintf(stderr, "ppmforge | pnmtojpeg failed for %s\n", file.c_str());
                std::exit(1);
            }
            fs::rename(partial, file);
        }
        files.push_back(file.string());
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--measure") return measureMode(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path data = orvanex::bench::dataFolder();
    const std::vector<std::string> files = pictures(data / "thumbnails");
    // The thumbnails go to a private folder made for this run.
    std::string pattern = (data / "thumbnails-out.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path out = pattern;

    std::printf("%d JPEG pictures of 4000 x 3000, median of %d runs, one process each side\n",
                kPictures, runs);
    for (const int size : {128, 256}) {
        std::vector<std::string> ours = {ORVANEX_CLI,   "picture",
                                         "--max",       std::to_string(size),
                                         "--thumbnail", (out / "orvanex").string()};
        ours.insert(ours.end(), files.begin(), files.end());
        const fs::path vipsOut = out / "vips";
        fs::create_directories(vipsOut);
        std::vector<std::string> vips = {"vipsthumbnail", "-s", std::to_string(size), "-o",
                                         (vipsOut / "%s.jpg").string()};
        vips.insert(vips.end(), files.begin(), files.end());
        const Summary a = measure(ours, runs);
        const Summary b = measure(vips, runs);
        const double ourRate = kPictures / a.medianSeconds, vipsRate = kPictures / b.medianSeconds;
        std::printf("%3d px  orvanex-cli picture  %6.1f thumbnails/s  peak %6.1f MB\n", size,
                    ourRate, double(a.maxRssKb) / 1024);
        std::printf("%3d px  vipsthumbnail        %6.1f thumbnails/s  peak %6.1f MB\n", size,
                    vipsRate, double(b.maxRssKb) / 1024);
        std::printf("%3d px  speed ratio (ours / vips) %.2f   memory ratio (ours / vips) %.2f\n",
                    size, ourRate / vipsRate, double(a.maxRssKb) / double(b.maxRssKb));
    }
    fs::remove_all(out);
    return 0;
}
