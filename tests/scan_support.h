// Stand-ins the scanning and catalog tests share: a trash that refuses, and a scan display
// that runs the walk to its end and answers no question.
#pragma once

#include "catalog/catalog.h"
#include "scanner/scan_driver.h"

namespace orvanex::test {

struct NoTrash : FileTrash {
    bool moveToTrash(const std::filesystem::path&) override { return false; }
};

struct QuietScanUi : ScanUi {
    void driveNotResponding() override {}
    void alreadyCatalogued(const std::string&) override {}
    Replace askReplace(const std::string&) override { return kCancel; }
    void networkPathRefused() override {}
    void virtualFileSystemRefused(const std::string&) override {}
    void runProgress(ScanJob& job, const std::string&, uint64_t) override {
        job.start();
        job.join();
    }
};

}  // namespace orvanex::test
