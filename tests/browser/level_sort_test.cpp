// The seven sort orders of a level, read from the records, against the order of the
// decoded items; on a level large enough for the radix passes, whole-key ties and names
// that agree far beyond a key.
#include "browser/level_sort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "catalog/volume_file.h"
#include "reference_sort.h"
#include "test_support.h"

namespace orvanex {
namespace {

// Stored names (Windows-1252, or UTF-8 behind the marker) that sort apart only late, or
// only on case, accents or characters Windows-1252 lacks.
std::string nameOf(int i) {
    char text[96];
    const int n = i / 12;
    switch (i % 12) {
        case 0:
            std::snprintf(text, sizeof text, "Vacances \xE9t\xE9 2019 - photo %05d.jpg", n);
            break;
        case 1:
            std::snprintf(text, sizeof text, "VACANCES \xC9T\xC9 2019 - PHOTO %05d.JPG", n);
            break;
        case 2: std::snprintf(text, sizeof text, "\xEF\xBB\xBF日本語の写真 %d", n % 150); break;
        case 3:
            std::snprintf(text, sizeof text,
                          "\xEF\xBB\xBF"
                          "e\xCC\x81t\xC3\xA9 %d",
                          n);
            break;
        case 4: std::snprintf(text, sizeof text, "%s %d", n % 2 ? "Photo" : "photo", n % 40); break;
        case 5: std::snprintf(text, sizeof text, "\x80uro %d", n); break;
        case 6: return "m\xEAme";  // the same name again and again
        case 7:
            return std::string("abcdefghijklmnopqrstuvwxyzabcdefghijklm")
                .substr(0, size_t(17 + n % 23));
        case 8: return std::string("nul\0", 4) + std::to_string(n % 30);
        case 9: std::snprintf(text, sizeof text, "\xFF\x9F %d", n % 50); break;
        case 10:
            std::snprintf(text, sizeof text, "\xEF\xBB\xBF\xF0\x9F\x8E\x89 f\xC3\xAAte %d", n % 60);
            break;
        default:
            std::snprintf(text, sizeof text, "Screenshot 2024-05-%02d at %d", n % 28 + 1, n);
            break;
    }
    return text;
}

TEST(LevelSort, RecordKeysGiveTheOrderOfTheDecodedItems) {
    test::TempDir dir;
    RecordsBlockBuilder records;
    NewItem top;
    top.kind = kKindFolder;
    top.level = 1;
    top.name = "top";
    records.append(top);
    constexpr int kItems = 6000;
    for (int i = 0; i < kItems; ++i) {
        NewItem item;
        item.kind = i % 7 == 0    ? kKindFolder
                    : i % 11 == 0 ? kKindApplication
                    : i % 13 == 0 ? kKindArchive
                                  : kKindDocument;
        item.level = 2;
        item.name = nameOf(i);
        item.type = TypeCode::fromName(item.name);
        item.count = uint32_t(i % 5);
        // Many equal sizes and dates; a few sizes stored in KB.
        item.size = i % 97 == 0 ? (uint64_t{5} << 30) + uint64_t(i) * 1024 : uint64_t(i % 4) * 1000;
        item.modified = DayNumber(kDayNumberEpoch + 10000 + i % 4);
        records.append(item);
        if (item.kind == kKindFolder && i % 91 == 0) {  // contents, no elements of the level
            NewItem inner = item;
            inner.kind = kKindDocument;
            inner.level = 3;
            records.append(inner);
        }
    }
    VolumeRecord volume;
    volume.setIdentifier(77);
    volume.setLabel("TRI");
    const WrittenVolume written =
        writeNewVolumeFile(dir.path(), 'D', volume, records, RecordList());
    ASSERT_TRUE(written.ok) << written.error;
    VolumeReader reader(written.path, vf::kOriginOwn, 4, 77);
    ASSERT_EQ(reader.load(), VolumeReader::kLoaded) << reader.loadResult().error;

    std::vector<LevelElement> elements;
    std::vector<test::ReferenceElement> reference;
    std::map<int32_t, ItemInfo> infos;
    forEachChild(reader, 0, [&](VolumeReader& r) {
        test::ReferenceElement e{r.cursor(), r.cursor(), {}};
        EXPECT_TRUE(decodeItemInfo(r, e.info));
        elements.push_back({e.key});
        reference.push_back(e);
        infos[e.key] = e.info;
        return true;
    });
    ASSERT_EQ(elements.size(), size_t(kItems));
    // A level read and sorted in one walk keeps equal elements in file order.
    for (const int16_t sortType : test::kSortSequence) {
        std::vector<test::ReferenceElement> fresh = reference;
        test::referenceSort(fresh, sortType);
        EXPECT_EQ(test::keysOf(sortedChildren(reader, 0, sortType, true)), test::keysOf(fresh))
            << "sort type " << sortType;
    }
    // The same sorts through decoded items, as level 0 sorts its volumes.
    std::vector<LevelElement> decoded = elements;
    const SortFieldsOf fieldsOf = [&infos](const LevelElement& e) {
        return sortFields(infos.at(e.key), e.key);
    };
    for (const int16_t sortType : test::kSortSequence) {
        sortLevelElements(elements, sortType, reader);
        sortLevelElements(decoded, sortType, fieldsOf);
        test::referenceSort(reference, sortType);
        EXPECT_EQ(test::keysOf(elements), test::keysOf(reference)) << "sort type " << sortType;
        EXPECT_EQ(test::keysOf(decoded), test::keysOf(reference)) << "sort type " << sortType;
    }
}

}  // namespace
}  // namespace orvanex
