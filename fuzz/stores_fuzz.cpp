// Any bytes as a marks, bookmarks or applications file, and any text as the settings file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/settings.h"
#include "organisation/applications.h"
#include "organisation/bookmarks.h"
#include "organisation/marks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    {
        MarkStore marks;
        MemorySource source({data, size});
        if (marks.load(source) && marks.count() > 0) {
            // Every walk of the tree the windows and the command line make, for every mark:
            // a file that loads is a tree, so each of them ends.
            for (int32_t i = 1; i <= marks.count(); ++i) {
                const int32_t id = marks.record(i)->id;
                (void)marks.fullPath(id);
                (void)marks.depth(id);
                (void)marks.countUnder(id);
                (void)marks.children(id);
            }
            marks.remove(1);
        }
    }
    {
        BookmarkStore bookmarks;
        MemorySource source({data, size});
        if (bookmarks.load(source) && bookmarks.groupCount() > 0) {
            (void)bookmarks.groupPath(bookmarks.group(1)->id);
            bookmarks.removeGroup(bookmarks.group(1)->id);
        }
    }
    {
        ApplicationList apps;
        MemorySource source({data, size});
        apps.load(source);
    }
    // The settings file's own bounded read, then what the start does with its text.
    MemorySource settings({data, size});
    const SettingsText read = readSettingsText(settings);
    if (read.status == SettingsText::Status::Read) {
        (void)isSettingsText(std::string_view(read.text));
        (void)loadSettings(RegFile::parse(read.text), "/start");
    }
    return 0;
}
