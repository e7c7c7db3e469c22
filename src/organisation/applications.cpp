/*
 * Keeps the applications list as fixed-size byte records behind an eight-byte magic. encode and
 * decode map a record to little-endian numbers at offsets 2 to 19, a watched byte at 20 and three
 * zero-ended text fields. ApplicationList works on the stored bytes by 1-based position, and every
 * edit sets changed_. load resets changed_ and newVersions_, and a committed save clears changed_.
 * mergeScan adds unknown programs and replaces known ones when a higher version is found, noting
 * replaced watched positions in newVersions_.
 */
#include "organisation/applications.h"

#include <algorithm>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"
#include "organisation/marks.h"

namespace orvanex {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', '4', 'A', 'P', 'P', 'L'};
// Each text field is 261 bytes: 21 + 261 gives 282 and 282 + 261 gives 543.
constexpr int kPath = 21, kDescription = 282, kCompany = 543, kTextField = 261;

void putText(uint8_t* p, std::string_view text) {
    // The text goes into a buffer that encode filled with zeros, and at most kTextField - 1 bytes
    // are copied, so a zero byte is left to end it.
    const std::string_view t = fitStoredText(text, kTextField - 1);
    std::memcpy(p, t.data(), t.size());
}

std::string getText(const uint8_t* p) {
    const auto* c = reinterpret_cast<const char*>(p);
    // The text ends at the first zero byte, or at the full field width when there is none.
    return std::string(c, std::find(c, c + kTextField, '\0'));
}

bool newer(const ApplicationRecord& stored, const ApplicationRecord& found) {
    if (stored.versionHigh != found.versionHigh) return stored.versionHigh < found.versionHigh;
    return stored.versionLow < found.versionLow;
}

}  // namespace

std::vector<uint8_t> ApplicationRecord::encode() const {
    std::vector<uint8_t> b(kApplicationRecordSize, 0);
    // The first two bytes hold the record's own size; decode does not read them back.
    storeLE16(b.data(), kApplicationRecordSize);
    storeLE16(b.data() + 2, catalogVersion);
    storeLE32(b.data() + 4, versionHigh);
    storeLE32(b.data() + 8, versionLow);
    storeLE32(b.data() + 12, uint32_t(volume));
    storeLE32(b.data() + 16, uint32_t(itemKey));
    b[20] = watched ? 1 : 0;
    putText(b.data() + kPath, path);
    putText(b.data() + kDescription, description);
    putText(b.data() + kCompany, company);
    return b;
}

std::optional<ApplicationRecord> ApplicationRecord::decode(const uint8_t* p, int32_t length) {
    // Any length other than kApplicationRecordSize, and a null pointer, give none.
    if (!p || length != kApplicationRecordSize) return std::nullopt;
    ApplicationRecord r;
    r.catalogVersion = loadLE16(p + 2);
    r.versionHigh = loadLE32(p + 4);
    r.versionLow = loadLE32(p + 8);
    r.volume = int32_t(loadLE32(p + 12));
    r.itemKey = int32_t(loadLE32(p + 16));
    r.watched = p[20] != 0;
    r.path = getText(p + kPath);
    r.description = getText(p + kDescription);
    r.company = getText(p + kCompany);
    return r;
}

std::optional<ApplicationRecord> ApplicationList::get(int32_t position) const {
    return ApplicationRecord::decode(list_.pointer(position), list_.length(position));
}

bool ApplicationList::add(const ApplicationRecord& r) {
    const std::vector<uint8_t> b = r.encode();
    changed_ = true;
    return list_.append(b.data(), int32_t(b.size()));
}

bool ApplicationList::replace(int32_t position, const ApplicationRecord& r) {
    const std::vector<uint8_t> b = r.encode();
    changed_ = true;
    return list_.set(position, b.data(), int32_t(b.size()));
}

bool ApplicationList::remove(int32_t position) {
    changed_ = true;
    return list_.removeRecord(position);
}

bool ApplicationList::setWatched(int32_t position, bool watched) {
    // The watched byte is changed in place in the stored record, with no re-encode.
    uint8_t* p = list_.pointer(position);
    if (!p) return false;
    p[20] = watched ? 1 : 0;
    changed_ = true;
    return true;
}

bool ApplicationList::isWatched(int32_t position) const {
    const uint8_t* p = list_.pointer(position);
    return p && p[20] != 0;
}

// A linear scan that returns the first match, ignoring case in both texts; 0 means none, since
// positions start at 1.
int32_t ApplicationList::find(std::string_view description, std::string_view company) const {
    for (int32_t i = 1; i <= list_.count(); ++i) {
        const auto r = get(i);
        if (r && sameNameIgnoringCase(r->description, description) &&
            sameNameIgnoringCase(r->company, company))
            return i;
    }
    return 0;
}

void ApplicationList::mergeScan(const std::vector<ApplicationRecord>& found) {
    // Only this merge's replacements are kept in newVersions_.
    newVersions_.clear();
    for (ApplicationRecord r : found) {
        const int32_t position = find(r.description, r.company);
        if (position == 0) {
            r.watched = false;
            add(r);
            continue;
        }
        // find returned a position whose record decoded, so this dereference has a value.
        const ApplicationRecord stored = *get(position);
        if (!newer(stored, r)) continue;
        r.watched = stored.watched;
        replace(position, r);
        if (r.watched) newVersions_.push_back(position);
    }
}

bool ApplicationList::load(const std::filesystem::path& file) {
    list_.clear();
    changed_ = false;
    newVersions_.clear();
    FileSource source;
    // A file that does not exist loads as an empty list and succeeds; one that exists but cannot
    // be opened fails.
    if (!source.open(file)) return !std::filesystem::exists(file);
    return load(source);
}

bool ApplicationList::load(ByteSource& source) {
    list_.clear();
    newVersions_.clear();
    changed_ = false;
    char magic[8];
    // The magic must match, the records must read and no bytes may follow them.
    bool ok = source.readExact(magic, 8) && std::memcmp(magic, kMagic, 8) == 0 &&
              list_.read(source, true) && source.remaining() == 0;
    // Every record must decode; otherwise the list is emptied, not left half loaded.
    for (int32_t i = 1; ok && i <= list_.count(); ++i) ok = get(i).has_value();
    if (!ok) list_.clear();
    return ok;
}

bool ApplicationList::save(const std::filesystem::path& file) {
    AtomicFileWriter writer;
    const bool ok = writer.open(file) && writer.write(kMagic, 8) &&
                    list_.write(writer, true) >= 0 && writer.commit();
    // When the write or commit fails, changed_ keeps its value.
    if (ok) changed_ = false;
    return ok;
}

}  // namespace orvanex
