// A scan that asks nothing and shows nothing: the benchmarks time the work alone.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "scanner/scan_driver.h"

namespace orvanex::bench {

// Every question is answered no, every message is dropped, and every replace request is cancelled,
// so no scan ever waits on a user.
struct QuietScan : orvanex::UserPrompt, orvanex::FileTrash, orvanex::ScanUi {
    bool ask(std::string_view, std::string_view) override { return false; }
    void error(std::string_view, std::string_view) override {}
    bool moveToTrash(const std::filesystem::path&) override { return false; }
    void driveNotResponding() override {}
    void alreadyCatalogued(const std::string&) override {}
    Replace askReplace(const std::string&) override { return kCancel; }
    void networkPathRefused() override {}
    void virtualFileSystemRefused(const std::string&) override {}
    // The job is started and joined on the calling thread. The scan therefore runs to its end
    // before this returns, and no progress is shown.
    void runProgress(orvanex::ScanJob& job, const std::string&, uint64_t) override {
        job.start();
        job.join();
    }
};

}  // namespace orvanex::bench
