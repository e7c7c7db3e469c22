// The rows the applications window and `orvanex-cli apps` show: the list filtered by file
// name or by the watched flag, sorted by one column, and the edits made on selected rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "organisation/applications.h"

namespace orvanex {

// The list's columns, in their order on screen.
enum class ApplicationColumn { Name = 0, Version = 1, Description = 2, Organisation = 3 };

struct ApplicationFilter {
    std::string text;          // stored text; rows whose file name holds it (case ignored)
    bool watchedOnly = false;  // only watched applications
    bool any() const { return !text.empty() || watchedOnly; }
};

struct ApplicationRow {
    int32_t position = 0;  // in the list, 1-based
    ApplicationRecord record;
    std::string name;  // the file name part of the path, stored text
};

// "L:\a\b.exe" gives "b.exe".
std::string applicationFileName(std::string_view path);
// The catalog version's four digits joined by "." ("4.0.9.1"); empty for 0.
std::string catalogVersionText(uint16_t version);
// The file version as four numbers joined by "." ("4.0.1381.1"); empty for 0.
std::string fileVersionText(uint32_t high, uint32_t low);

// The rows that pass the filter, sorted by `column` (texts without regard to case, ties in
// list order), in reverse when asked.
std::vector<ApplicationRow> applicationRows(const ApplicationList& list,
                                            const ApplicationFilter& filter,
                                            ApplicationColumn column, bool reverse);

// Deletes the records at the positions, from the highest to the lowest so that the
// positions still to delete stay valid.
void removeApplications(ApplicationList& list, std::vector<int32_t> positions);
// Sets the catalog version and both file-version words to 0, so that the next update takes
// any version it finds for newer.
void clearApplicationVersions(ApplicationList& list, const std::vector<int32_t>& positions);
// Turns the watched flag of each record over.
void toggleWatched(ApplicationList& list, const std::vector<int32_t>& positions);

}  // namespace orvanex
