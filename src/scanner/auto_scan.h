// Automatic scanning: a thread that watches chosen drives and asks for a scan when a disc
// or a stick appears in one (and, when set, at start, at quit and periodically). It never
// scans itself: each request waits until the main thread has handled it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace orvanex {

class AutoScanHost {
  public:
    virtual ~AutoScanHost() = default;
    // Whether a volume is in the drive now (1 = A:).
    virtual bool available(int driveNumber) = 0;
    // A scan of the drive; returns once it has been handled.
    virtual void requestScan(int driveNumber, bool replaceWithoutAsking) = 0;
    // Sent at the end when stop() asked to close when done.
    virtual void closeRequest() {}
};

struct AutoScanSettings {
    bool atStart = false, atQuit = false, periodic = false;
    uint32_t delayMinutes = 0;
    std::array<uint8_t, 26> watched{};  // one byte per drive A: to Z:
};

class AutoScanner {
  public:
    AutoScanner(AutoScanSettings settings, AutoScanHost& host, const std::atomic<int32_t>& busy,
                const std::atomic<int32_t>& dialogOpen, std::function<int64_t()> clock = nullptr,
                std::chrono::milliseconds round = std::chrono::milliseconds(250));
    ~AutoScanner();
    AutoScanner(const AutoScanner&) = delete;
    AutoScanner& operator=(const AutoScanner&) = delete;

    void start();
    // Ends the watching. Without closeWhenDone, waits for the thread (and its quit scans);
    // with it, returns at once and the host gets closeRequest() when the thread is done.
    void stop(bool closeWhenDone);
    bool running() const { return run_.load() != 0; }
    // Rounds looked at so far (not counting those skipped while busy).
    uint64_t rounds() const { return rounds_.load(); }

  private:
    void loop();
    void requestAll(bool onlyAvailableNow);

    AutoScanSettings settings_;
    AutoScanHost& host_;
    const std::atomic<int32_t>& busy_;
    const std::atomic<int32_t>& dialogOpen_;
    std::function<int64_t()> clock_;
    std::chrono::milliseconds round_;
    std::atomic<int32_t> run_{0};
    std::atomic<bool> closeWhenDone_{false};
    std::atomic<uint64_t> rounds_{0};
    std::array<int32_t, 26> lastSeen_{};
    std::thread thread_;
};

}  // namespace orvanex
