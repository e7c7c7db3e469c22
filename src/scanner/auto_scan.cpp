/*
 * Runs a thread that polls the watched drives once per round and asks the host to scan a drive
 * that has gone from empty to holding a volume. When the settings ask for it, the thread also
 * requests scans of every watched drive at start, periodically and at quit. The owner steers the
 * thread through run_ and closeWhenDone_. The thread only reads the busy and dialog flags and
 * keeps lastSeen_ to itself.
 */
#include "scanner/auto_scan.h"

#include <ctime>

namespace orvanex {

namespace {
// Drive numbers are 1-based, so 3 is C:.
constexpr int kFirstWatched = 3;  // A: and B: are never acted on
}

AutoScanner::AutoScanner(AutoScanSettings settings, AutoScanHost& host,
                         const std::atomic<int32_t>& busy, const std::atomic<int32_t>& dialogOpen,
                         std::function<int64_t()> clock, std::chrono::milliseconds round)
    : settings_(settings),
      host_(host),
      busy_(busy),
      dialogOpen_(dialogOpen),
      clock_(std::move(clock)),
      round_(round) {
    if (!clock_) clock_ = [] { return int64_t(std::time(nullptr)); };
    lastSeen_.fill(1);  // a disc already in a drive at start is not "inserted"
}

AutoScanner::~AutoScanner() {
    // Clearing run_ ends the loop within one round; the join then also waits for the quit scans.
    run_ = 0;
    if (thread_.joinable()) thread_.join();
}

void AutoScanner::start() {
    if (thread_.joinable()) return;
    run_ = 1;
    thread_ = std::thread([this] { loop(); });
}

void AutoScanner::stop(bool closeWhenDone) {
    closeWhenDone_ = closeWhenDone;
    run_ = 0;
    // With closeWhenDone the thread stays joinable, so the destructor still joins it after its
    // quit scans and closeRequest().
    if (!closeWhenDone && thread_.joinable()) thread_.join();
}

void AutoScanner::requestAll(bool onlyAvailableNow) {
    for (int n = kFirstWatched; n <= 26; ++n) {
        // A drive never seen holding a volume since the last round is left out.
        if (!settings_.watched[size_t(n - 1)] || !lastSeen_[size_t(n - 1)]) continue;
        // A drive that is empty now would only answer "Le lecteur ne répond pas".
        if (onlyAvailableNow && !host_.available(n)) continue;
        host_.requestScan(n, true);
    }
}

void AutoScanner::loop() {
    const int64_t delay = int64_t(settings_.delayMinutes) * 60;
    int64_t nextPeriodic = clock_() + delay;
    if (settings_.atStart) requestAll(true);
    while (run_.load()) {
        std::this_thread::sleep_for(round_);
        if (!run_.load()) break;
        // Busy rounds skip the poll entirely and leave lastSeen_ untouched, so a disc inserted
        // while busy still counts as new afterwards.
        if (busy_.load()) continue;
        int chosen = 0;
        // The loop stops at the first newly filled drive. Drives after it keep their old lastSeen_
        // and are picked up in a later round.
        for (int n = kFirstWatched; n <= 26 && !chosen; ++n) {
            if (!settings_.watched[size_t(n - 1)]) continue;
            const int32_t now = host_.available(n) ? 1 : 0;
            if (now && !lastSeen_[size_t(n - 1)]) chosen = n;
            lastSeen_[size_t(n - 1)] = now;
        }
        // lastSeen_ is already updated, so an insertion found while a dialog is open is not
        // retried.
        if (chosen && !dialogOpen_.load()) host_.requestScan(chosen, false);
        ++rounds_;
        if (settings_.periodic && clock_() >= nextPeriodic) {
            requestAll(true);
            // The next period counts from the end of this batch; a delay of 0 repeats it every
            // round.
            nextPeriodic = clock_() + delay;
        }
    }
    if (settings_.atQuit) requestAll(true);
    if (closeWhenDone_) host_.closeRequest();
}

}  // namespace orvanex
