#include "scanner/auto_scan.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace orvanex {
namespace {

using namespace std::chrono_literals;

class Host : public AutoScanHost {
  public:
    std::array<std::atomic<bool>, 27> present{};
    std::mutex m;
    std::vector<std::string> requests;
    std::atomic<bool> closed{false};

    bool available(int n) override { return present[size_t(n)]; }
    void requestScan(int n, bool replace) override {
        std::lock_guard lock(m);
        requests.push_back(std::string(1, char('A' + n - 1)) + (replace ? ":R" : ":"));
    }
    void closeRequest() override { closed = true; }
    std::vector<std::string> got() {
        std::lock_guard lock(m);
        return requests;
    }
    bool waitFor(size_t count) {
        for (int i = 0; i < 2000 && got().size() < count; ++i) std::this_thread::sleep_for(1ms);
        return got().size() >= count;
    }
};

// Waits until the scanner has looked at the drives a few more times.
void waitRounds(const AutoScanner& s, uint64_t n = 3) {
    const uint64_t target = s.rounds() + n;
    for (int i = 0; i < 5000 && s.rounds() < target; ++i) std::this_thread::sleep_for(1ms);
}

AutoScanSettings watching(std::initializer_list<char> letters) {
    AutoScanSettings s;
    for (char l : letters) s.watched[size_t(l - 'A')] = 1;
    return s;
}

TEST(AutoScan, ADiscPresentAtStartWaitsForReinsertion) {
    Host host;
    host.present[4] = true;  // D: holds a disc from the start
    std::atomic<int32_t> busy{0}, dialog{0};
    AutoScanner scanner(watching({'A', 'D', 'E'}), host, busy, dialog, nullptr, 1ms);
    host.present[1] = true;  // A: is never acted on
    scanner.start();
    waitRounds(scanner);
    EXPECT_TRUE(host.got().empty());
    host.present[4] = false;
    waitRounds(scanner);
    host.present[4] = true;
    ASSERT_TRUE(host.waitFor(1));
    host.present[5] = true;  // E: gets a stick
    ASSERT_TRUE(host.waitFor(2));
    scanner.stop(false);
    EXPECT_EQ(host.got(), (std::vector<std::string>{"D:", "E:"}));
}

TEST(AutoScan, BusyAndOpenDialogsHoldBack) {
    Host host;
    std::atomic<int32_t> busy{0}, dialog{0};
    AutoScanner scanner(watching({'F'}), host, busy, dialog, nullptr, 1ms);
    scanner.start();
    waitRounds(scanner);  // F: seen empty
    busy = 1;
    std::this_thread::sleep_for(5ms);
    host.present[6] = true;
    const uint64_t before = scanner.rounds();
    std::this_thread::sleep_for(30ms);
    EXPECT_LE(scanner.rounds(), before + 1);
    EXPECT_TRUE(host.got().empty());  // busy: the drives are not even looked at
    busy = 0;
    ASSERT_TRUE(host.waitFor(1));
    host.present[6] = false;
    dialog = 1;
    waitRounds(scanner);
    host.present[6] = true;  // inserted while "Volume indisponible..." is open: let go
    waitRounds(scanner);
    scanner.stop(false);
    EXPECT_EQ(host.got(), (std::vector<std::string>{"F:"}));
}

TEST(AutoScan, StartQuitAndPeriodicScansReplaceWithoutAsking) {
    Host host;
    host.present[4] = true;
    std::atomic<int32_t> busy{0}, dialog{0};
    std::atomic<int64_t> now{1000};
    AutoScanSettings s = watching({'D', 'E'});
    s.atStart = s.atQuit = s.periodic = true;
    s.delayMinutes = 5;
    AutoScanner scanner(
        s, host, busy, dialog, [&now] { return now.load(); }, 1ms);
    scanner.start();
    ASSERT_TRUE(host.waitFor(1));  // at start: D: (E: is empty)
    waitRounds(scanner);
    EXPECT_EQ(host.got().size(), 1u);
    now += 300;  // five minutes later
    ASSERT_TRUE(host.waitFor(2));
    scanner.stop(true);  // close when done: the quit scan, then the close request
    for (int i = 0; i < 2000 && !host.closed; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(host.closed);
    EXPECT_EQ(host.got(), (std::vector<std::string>{"D:R", "D:R", "D:R"}));
}

}  // namespace
}  // namespace orvanex
