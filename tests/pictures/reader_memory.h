// How much memory a reader takes for one picture, measured in a child process.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "pictures/picture_reader.h"

namespace orvanex::test {

struct ReaderRun {
    long error = -1;
    long peakGrowthKilobytes = -1;  // -1 when the child did not report
};

// Runs only the reader of `file` in a forked child and reports its error code and the
// growth of the child's peak resident memory (which starts at what it shares with this
// process at the fork).
inline ReaderRun readInChild(const std::filesystem::path& file, int32_t maximum) {
    ReaderRun run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    const pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) {
        ::close(fds[0]);
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        auto reader = createReader(file);
        const auto image = reader->readPicture(maximum);
        ::getrusage(RUSAGE_SELF, &after);
        const long result[2] = {reader->error(), after.ru_maxrss - before.ru_maxrss};
        const bool ok = ::write(fds[1], result, sizeof result) == ssize_t(sizeof result);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    long result[2] = {-1, -1};
    if (::read(fds[0], result, sizeof result) == ssize_t(sizeof result)) {
        run.error = result[0];
        run.peakGrowthKilobytes = result[1];
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return run;
}

}  // namespace orvanex::test
