#include "scanner/archive_lister.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

// ---- minizip over a file descriptor ------------------------------------------------------

struct FdStream {
    int fd;
    uint64_t size;
    uint64_t pos = 0;
    bool error = false;
};

voidpf ZCALLBACK fdOpen(voidpf, const void* stream, int) {
    return const_cast<void*>(stream);
}

uLong ZCALLBACK fdRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<FdStream*>(stream);
    uLong done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(s->fd, static_cast<char*>(buf) + done, size - done, static_cast<off_t>(s->pos));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) s->error = true;
        if (got <= 0) break;
        done += uLong(got);
        s->pos += uint64_t(got);
    }
    return done;
}

uLong ZCALLBACK fdWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK fdTell(voidpf, voidpf stream) {
    return static_cast<FdStream*>(stream)->pos;
}

long ZCALLBACK fdSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<FdStream*>(stream);
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->pos;
    if (origin == ZLIB_FILEFUNC_SEEK_END) base = s->size;
    s->pos = base + offset;
    return 0;
}

int ZCALLBACK fdClose(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK fdError(voidpf, voidpf stream) {
    return static_cast<FdStream*>(stream)->error;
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

int64_t localTime(const tm_unz& d) {
    std::tm tm{};
    tm.tm_sec = int(d.tm_sec);
    tm.tm_min = int(d.tm_min);
    tm.tm_hour = int(d.tm_hour);
    tm.tm_mday = int(d.tm_mday);
    tm.tm_mon = int(d.tm_mon);
    tm.tm_year = int(d.tm_year) - 1900;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return t == std::time_t(-1) ? 0 : int64_t(t);
}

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

std::vector<ArchiveEntry> listZipArchive(int fd) {
    std::vector<ArchiveEntry> entries;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return entries;
    FdStream stream{fd, uint64_t(st.st_size)};
    zlib_filefunc64_def io{fdOpen, fdRead, fdWrite, fdTell, fdSeek, fdClose, fdError, nullptr};
    unzFile zip = unzOpen2_64(&stream, &io);
    if (!zip) return entries;

    // Both are 16-bit sizes in the format.
    std::vector<char> name(65536 + 1), extra(65536);
    for (int status = unzGoToFirstFile(zip);
         status == UNZ_OK && entries.size() < kMaxArchiveEntries; status = unzGoToNextFile(zip)) {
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
        entry.size = info.uncompressed_size;
        entry.modified = localTime(info.tmu_date);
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
