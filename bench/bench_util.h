// What the benchmarks share: timing other tools as whole processes, and medians.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace orvanex::bench {

using Clock = std::chrono::steady_clock;

// Runs a program (found on PATH) with its output thrown away; the wall time in seconds.
// `noTerminal`: its error output goes away too, so that a program that shows progress on
// a terminal runs as it does in a script.
inline double timeProcess(const std::vector<const char*>& args, bool noTerminal = false) {
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (noTerminal) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Where generated trees and files are kept between runs: the user's own cache folder, never a
// fixed name in the shared temporary folder that another user could have made first.
inline std::filesystem::path dataFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = cache && *cache && cache[0] == '/'
                                           ? std::filesystem::path(cache)
                                       : home && *home ? std::filesystem::path(home) / ".cache"
                                                       : std::filesystem::current_path();
    const std::filesystem::path folder = base / "orvanex-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median of `runs` warm timings, after one run that warms the page cache and the
// allocator.
inline double medianOf(int runs, const auto& once) {
    once();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(once());
    return median(times);
}

// ---- Peak memory of a program ----
// The kernel counts into a child's ru_maxrss the memory of the process it was forked from
// up to its exec. So a program is measured through a fresh copy of the benchmark
// (`BENCH --measure PROGRAM ARGS...`, see measureMode), which holds a few megabytes only
// and reports its child's peak and time.

struct Run {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// The program as a child process, its output thrown away (or into `outFd`, its errors
// then kept); wait4 gives its peak resident memory.
inline Run runChild(const std::vector<std::string>& args, int outFd = -1) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    Run run;
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int raw = 0;
        rusage usage{};
        wait4(pid, &raw, 0, &usage);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.maxRssKb = usage.ru_maxrss;
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Runs the program through a fresh copy of this benchmark, which reports on a pipe.
inline Run runMeasured(const std::vector<std::string>& args) {
    std::vector<std::string> launcher = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                         "--measure"};
    launcher.insert(launcher.end(), args.begin(), args.end());
    int fds[2];
    Run run;
    if (::pipe(fds) != 0) return run;
    const Run launched = runChild(launcher, fds[1]);
    ::close(fds[1]);
    char text[128] = {};
    const ssize_t n = ::read(fds[0], text, sizeof text - 1);
    ::close(fds[0]);
    if (launched.status != 0 || n <= 0 ||
        std::sscanf(text, "%d %ld %lf", &run.status, &run.maxRssKb, &run.seconds) != 3)
        run.status = -1;
    return run;
}

// `--measure PROGRAM ARGS...`: the child's exit status, peak and time on our output. A
// benchmark that measures memory starts its main with
//   if (argc > 2 && std::string(argv[1]) == "--measure") return measureMode(argc, argv);
inline int measureMode(int argc, char** argv) {
    const Run run = runChild(std::vector<std::string>(argv + 2, argv + argc));
    std::printf("%d %ld %.6f\n", run.status, run.maxRssKb, run.seconds);
    return 0;
}

struct Summary {
    double medianSeconds;
    long maxRssKb;
};

// The median time and the highest peak of `runs` warm runs; a failing run ends the bench.
inline Summary measure(const std::vector<std::string>& args, int runs) {
    std::vector<double> times;
    long rss = 0;
    runMeasured(args);  // warm the page cache
    for (int i = 0; i < runs; ++i) {
        const Run r = runMeasured(args);
        if (r.status != 0) {
            std::fprintf(stderr, "%s exited with %d\n", args[0].c_str(), r.status);
            std::exit(1);
        }
        times.push_back(r.seconds);
        rss = std::max(rss, r.maxRssKb);
    }
    return {median(times), rss};
}

// The benchmark tree: 200 000 files of ten kinds in 20 000 folders, made once and kept.
inline void generateTree(const std::filesystem::path& root) {
    constexpr int kTopFolders = 200, kSubFolders = 99, kFilesPerFolder = 10;
    const char* kExtensions[] = {".txt", ".jpg", ".doc", ".png", ".mp3",
                                 ".pdf", ".c",   ".h",   "",     ".tar.gz"};
    std::printf("generating %d folders and %d files in %s ...\n", kTopFolders * (kSubFolders + 1),
                kTopFolders * (kSubFolders + 1) * kFilesPerFolder, root.c_str());
    const std::filesystem::path partial = root.string() + ".partial";
    std::filesystem::remove_all(partial);
    for (int t = 0; t < kTopFolders; ++t) {
        const std::filesystem::path top = partial / ("dossier " + std::to_string(t));
        for (int s = -1; s < kSubFolders; ++s) {
            const std::filesystem::path folder =
                s < 0 ? top : top / ("sous-dossier_" + std::to_string(s));
            std::filesystem::create_directories(folder);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                std::ofstream out(folder / ("fichier-" + std::to_string(f) + kExtensions[f]));
                out << std::string(size_t(f * 37), 'x');
            }
        }
    }
    std::filesystem::rename(partial, root);
}

}  // namespace orvanex::bench
