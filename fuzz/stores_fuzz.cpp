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
            (void)marks.fullPath(marks.record(1)->id);
            (void)marks.depth(marks.record(marks.count())->id);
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
