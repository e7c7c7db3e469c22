/*
 * Builds the applications window's rows from an ApplicationList. Each record is read by its
 * 1-based position, dropped when it fails the watched or file-name filter, given an upper-case key
 * for the chosen column and stably sorted. The edit functions act on selected positions only
 * through the list's own remove, replace, setWatched and isWatched.
 */
#include "organisation/application_rows.h"

#include <algorithm>
#include <functional>

#include "catalog/text_codec.h"

namespace orvanex {

std::string applicationFileName(std::string_view path) {
    // Only a backslash splits the path; a path without one is returned whole as the name.
    const size_t slash = path.find_last_of('\\');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string catalogVersionText(uint16_t version) {
    if (version == 0) return {};
    std::string text;
    for (int shift = 12; shift >= 0; shift -= 4) {
        if (!text.empty()) text += '.';
        text += std::to_string((version >> shift) & 0xF);
    }
    return text;
}

// Each word is split into its upper and lower 16 bits: high 0x00040000 and low 0x05650001 give
// "4.0.1381.1".
std::string fileVersionText(uint32_t high, uint32_t low) {
    if (high == 0 && low == 0) return {};
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

std::vector<ApplicationRow> applicationRows(const ApplicationList& list,
                                            const ApplicationFilter& filter,
                                            ApplicationColumn column, bool reverse) {
    // The filter text is upper-cased once, and each name is upper-cased before the search, so case
    // is ignored on both sides.
    const std::string wanted = upperStoredText(filter.text);
    struct Sorted {
        ApplicationRow row;
        std::string key;  // the sorted text, upper case
    };
    std::vector<Sorted> rows;
    rows.reserve(size_t(list.count()));
    for (int32_t i = 1; i <= list.count(); ++i) {
        std::optional<ApplicationRecord> r = list.get(i);
        // A position whose record does not decode is skipped, so there can be fewer rows than
        // count().
        if (!r || (filter.watchedOnly && !r->watched)) continue;
        std::string name = applicationFileName(r->path);
        if (!wanted.empty() && upperStoredText(name).find(wanted) == std::string::npos) continue;
        std::string key;
        switch (column) {
            case ApplicationColumn::Name: key = upperStoredText(name); break;
            // The Version column leaves the key empty because the comparator orders by
            // catalogVersion instead.
            case ApplicationColumn::Version: break;
            case ApplicationColumn::Description: key = upperStoredText(r->description); break;
            case ApplicationColumn::Organisation: key = upperStoredText(r->company); break;
        }
        rows.push_back({{i, std::move(*r), std::move(name)}, std::move(key)});
    }
    auto less = [column](const Sorted& a, const Sorted& b) {
        if (column == ApplicationColumn::Version)
            return a.row.record.catalogVersion < b.row.record.catalogVersion;
        return a.key < b.key;
    };
    // A stable sort keeps equal keys in list order.
    std::stable_sort(rows.begin(), rows.end(), less);
    // Reversed, equal rows keep the list's order too.
    if (reverse)
        std::stable_sort(rows.begin(), rows.end(),
                         [&less](const Sorted& a, const Sorted& b) { return less(b, a); });
    std::vector<ApplicationRow> out;
    out.reserve(rows.size());
    for (Sorted& s : rows) out.push_back(std::move(s.row));
    return out;
}

void removeApplications(ApplicationList& list, std::vector<int32_t> positions) {
    // Sorting from high to low and then dropping adjacent duplicates means each position is
    // removed only once.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int32_t p : positions) list.remove(p);
}

void clearApplicationVersions(ApplicationList& list, const std::vector<int32_t>& positions) {
    for (int32_t p : positions) {
        std::optional<ApplicationRecord> r = list.get(p);
        // A position that does not decode is left untouched.
        if (!r) continue;
        r->catalogVersion = 0;
        r->versionHigh = r->versionLow = 0;
        list.replace(p, *r);
    }
}

void toggleWatched(ApplicationList& list, const std::vector<int32_t>& positions) {
    // Each flag is read and then written back inverted, so a position listed twice ends up
    // unchanged.
    for (int32_t p : positions) list.setWatched(p, !list.isWatched(p));
}

}  // namespace orvanex
