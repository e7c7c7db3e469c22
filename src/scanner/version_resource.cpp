// Our own reader of the version resource of Windows executables. The layouts below are
// those of the files, read at checked offsets through RandomAccessFile:
//
//   MZ header        e_lfanew (u32 at 0x3C) -> "PE\0\0" or "NE"
//   PE               COFF header (20), optional header (PE32 0x10B or PE32+ 0x20B) with the
//                    resource data directory (entry 2), section table (40 bytes each);
//                    resource tree: type 16 (RT_VERSION) -> name -> language -> data entry
//   NE               resource table: align shift, then TYPEINFO {type, count, 4 reserved}
//                    and NAMEINFO {offset, length, flags, id, 4 reserved} << shift;
//                    type 0x8010 is RT_VERSION
//   VS_VERSIONINFO   node := length:u16 valueLength:u16 [type:u16] key:sz pad4 value pad4
//                    children; keys and texts are UTF-16 in PE files, ANSI in NE files
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "catalog/byte_order.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "scanner/file_identification.h"

namespace orvanex {

namespace {

// Version resources hold a few hundred bytes; anything announcing more than this is not
// one we read.
constexpr uint32_t kMaxResourceSize = 1 << 20;
constexpr uint32_t kMaxSections = 1024;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint16_t kRtVersion = 16;
constexpr uint16_t kNeRtVersion = 0x8010;
constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtGroupIcon = 14;

struct Span {
    uint64_t offset = 0;
    uint32_t size = 0;
};

bool readBytes(RandomAccessFile& f, uint64_t offset, std::vector<uint8_t>& out, size_t n) {
    out.resize(n);
    return f.readAt(offset, out.data(), n);
}

// ---- PE ----------------------------------------------------------------------------------

struct Section {
    uint32_t va, virtualSize, rawSize, rawOffset;
};

class PeImage {
  public:
    PeImage(RandomAccessFile& file, std::vector<Section> sections)
        : f_(file), sections_(std::move(sections)) {}

    // The file offset of an address and how many bytes of its section's data follow it.
    std::optional<Span> map(uint32_t rva) const {
        for (const Section& s : sections_) {
            const uint32_t extent = std::max(s.virtualSize, s.rawSize);
            if (rva < s.va || rva - s.va >= extent) continue;
            const uint32_t into = rva - s.va;
            if (into >= s.rawSize) return std::nullopt;  // uninitialised data
            const uint64_t offset = uint64_t{s.rawOffset} + into;
            if (offset >= f_.size()) return std::nullopt;
            const uint64_t left = std::min<uint64_t>(s.rawSize - into, f_.size() - offset);
            return Span{offset, static_cast<uint32_t>(left)};
        }
        return std::nullopt;
    }

