#include "scanner/archive_lister.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

constexpr uint64_t kZipCentralHeaderSize = 46;

// ---- minizip over a window of the file ---------------------------------------------------

// minizip reads a header a few bytes at a time and seeks before every entry: straight on
// the file that is about a hundred system calls per entry. Its reads are served here from
// one window of the file, refilled by a single large read when they leave it, so a
// central directory costs one read per window whatever its number of entries, and
// memory stays at one window whatever size the directory announces.
class WindowedStream {
  public:
    WindowedStream(RandomAccessFile& file, size_t window)
        : file_(file), window_(std::max<uint64_t>(1, std::min<uint64_t>(window, file.size()))) {}

    // Up to n bytes at the current position; fewer at the end of the file or on error.
    size_t read(uint8_t* dest, size_t n) {
        size_t done = 0;
        while (done < n) {
            if (pos < start_ || pos >= start_ + bytes_.size()) {
                if (pos >= file_.size() || !fill(n - done)) break;
            }
            const auto at = size_t(pos - start_);
            const size_t part = std::min(n - done, bytes_.size() - at);
            std::memcpy(dest + done, bytes_.data() + at, part);
            done += part;
            pos += part;
        }
        return done;
    }

    uint64_t size() const { return file_.size(); }

    uint64_t pos = 0;
    bool error = false;

  private:
    // A window holding the position, for a read of `wanted` bytes. The end of the archive
    // is searched backwards, block by block: a read before the window gets the window
    // that ends where that read ends, so the search takes one read, not one per block.
    bool fill(size_t wanted) {
        uint64_t from = pos;
        if (pos < start_) {
            const uint64_t end = std::min(file_.size(), pos + std::min<uint64_t>(wanted, window_));
            from = end > window_ ? end - window_ : 0;
        }
        bytes_.resize(size_t(std::min(window_, file_.size() - from)));
        start_ = from;
        if (file_.readAt(from, bytes_.data(), bytes_.size())) return true;
        bytes_.clear();
        error = true;
        return false;
    }

    RandomAccessFile& file_;
    const uint64_t window_;
    std::vector<uint8_t> bytes_;
    uint64_t start_ = 0;
};

voidpf ZCALLBACK streamOpen(voidpf, const void* stream, int) {
    return const_cast<void*>(stream);
}

uLong ZCALLBACK streamRead(voidpf, voidpf stream, void* buf, uLong size) {
    return uLong(static_cast<WindowedStream*>(stream)->read(static_cast<uint8_t*>(buf), size));
}

uLong ZCALLBACK streamWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK streamTell(voidpf, voidpf stream) {
    return static_cast<WindowedStream*>(stream)->pos;
}

long ZCALLBACK streamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<WindowedStream*>(stream);
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->pos;
    if (origin == ZLIB_FILEFUNC_SEEK_END) base = s->size();
    s->pos = base + offset;
    return 0;
}

int ZCALLBACK streamClose(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK streamError(voidpf, voidpf stream) {
    return static_cast<WindowedStream*>(stream)->error;
}

// ---- Names -------------------------------------------------------------------------------

// ZIP names without the UTF-8 flag are in the DOS code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string cp437ToUtf8(std::string_view name) {
    std::string out;
    for (char ch : name) {
        const auto c = static_cast<uint8_t>(ch);
        appendUtf8(out, c < 0x80 ? c : kCp437High[c - 0x80]);
    }
    return out;
}

// Info-ZIP's Unicode Path field (0x7075): version 1, the CRC-32 of the name in the header,
// then the name in UTF-8. A tool that renamed the entry without knowing the field left a
// CRC that no longer matches; the header's name is then the one to believe.
std::optional<std::string> unicodePathField(std::string_view extra, std::string_view headerName) {
    const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
    size_t left = extra.size();
    while (left >= 4) {
        const uint16_t id = loadLE16(p), size = loadLE16(p + 2);
        if (size > left - 4) return std::nullopt;
        if (id == 0x7075 && size >= 5 && p[4] == 1) {
            const uint32_t crc = uint32_t(::crc32(
                0, reinterpret_cast<const Bytef*>(headerName.data()), uInt(headerName.size())));
            if (loadLE32(p + 5) != crc) return std::nullopt;
            std::string name(reinterpret_cast<const char*>(p + 9), size - 5);
            if (!isValidUtf8(name)) return std::nullopt;
            return name;
        }
        p += 4 + size;
        left -= 4 + size;
    }
    return std::nullopt;
}

