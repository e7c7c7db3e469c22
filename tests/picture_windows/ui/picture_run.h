// A program run with picture windows: folders of ImageMagick pictures scanned as volumes,
// their stores written as the picture pass writes them.
#pragma once

#include <QtTest>

#include "picture_windows/ui/picture_frame.h"
#include "pictures/store_support.h"
#include "ui/window_run.h"

namespace orvanex::test {

namespace fs = std::filesystem;

inline const std::string kConvert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";

struct PictureRun : WindowRun {
    // A folder volume of pictures painted by ImageMagick ("path", "WxH"), with the store
    // the picture pass would write when `withStore`.
    int32_t volume(const std::string& folder,
                   const std::vector<std::pair<std::string, std::string>>& pictures,
                   bool withStore = true) {
        for (const auto& [path, size] : pictures) {
            const fs::path file = dir.path() / folder / path;
            fs::create_directories(file.parent_path());
            if (runProgram({kConvert, "-size", size, "gradient:red-blue", file.string()},
                           dir.path())
                    .status != 0)
                qFatal("convert failed");
        }
        fs::create_directories(dir.path() / folder);
        const ScanOutcome out = frame->scanFolder(dir.path() / folder);
        if (out.status != ScanOutcome::kAdded) qFatal("no volume");
        if (withStore && !writeStoreFor(app().catalog(), app().thumbnails(), out.volumeId))
            qFatal("no store");
        return out.volumeId;
    }
    int32_t key(int32_t volume, const std::string& name) {
        auto reader = app().catalog().openVolume(volume);
        int32_t found = 0;
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemInfo info;
            if (decodeItemInfo(r, info) && fromStoredText(info.name.view()) == name)
                found = r.cursor();
            return found == 0;
        });
        return found;
    }
    CPictureFrame* open() { return shell->openPictureWindow(); }
    // A volume made from a folder holds the folder's whole path from "/": the tree item of
    // the scanned folder itself.
    QTreeWidgetItem* scanned(CPictureFrame* w, int32_t volume, const std::string& folder) {
        return w->volumeTree()->folderItem(volume, key(volume, folder));
    }
};

}  // namespace orvanex::test