  private:
    RandomAccessFile& f_;
    std::vector<Section> sections_;
};

struct DirEntry {
    uint32_t name, data;
    bool isId() const { return !(name & 0x80000000u); }
    bool isDir() const { return data & 0x80000000u; }
    uint32_t target() const { return data & 0x7FFFFFFFu; }
};

// Reads a resource directory at `rel` bytes into the resource section of `limit` bytes.
std::optional<std::vector<DirEntry>> readDirectory(RandomAccessFile& f, const Span& root,
                                                   uint32_t rel) {
    std::vector<uint8_t> head;
    if (uint64_t{rel} + 16 > root.size || !readBytes(f, root.offset + rel, head, 16))
        return std::nullopt;
    const uint32_t n = uint32_t{loadLE16(&head[12])} + loadLE16(&head[14]);
    if (uint64_t{rel} + 16 + 8ull * n > root.size) return std::nullopt;
    std::vector<uint8_t> raw;
    if (!readBytes(f, root.offset + rel + 16, raw, 8 * size_t(n))) return std::nullopt;
    std::vector<DirEntry> entries(n);
    for (uint32_t i = 0; i < n; ++i)
        entries[i] = {loadLE32(&raw[8 * i]), loadLE32(&raw[8 * i + 4])};
    return entries;
}

// The resource tree of a PE image: its section map and the tree's root.
struct PeResources {
    PeImage image;
    Span root;
};

std::optional<PeResources> openPeResources(RandomAccessFile& f, uint64_t pe) {
    std::vector<uint8_t> coff, opt, table;
    if (!readBytes(f, pe + 4, coff, 20)) return std::nullopt;
    const uint32_t sectionCount = loadLE16(&coff[2]);
    const uint32_t optSize = loadLE16(&coff[16]);
    if (!readBytes(f, pe + 24, opt, std::min<uint32_t>(optSize, 240))) return std::nullopt;
    if (opt.size() < 2) return std::nullopt;
    const uint16_t magic = loadLE16(&opt[0]);
    const size_t dirs = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    if (dirs == 0 || opt.size() < dirs + 24 || loadLE32(&opt[dirs - 4]) < 3) return std::nullopt;
    const uint32_t resourceRva = loadLE32(&opt[dirs + 16]);
    if (resourceRva == 0 || sectionCount > kMaxSections) return std::nullopt;

    if (!readBytes(f, pe + 24 + optSize, table, 40 * size_t(sectionCount))) return std::nullopt;
    std::vector<Section> sections;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint8_t* s = &table[40 * i];
        sections.push_back({loadLE32(s + 12), loadLE32(s + 8), loadLE32(s + 16), loadLE32(s + 20)});
    }
    PeImage image(f, std::move(sections));
    const std::optional<Span> root = image.map(resourceRva);
    if (!root) return std::nullopt;
    return PeResources{std::move(image), *root};
}

// The first language of a resource of `type`: the one named `name` when given (else the
// preferred name when present, else the first).
std::optional<Span> findPeResource(RandomAccessFile& f, const PeResources& r, uint16_t type,
                                   std::optional<uint32_t> name, bool nameRequired) {
    const auto types = readDirectory(f, r.root, 0);
    if (!types) return std::nullopt;
    const auto typeEntry = std::find_if(types->begin(), types->end(), [type](const DirEntry& e) {
        return e.isId() && e.name == type && e.isDir();
    });
    if (typeEntry == types->end()) return std::nullopt;
    const auto names = readDirectory(f, r.root, typeEntry->target());
    if (!names || names->empty()) return std::nullopt;
    auto nameEntry = std::find_if(names->begin(), names->end(), [name](const DirEntry& e) {
        return name && e.isId() && e.name == *name;
    });
    if (nameEntry == names->end()) {
        if (nameRequired) return std::nullopt;
        nameEntry = names->begin();
    }
    if (!nameEntry->isDir()) return std::nullopt;
    const auto languages = readDirectory(f, r.root, nameEntry->target());
    if (!languages || languages->empty() || languages->front().isDir()) return std::nullopt;

    std::vector<uint8_t> data;
    const uint32_t dataEntry = languages->front().target();
    if (uint64_t{dataEntry} + 16 > r.root.size ||
        !readBytes(f, r.root.offset + dataEntry, data, 16))
        return std::nullopt;
    const std::optional<Span> resource = r.image.map(loadLE32(&data[0]));
    const uint32_t size = loadLE32(&data[4]);
    if (!resource || size > resource->size || size > kMaxResourceSize) return std::nullopt;
    return Span{resource->offset, size};
}

std::optional<Span> findPeVersion(RandomAccessFile& f, uint64_t pe) {
    const std::optional<PeResources> r = openPeResources(f, pe);
    if (!r) return std::nullopt;
    // RT_VERSION, VS_VERSION_INFO (1) when it is there.
    return findPeResource(f, *r, kRtVersion, 1, false);
}

// ---- NE ----------------------------------------------------------------------------------

std::optional<Span> findNeVersion(RandomAccessFile& f, uint64_t ne) {
    std::vector<uint8_t> head, table;
    if (!readBytes(f, ne, head, 0x28)) return std::nullopt;
    const uint32_t tableStart = loadLE16(&head[0x24]);
    const uint32_t tableEnd = loadLE16(&head[0x26]);  // the resident-name table follows
    if (tableEnd <= tableStart) return std::nullopt;
    if (!readBytes(f, ne + tableStart, table, tableEnd - tableStart)) return std::nullopt;
    if (table.size() < 2) return std::nullopt;
    const uint32_t shift = loadLE16(&table[0]);
    if (shift > 24) return std::nullopt;
    for (size_t pos = 2; pos + 2 <= table.size();) {
        const uint16_t type = loadLE16(&table[pos]);
        if (type == 0 || pos + 8 > table.size()) break;
        const size_t count = loadLE16(&table[pos + 2]);
        pos += 8;
        if (pos + 12 * count > table.size()) break;
        if (type == kNeRtVersion && count > 0) {
            const uint64_t offset = uint64_t{loadLE16(&table[pos])} << shift;
            const uint64_t length = uint64_t{loadLE16(&table[pos + 2])} << shift;
            if (offset >= f.size()) return std::nullopt;
            // The length is rounded up to the alignment: the file may end sooner.
            const uint64_t size = std::min({length, f.size() - offset, uint64_t{kMaxResourceSize}});
            return Span{offset, static_cast<uint32_t>(size)};
        }
        pos += 12 * count;
    }
    return std::nullopt;
}

// ---- VS_VERSIONINFO ----------------------------------------------------------------------

size_t align4(size_t n) {
    return (n + 3) & ~size_t{3};
}

std::string utf16ToUtf8(std::span<const uint8_t> units) {
    std::string out;
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        char32_t u = loadLE16(&units[i]);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < units.size()) {
            const char32_t low = loadLE16(&units[i + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        appendUtf8(out, u);
    }
    return out;
}

class VersionTree {
  public:
    struct Node {
        size_t start = 0, end = 0;
        std::string key;  // ASCII keys as they are; others never match ours
        size_t value = 0, valueEnd = 0;
        size_t children = 0;
    };

    VersionTree(std::span<const uint8_t> bytes, bool wide) : b_(bytes), wide_(wide) {}

    std::optional<Node> node(size_t start, size_t limit) const {
        const size_t header = wide_ ? 6 : 4;
        if (start + header > limit) return std::nullopt;
        const size_t length = loadLE16(&b_[start]);
        if (length < header) return std::nullopt;
        Node n;
        n.start = start;
        n.end = std::min(start + length, limit);
        const size_t valueLength = loadLE16(&b_[start + 2]);
        const bool text = wide_ && loadLE16(&b_[start + 4]) == 1;
        size_t pos = start + header;
        if (wide_) {
            for (; pos + 1 < n.end && loadLE16(&b_[pos]) != 0; pos += 2)
                n.key += static_cast<char>(std::min<uint16_t>(loadLE16(&b_[pos]), 0x7F));
            pos += 2;
        } else {
            for (; pos < n.end && b_[pos] != 0; ++pos) n.key += static_cast<char>(b_[pos]);
            pos += 1;
        }
        n.value = std::min(align4(pos), n.end);
        n.valueEnd = std::min(n.value + (text ? 2 * valueLength : valueLength), n.end);
        n.children = std::min(align4(n.valueEnd), n.end);
        return n;
    }

    std::optional<Node> child(const Node& parent, std::string_view key) const {
        for (size_t pos = parent.children; pos < parent.end;) {
            const std::optional<Node> c = node(pos, parent.end);
            if (!c) return std::nullopt;
            if (equalsIgnoreAsciiCase(c->key, key)) return c;
            pos = align4(c->end);
        }
        return std::nullopt;
    }

    // A text value: up to its terminator, within the node whatever its value length says
    // (resource compilers disagree on whether it counts bytes or characters).
    std::string text(const Node& n) const {
        if (wide_) {
            size_t end = n.value;
            while (end + 1 < n.end && loadLE16(&b_[end]) != 0) end += 2;
            return toStoredText(utf16ToUtf8(b_.subspan(n.value, end - n.value)));
        }
        size_t end = n.value;
        while (end < n.end && b_[end] != 0) ++end;
        return std::string(reinterpret_cast<const char*>(&b_[n.value]), end - n.value);
    }

    std::span<const uint8_t> value(const Node& n) const {
        return b_.subspan(n.value, n.valueEnd - n.value);
    }

  private:
    std::span<const uint8_t> b_;
    bool wide_;
};

std::optional<VersionInfo> parseVersionResource(std::span<const uint8_t> bytes, bool wide) {
    const VersionTree tree(bytes, wide);
    const auto root = tree.node(0, bytes.size());
    if (!root) return std::nullopt;
    // Without a translation table there is no version information at all, even when the
    // fixed file information is there.
    const auto varInfo = tree.child(*root, "VarFileInfo");
    const auto translation = varInfo ? tree.child(*varInfo, "Translation") : std::nullopt;
    if (!translation || tree.value(*translation).size() < 4) return std::nullopt;
    const uint32_t pair = loadLE32(tree.value(*translation).data());
    char key[16];
    std::snprintf(key, sizeof key, "%08x", ((pair & 0xFFFFu) << 16) | (pair >> 16));

    VersionInfo info;
    const std::span<const uint8_t> fixed = tree.value(*root);
    if (fixed.size() >= 24 && loadLE32(fixed.data()) == kFixedInfoSignature) {
        info.productHigh = loadLE32(fixed.data() + 16);
        info.productLow = loadLE32(fixed.data() + 20);
    }
    const auto strings = tree.child(*root, "StringFileInfo");
    const auto table = strings ? tree.child(*strings, key) : std::nullopt;
    if (table) {
        if (const auto c = tree.child(*table, "CompanyName")) info.company = tree.text(*c);
        if (const auto d = tree.child(*table, "FileDescription")) info.description = tree.text(*d);
    }
    info.digits = packVersion(info.productHigh >> 16, info.productHigh & 0xFFFF,
                              info.productLow >> 16, info.productLow & 0xFFFF);
    return info;
}

}  // namespace

std::optional<VersionInfo> readVersion(RandomAccessFile& file) {
    std::vector<uint8_t> mz, signature;
    if (!readBytes(file, 0, mz, 64) || mz[0] != 'M' || mz[1] != 'Z') return std::nullopt;
    const uint64_t header = loadLE32(&mz[0x3C]);
    if (!readBytes(file, header, signature, 4)) return std::nullopt;
    std::optional<Span> resource;
    bool wide = true;
    if (std::memcmp(signature.data(), "PE\0\0", 4) == 0) {
        resource = findPeVersion(file, header);
    } else if (signature[0] == 'N' && signature[1] == 'E') {
        resource = findNeVersion(file, header);
        wide = false;
    }
    std::vector<uint8_t> bytes;
    if (!resource || !readBytes(file, resource->offset, bytes, resource->size)) return std::nullopt;
    return parseVersionResource(bytes, wide);
}

std::optional<std::vector<uint8_t>> readFirstIcon(RandomAccessFile& file, int wantedSize) {
    std::vector<uint8_t> mz, signature;
    if (!readBytes(file, 0, mz, 64) || mz[0] != 'M' || mz[1] != 'Z') return std::nullopt;
    const uint64_t header = loadLE32(&mz[0x3C]);
    if (!readBytes(file, header, signature, 4) || std::memcmp(signature.data(), "PE\0\0", 4) != 0)
        return std::nullopt;
    const std::optional<PeResources> r = openPeResources(file, header);
    if (!r) return std::nullopt;
    // The first icon group: GRPICONDIR {0, 1, count} then 14-byte entries naming RT_ICONs.
    const std::optional<Span> group = findPeResource(file, *r, kRtGroupIcon, std::nullopt, false);
    std::vector<uint8_t> dir;
    if (!group || group->size < 6 || !readBytes(file, group->offset, dir, group->size))
        return std::nullopt;
    if (loadLE16(&dir[0]) != 0 || loadLE16(&dir[2]) != 1) return std::nullopt;
    const size_t count = std::min<size_t>(loadLE16(&dir[4]), (dir.size() - 6) / 14);
    // The image nearest the wanted size, the most colours among equals.
    const uint8_t* best = nullptr;
    auto rank = [wantedSize](const uint8_t* e) {
        const int width = e[0] ? e[0] : 256;
        return std::pair(std::abs(width - wantedSize), -int(loadLE16(e + 6)));
    };
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &dir[6 + 14 * i];
        if (!best || rank(e) < rank(best)) best = e;
    }
    if (!best) return std::nullopt;
    const std::optional<Span> image = findPeResource(file, *r, kRtIcon, loadLE16(best + 12), true);
    std::vector<uint8_t> bits;
    if (!image || image->size == 0 || !readBytes(file, image->offset, bits, image->size))
        return std::nullopt;
    // An .ico file of that one image: ICONDIR, one ICONDIRENTRY, the image.
    std::vector<uint8_t> ico(22);
    storeLE16(&ico[2], 1);
    storeLE16(&ico[4], 1);
    std::memcpy(&ico[6], best, 8);  // width, height, colours, reserved, planes, bit count
    storeLE32(&ico[14], uint32_t(bits.size()));
    storeLE32(&ico[18], 22);
    ico.insert(ico.end(), bits.begin(), bits.end());
    return ico;
}

std::optional<std::vector<uint8_t>> readFirstIcon(const std::filesystem::path& path,
                                                  int wantedSize) {
    PosixRandomAccessFile file;
    if (!file.open(path)) return std::nullopt;
    return readFirstIcon(file, wantedSize);
}

std::optional<VersionInfo> readVersion(const std::filesystem::path& path) {
    PosixRandomAccessFile file;
    if (!file.open(path)) return std::nullopt;
    return readVersion(file);
}

}  // namespace orvanex