// The size of an entry of 4 GB or more: the header holds 0xFFFFFFFF and the ZIP64 field
// (0x0001) the size, first of its values. The minizip of our platform leaves the
// 0xFFFFFFFF in place, so the field is read here.
uint64_t uncompressedSize(const unz_file_info64& info, std::string_view extra) {
    constexpr uint64_t kInZip64Field = 0xFFFFFFFF;
    if (info.uncompressed_size != kInZip64Field) return info.uncompressed_size;
    const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
    size_t left = extra.size();
    while (left >= 4) {
        const uint16_t id = loadLE16(p), size = loadLE16(p + 2);
        if (size > left - 4) break;
        if (id == 0x0001) return size >= 8 ? loadLE64(p + 4) : info.uncompressed_size;
        p += 4 + size;
        left -= 4 + size;
    }
    return info.uncompressed_size;
}

// The entry's name in UTF-8: the Unicode Path field, else the header's name, UTF-8 when the
// flag says so or when it reads as UTF-8 with something beyond ASCII (tools that write
// UTF-8 without the flag are common; CP437 text that happens to be valid UTF-8 is rare),
// else CP437.
std::string entryName(std::string_view raw, std::string_view extra, uint64_t flags) {
    if (auto unicode = unicodePathField(extra, raw)) return std::move(*unicode);
    const bool ascii =
        std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    if ((flags & 0x800) || (!ascii && isValidUtf8(raw))) return std::string(raw);
    return cp437ToUtf8(raw);
}

// The stored path of an entry: its components, each in the stored form on its own, joined
// by "\", a folder ending with "\". Empty components, "." and ".." are dropped and a
// leading "/" or drive letter with it, so no entry climbs out of its archive.
std::string storedEntryPath(std::string_view utf8) {
    std::vector<std::string_view> parts;
    bool folder = false;  // the last component names a folder
    for (size_t start = 0; start <= utf8.size();) {
        size_t end = utf8.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = utf8.size();
        const std::string_view part = utf8.substr(start, end - start);
        const bool drive = start == 0 && part.size() == 2 && part[1] == ':';
        const bool dropped = part.empty() || part == "." || part == ".." || drive;
        if (!dropped) parts.push_back(part);
        if (!part.empty()) folder = dropped || end < utf8.size();
        start = end + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += toStoredText(parts[i]);
    }
    if (folder && !out.empty()) out += '\\';
    return out;
}

int64_t mktimeOrZero(std::tm tm) {
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return t == std::time_t(-1) ? 0 : int64_t(t);
}

// Entry dates taken as local time. glibc's mktime looks at the time zone file again on
// every call (a stat when TZ is unset), one system call per entry; the start of each
// hour is converted once instead, and the minutes and seconds added to it, wherever the
// clock runs evenly through that hour. An hour with a change of offset, a date outside
// the ordinary ranges, goes to mktime as it is.
class LocalTimes {
  public:
    int64_t convert(const tm_unz& d) {
        std::tm tm{};
        tm.tm_sec = int(d.tm_sec);
        tm.tm_min = int(d.tm_min);
        tm.tm_hour = int(d.tm_hour);
        tm.tm_mday = int(d.tm_mday);
        tm.tm_mon = int(d.tm_mon);
        tm.tm_year = int(d.tm_year) - 1900;
        const bool ordinary = tm.tm_sec >= 0 && tm.tm_sec < 60 && tm.tm_min >= 0 &&
                              tm.tm_min < 60 && tm.tm_hour >= 0 && tm.tm_hour < 24 &&
                              tm.tm_mday >= 1 && tm.tm_mday <= 31 && tm.tm_mon >= 0 &&
                              tm.tm_mon < 12 && tm.tm_year >= 0 && tm.tm_year < 4096;
        if (!ordinary) return mktimeOrZero(tm);
        const uint64_t key = uint64_t(tm.tm_year) << 20 | uint64_t(tm.tm_mon) << 16 |
                             uint64_t(tm.tm_mday) << 8 | uint64_t(tm.tm_hour);
        auto it = hours_.find(key);
        if (it == hours_.end()) {
            if (hours_.size() >= kMaxHours) hours_.clear();
            it = hours_.emplace(key, evenHourStart(tm)).first;
        }
        if (!it->second) return mktimeOrZero(tm);
        return *it->second + tm.tm_min * 60 + tm.tm_sec;
    }

