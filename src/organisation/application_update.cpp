#include "organisation/application_update.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "catalog/byte_order.h"
#include "catalog/encoding.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"

namespace orvanex {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number written at [from, from + count) of the box; what is not a digit ends it.
int boxNumber(std::string_view text, size_t from, size_t count) {
    int n = 0;
    for (size_t i = from; i < from + count && i < text.size() && isDigit(text[i]); ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

// Higher high word, or the same high word and a higher low word.
bool higherVersion(const ApplicationRecord& stored, const ApplicationRecord& found) {
    if (stored.versionHigh != found.versionHigh) return stored.versionHigh < found.versionHigh;
    return stored.versionLow < found.versionLow;
}

// What `find` compares, as one key: both texts upper-cased, each behind its length (the
// comparison wants equal lengths too).
std::string identityKey(std::string_view description, std::string_view company) {
    std::string key = std::to_string(description.size()) + ':' + upperStoredText(description);
    key += '\0';
    key += std::to_string(company.size()) + ':' + upperStoredText(company);
    return key;
}

// The list's records by identity, so that a catalog of thousands of programs is not
// looked up record by record; kept as the update adds. The first record of an identity
// is the one `find` gives.
class IdentityIndex {
  public:
    explicit IdentityIndex(const ApplicationList& list) {
        for (int32_t i = 1; i <= list.count(); ++i)
            if (const auto r = list.get(i))
                positions_.emplace(identityKey(r->description, r->company), i);
    }
    int32_t find(const ApplicationRecord& r) const {
        const auto it = positions_.find(identityKey(r.description, r.company));
        return it == positions_.end() ? 0 : it->second;
    }
    void added(const ApplicationRecord& r, int32_t position) {
        positions_.emplace(identityKey(r.description, r.company), position);
    }

  private:
    std::unordered_map<std::string, int32_t> positions_;
};

// The record's texts as the file holds them (cut to their fields), so that a description
// too long for its field still finds the record that was stored for it.
ApplicationRecord asStored(const ApplicationRecord& r) {
    const std::vector<uint8_t> bytes = r.encode();
    return *ApplicationRecord::decode(bytes.data(), int32_t(bytes.size()));
}

struct Counters {
    int32_t added = 0, replaced = 0;
    std::vector<int32_t> newVersions;
};

void consider(ApplicationList& list, IdentityIndex& index, ApplicationRecord found,
              Counters& counters) {
    found = asStored(found);
    const int32_t position = index.find(found);
    if (position == 0) {
        found.watched = false;
        if (list.add(found)) {
            index.added(found, list.count());
            ++counters.added;
        }
        return;
    }
    const std::optional<ApplicationRecord> stored = list.get(position);
    if (!stored || !higherVersion(*stored, found)) return;
    found.watched = stored->watched;
    list.replace(position, found);
    ++counters.replaced;
    if (found.watched) {
        // A record replaced twice in one update is reported once.
        auto& reported = counters.newVersions;
        if (std::find(reported.begin(), reported.end(), position) == reported.end())
            reported.push_back(position);
    }
}

char driveLetter(const VolumeRecord& volume) {
    const int n = volume.driveNumber();
    return char('A' + (n >= 1 && n <= 26 ? n : 3) - 1);
}

// False when the volume file could not be read.
bool walkVolume(ApplicationList& list, IdentityIndex& index, const VolumeDescriptor& volume,
                const ApplicationUpdateOptions& options, Counters& counters, bool& stopped) {
    const VolumeRecord& record = volume.record;
    const uint8_t origin = record.origin();
    // The records are checked as they are walked: one pass over the file, not two.
    VolumeReader reader(volume.file(), origin, record.driveNumber(), record.identifier());
    if (reader.load(false) != VolumeReader::kLoaded)
        return reader.loadResult().status == VolumeReadStatus::EmptyRecords;
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(volume.file(), ec);
    const std::string drive = std::string(1, driveLetter(record)) + ":";
    const uint8_t* records = reader.records().data();
    const int32_t size = reader.recordsSize();
    RecordWalker walker(reader.records(), origin);
    // The names of the folders (and archives) above the current record, by level.
    std::vector<std::string> folders;
    int lastPercent = -1;
    for (int32_t pos = 0; pos < size;) {
        if (options.stop && options.stop->load(std::memory_order_relaxed)) {
            stopped = true;
            return true;
        }
        if (walker.atPadding(pos)) break;
        const uint16_t length = walker.step(pos);
        if (!length) break;  // a damaged record ends the volume; what came before counts
        const uint8_t* p = records + pos;
        const uint8_t kind = p[vf::kItemKind] & 0x70;
        const size_t level = p[vf::kItemState] & vf::kStateLevelMask;
        const bool holder = kind == kKindFolder || isArchiveKind(kind);
        if (holder || kind == kKindApplication) {
            const int nameAt = itemNameOffset(kind);
            std::string name(reinterpret_cast<const char*>(p + nameAt + 1), p[nameAt]);
            if (origin == vf::kOriginForeign) name = macRomanForDisplay(name);
            folders.resize(level - 1);
            if (holder) {
                folders.push_back(std::move(name));
            } else {
                ApplicationRecord app;
                app.catalogVersion = loadBE16(p + vf::kAppVersion);
                app.path = drive;
                for (const std::string& f : folders)
                    if (!f.empty()) app.path += "\\" + f;  // a drive's root folder has no name
                app.path += "\\" + name;
                app.volume = record.identifier();
                app.itemKey = pos;
                app.description = name;
                if (options.versions) {
                    if (const auto v = options.versions->read(record, app.path)) {
                        app.versionHigh = v->high;
                        app.versionLow = v->low;
                        app.company = v->company;
                        if (!v->description.empty()) app.description = v->description;
                    }
                }
                consider(list, index, std::move(app), counters);
            }
        }
        pos += length;
        if (options.progress && fileSize > 0) {
            const int percent = int((uint64_t(vf::kHeaderSize) + uint64_t(pos)) * 100 / fileSize);
            if (percent != lastPercent) options.progress(lastPercent = std::min(percent, 100));
        }
    }
    return true;
}

}  // namespace

std::optional<char> dateMaskEntry(std::string_view text, size_t position, char typed) {
    if (position >= kUpdateDateMask.size()) return std::nullopt;
    const char mask = kUpdateDateMask[position];
    if (mask != '#') return mask;
    if (!isDigit(typed)) return std::nullopt;
    const char before = position > 0 && position - 1 < text.size() ? text[position - 1] : '_';
    switch (position) {
        case 0: return typed <= '3' ? std::optional(typed) : std::nullopt;
        case 1:
            if (before == '3' && typed > '1') return std::nullopt;
            if (before == '0' && typed == '0') return std::nullopt;
            return typed;
        case 3: return typed <= '1' ? std::optional(typed) : std::nullopt;
        case 4:
            if (before == '1' && typed > '2') return std::nullopt;
            if (before == '0' && typed == '0') return std::nullopt;
            return typed;
        default: return typed;
    }
}

int64_t updateThreshold(std::string_view text) {
    int day = boxNumber(text, 0, 2), month = boxNumber(text, 3, 2), year = boxNumber(text, 6, 4);
    if (day == 0) day = 2;
    if (month == 0) month = 1;
    if (year == 0) year = 1970;
    std::tm t{};
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    t.tm_isdst = -1;
    return int64_t(std::mktime(&t));
}

ApplicationUpdateResult updateApplications(ApplicationList& list,
                                           const std::vector<VolumeDescriptor>& volumes,
                                           const ApplicationUpdateOptions& options) {
    ApplicationUpdateResult result;
    list.clearNewVersions();
    IdentityIndex index(list);
    Counters counters;
    for (const VolumeDescriptor& volume : volumes) {
        if (volumeScanTime(volume.record) < options.since) continue;
        if (options.stop && options.stop->load(std::memory_order_relaxed)) {
            result.stopped = true;
            break;
        }
        if (options.volumeStarted)
            options.volumeStarted(fromStoredText(displayCase(volume.record.name().view())));
        if (walkVolume(list, index, volume, options, counters, result.stopped))
            ++result.volumes;
        else
            ++result.unreadable;
        if (result.stopped) break;
    }
    result.added = counters.added;
    result.replaced = counters.replaced;
    result.newVersions = std::move(counters.newVersions);
    return result;
}

std::vector<VolumeDescriptor> catalogVolumes(const Catalog& catalog) {
    std::vector<VolumeDescriptor> volumes;
    volumes.reserve(size_t(catalog.volumeCount()));
    for (int32_t i = 1; i <= catalog.volumeCount(); ++i) volumes.push_back(catalog.descriptor(i));
    return volumes;
}

}  // namespace orvanex
