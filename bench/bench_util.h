// What the benchmarks share: timing other tools as whole processes, and medians.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