  private:
    static constexpr size_t kMaxHours = 4096;

    // The start of tm's hour when the hour begins and ends on the same offset from UTC.
    static std::optional<int64_t> evenHourStart(std::tm tm) {
        tm.tm_min = tm.tm_sec = 0;
        const std::tm want = tm;
        tm.tm_isdst = -1;
        const std::time_t start = std::mktime(&tm);
        if (start == std::time_t(-1)) return std::nullopt;
        auto is = [&want](std::time_t t, int min, int sec) {
            std::tm got{};
            return localtime_r(&t, &got) && got.tm_year == want.tm_year &&
                   got.tm_mon == want.tm_mon && got.tm_mday == want.tm_mday &&
                   got.tm_hour == want.tm_hour && got.tm_min == min && got.tm_sec == sec;
        };
        if (!is(start, 0, 0) || !is(start + 3599, 59, 59)) return std::nullopt;
        return int64_t(start);
    }

    std::unordered_map<uint64_t, std::optional<int64_t>> hours_;
};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<uint8_t>(lowerAscii(a[i]));
        const auto y = static_cast<uint8_t>(lowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

int compareArchiveNames(std::string_view a, std::string_view b) {
    for (;;) {
        const size_t ea = a.find('\\'), eb = b.find('\\');
        // A name that has run out of components: the rest of both names decides.
        if (ea == std::string_view::npos || eb == std::string_view::npos)
            return compareIgnoringCase(a, b);
        const int c = compareIgnoringCase(a.substr(0, ea), b.substr(0, eb));
        if (c != 0) return c;
        a.remove_prefix(ea + 1);
        b.remove_prefix(eb + 1);
    }
}

std::vector<ArchiveEntry> listZipArchive(RandomAccessFile& file, const std::atomic<int32_t>* stop,
                                         size_t window) {
    std::vector<ArchiveEntry> entries;
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed) != 0; };
    if (stopped()) return entries;
    WindowedStream stream(file, window);
    zlib_filefunc64_def io{streamOpen, streamRead,  streamWrite, streamTell,
                           streamSeek, streamClose, streamError, nullptr};
    unzFile zip = unzOpen2_64(&stream, &io);
    if (!zip) return entries;
    // Every entry takes at least its 46-byte header: a count that cannot fit in the file
    // is a damaged directory, refused before anything is listed.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK ||
        global.number_entry > file.size() / kZipCentralHeaderSize) {
        unzClose(zip);
        return entries;
    }

    LocalTimes times;
    // Both are 16-bit sizes in the format.
    std::vector<char> name(65536 + 1), extra(65536);
    for (int status = unzGoToFirstFile(zip);
         status == UNZ_OK && entries.size() < kMaxArchiveEntries; status = unzGoToNextFile(zip)) {
        if (stopped()) {  // what was listed so far would only be thrown away
            unzClose(zip);
            return {};
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size() - 1), extra.data(),
                                    uLong(extra.size()), nullptr, 0) != UNZ_OK)
            continue;
        const std::string_view raw(name.data(),
                                   std::min<size_t>(info.size_filename, name.size() - 1));
        const std::string_view extraField(extra.data(),
                                          std::min<size_t>(info.size_file_extra, extra.size()));
        ArchiveEntry entry;
        entry.name = storedEntryPath(entryName(raw, extraField, info.flag));
        if (entry.name.empty()) continue;  // nothing left once "..", "." and "/" are gone
        entry.size = uncompressedSize(info, extraField);
        entry.modified = times.convert(info.tmu_date);
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ArchiveEntry& a, const ArchiveEntry& b) {
                         return compareArchiveNames(a.name, b.name) < 0;
                     });
    return entries;
}

}  // namespace orvanex
