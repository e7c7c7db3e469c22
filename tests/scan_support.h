// Stand-ins the scanning and catalog tests share: a trash that refuses, and a scan display
// that runs the walk to its end and answers no question.
#pragma once

#include "catalog/catalog.h"
#include "fake_drives.h"
#include "organisation/catalog_stores.h"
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

// A catalog with what a scan needs around it: drives that touch nothing, no questions, a
// trash that refuses. Tests fill `drives` and load `catalog` themselves.
struct ScanSurroundings {
    FakeDrives drives;
    DriveLetterMap letters;
    Drives lettered{drives, letters};
    Settings settings;
    QuietScanUi ui;
    FixedAnswerPrompt quiet{false};
    NoTrash trash;
    Catalog catalog{quiet, trash};
    CatalogStores stores;
};

}  // namespace orvanex::test
