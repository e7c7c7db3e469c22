// A catalog scanned from a folder of pictures that ImageMagick painted, with a thumbnail
// store for it: what the grid's lists and commands are tried on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "catalog/text_codec.h"
#include "organisation/annotations.h"
#include "picture_windows/picture_list.h"
#include "pictures/store_support.h"
#include "scan_support.h"

namespace orvanex::test {

struct PictureFile {
    const char* path;  // below the scanned folder
    const char* size;  // "WxH" for ImageMagick
};

// The pictures, in the order of the volume file: the root folder "photos" holds two of them
// and a text, "photos/sub" two more, "photos/sub/inner" the last.
inline const std::vector<PictureFile>& pictureFiles() {
    static const std::vector<PictureFile> files = {
        {"big.png", "200x100"},
        {"top.bmp", "64x48"},
        {"sub/deep.gif", "40x30"},
        {"sub/hidden.png", "30x40"},
        {"sub/inner/deeper.bmp", "120x160"},
    };
    return files;
}

class PictureCatalogTest : public ::testing::Test, protected ScanSurroundings {
  protected:
    void SetUp() override {
        photos = dir.path() / "photos";
        const std::string convert =
            std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
        for (const PictureFile& f : pictureFiles()) {
            std::filesystem::create_directories((photos / f.path).parent_path());
            const auto run = runProgram(
                {convert, "-size", f.size, "gradient:red-blue", (photos / f.path).string()},
                dir.path());
            ASSERT_EQ(run.status, 0) << run.err;
        }
        std::ofstream(photos / "notes.txt") << "pas une image";
        addFiles();
        root = dir.path() / "Volumes";
        std::filesystem::create_directories(root);
        stores.follow(catalog);
        catalog.setStoreKeeper(&thumbs);
        catalog.load(root);
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        id = driver.scanFolder(photos, root).volumeId;
        ASSERT_NE(id, 0);
    }

    // More files in `photos` before the scan.
    virtual void addFiles() {}
    // The key of the first item of that name (case as stored).
    int32_t key(const std::string& name) {
        auto reader = catalog.openVolume(id);
        int32_t found = 0;
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemInfo info;
            if (decodeItemInfo(r, info) && fromStoredText(info.name.view()) == name)
                found = r.cursor();
            return found == 0;
        });
        EXPECT_NE(found, 0) << name;
        return found;
    }
    // The names in the order of their records (the scan's order, which the file system
    // chooses): the order of folder and store lists.
    std::vector<std::string> byKey(std::vector<std::string> names) {
        std::sort(names.begin(), names.end(),
                  [this](const std::string& a, const std::string& b) { return key(a) < key(b); });
        return names;
    }
    // The names of a list's pictures, in order.
    std::vector<std::string> names(const PictureList& list) {
        std::vector<std::string> out;
        for (const GridPicture& p : list.pictures) {
            auto reader = catalog.openVolume(p.volume);
            ItemInfo info;
            if (reader && reader->seek(p.itemKey) && decodeItemInfo(*reader, info))
                out.push_back(fromStoredText(info.name.view()));
        }
        return out;
    }

    TempDir dir;
    std::filesystem::path photos, root;
    ThumbnailStores thumbs{trash};
    PictureCatalog pictures{catalog, thumbs, stores.marks()};
    Annotator annotator{catalog, stores};
    int64_t now = 1700000000;
    int32_t id = 0;
};

}  // namespace orvanex::test
