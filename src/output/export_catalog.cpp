#include "output/export_catalog.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#include "catalog/byte_order.h"
#include "catalog/catalog.h"
#include "catalog/encoding.h"
#include "catalog/text_codec.h"
#include "catalog/volume_format.h"
#include "catalog/volume_reader.h"

namespace orvanex {

namespace fs = std::filesystem;

ExportSettings exportSettingsFrom(const OutputSettings& s) {
    ExportSettings e;
    e.mode = int32_t(s.mode);
    e.withApplications = s.appli;
    e.withArchives = s.archive;
    e.withDocuments = s.document;
    e.withFolders = s.folder;
    e.fieldVolume = s.volume;
    e.fieldSize = s.size;
    e.fieldVersion = s.version;
    e.fieldModified = s.modifDate;
    e.fieldCreated = s.creatDate;
    e.fieldType = s.type;
    e.fieldLevel = s.level;
    e.fieldPath = s.path;
    e.noSubLevels = s.noSubLevel;
    e.showLevel = s.showLevel;
    e.withoutCategory = s.withoutCat;
    e.folderKey = int32_t(s.folderPos);
    e.folderLevel = int32_t(s.folderLevel);
    e.volumeId = int32_t(s.codeVolume);
    e.categoryPath = s.category.text;
    return e;
}

OutputSettings toOutputSettings(const ExportSettings& e) {
    OutputSettings s;
    s.mode = uint32_t(e.mode);
    s.appli = e.withApplications;
    s.archive = e.withArchives;
    s.document = e.withDocuments;
    s.folder = e.withFolders;
    s.volume = e.fieldVolume;
    s.size = e.fieldSize;
    s.version = e.fieldVersion;
    s.modifDate = e.fieldModified;
    s.creatDate = e.fieldCreated;
    s.type = e.fieldType;
    s.level = e.fieldLevel;
    s.path = e.fieldPath;
    s.noSubLevel = e.noSubLevels;
    s.showLevel = e.showLevel;
    s.withoutCat = e.withoutCategory;
    s.folderPos = uint32_t(e.folderKey);
    s.folderLevel = uint32_t(e.folderLevel);
    s.codeVolume = uint32_t(e.volumeId);
    s.category.text = e.categoryPath;
    return s;
}

namespace {

// A category folder as compared: normal form, no separator at the end.
std::string comparablePath(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// How stored texts go out: as they are, or in UTF-8 through a table made once per export.
class TextConverter {
  public:
    explicit TextConverter(ExportEncoding encoding) : utf8_(encoding == ExportEncoding::Utf8) {
        if (!utf8_) return;
        // Each byte of a stored name in UTF-8, for our own volumes and for the Mac OS Roman
        // names of foreign ones.
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, char(b));
            own_[size_t(b)] = fromStoredText(one);
            foreign_[size_t(b)] = fromStoredText(b < 0x80 ? one : macRomanForDisplay(one));
        }
    }

    // Appends a stored text; a marked text gives back its original bytes in UTF-8.
    void append(std::string& out, std::string_view stored, bool foreign) const {
        if (!utf8_) {
            out.append(stored);
            return;
        }
        if (isRawStoredText(stored)) {
            out.append(stored.substr(kRawTextMarker.size()));
            return;
        }
        const auto& table = foreign ? foreign_ : own_;
        for (char c : stored) {
            if (uint8_t(c) < 0x80 && !foreign)
                out.push_back(c);
            else
                out.append(table[uint8_t(c)]);
        }
    }

  private:
    bool utf8_;
    std::array<std::string, 256> own_, foreign_;
};

// The export's lines, built in one buffer that goes to the sink in large pieces: a
// million items cost no allocation each.
class LineWriter {
  public:
    LineWriter(ByteSink& sink, ExportEncoding encoding) : sink_(sink), converter_(encoding) {
        buffer_.reserve(kFlushAt + 4096);
    }

    void raw(std::string_view text) { buffer_.append(text); }
    void raw(char c) { buffer_.push_back(c); }
    void tab() { buffer_.push_back('\t'); }
    void endLine() {
        buffer_.append("\r\n");
        if (buffer_.size() >= kFlushAt) flush();
    }
    void text(std::string_view stored, bool foreign) {
        converter_.append(buffer_, stored, foreign);
    }
    const TextConverter& converter() const { return converter_; }

    // "1 234 567": digits grouped by three with spaces, as every list of the program shows
    // sizes (FormatSize64 with kGroupDigits), made here without a string per number.
    void groupedNumber(uint64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const size_t n = size_t(end - digits);
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) buffer_.push_back(' ');
            buffer_.push_back(digits[i]);
        }
    }
    void number(uint64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        buffer_.append(digits, size_t(end - digits));
    }

    // "%d/%m/%y" of a day number, empty when none. formatDate asks the time zone each
    // time; a volume holds few distinct days, so each is formatted once per export.
    void date(DayNumber day) {
        const int64_t time = decodeDayNumber(day);
        if (time == 0) return;
        if (!dates_) dates_ = std::make_unique<std::array<std::array<char, 10>, 65536>>();
        auto& cached = (*dates_)[day];
        if (cached[0] == 0) {
            const std::string text = formatDate(time);
            const size_t n = std::min<size_t>(text.size(), 8);
            std::memcpy(cached.data() + 1, text.data(), n);
            cached[0] = char(n + 1);  // the length plus one, so 0 stays "not made yet"
        }
        buffer_.append(cached.data() + 1, size_t(cached[0] - 1));
    }

    bool flush() {
        if (!buffer_.empty() && ok_) {
            ok_ = sink_.write(buffer_.data(), buffer_.size());
            bytes_ += buffer_.size();
        }
        buffer_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }
    uint64_t bytes() const { return bytes_ + buffer_.size(); }

  private:
    static constexpr size_t kFlushAt = 1 << 16;
    ByteSink& sink_;
    TextConverter converter_;
    bool ok_ = true;
    uint64_t bytes_ = 0;
    std::string buffer_;
    std::unique_ptr<std::array<std::array<char, 10>, 65536>> dates_;
};

// The "\" path of the folders and archives that hold the record being walked, each
// component's start kept so that going up a level costs no search.
class ContainerPath {
  public:
    explicit ContainerPath(const TextConverter& converter) : converter_(converter) {
        text_.reserve(64 * 260);
        starts_.reserve(vf::kMaxLevel + 2);
    }
    void push(std::string_view stored, bool foreign) {
        starts_.push_back(text_.size());
        text_.push_back('\\');
        converter_.append(text_, stored, foreign);
    }
    void drop(int count) {
        for (; count > 0 && !starts_.empty(); --count) {
            text_.resize(starts_.back());
            starts_.pop_back();
        }
    }
    std::string_view view() const { return text_; }

  private:
    const TextConverter& converter_;
    std::string text_;
    std::vector<size_t> starts_;
};

std::string_view storedName(const uint8_t* record, int offset) {
    return {reinterpret_cast<const char*>(record + offset + 1), record[offset]};
}

class Exporter {
  public:
    Exporter(Catalog& catalog, const ExportSettings& settings, ByteSink& sink,
             ExportEncoding encoding, const ExportPump& pump)
        : catalog_(catalog),
          s_(settings),
          out_(sink, encoding),
          path_(out_.converter()),
          pump_(pump) {}

    ExportReport run() {
        if (s_.mode == ExportSettings::kVolumeList)
            out_.raw("Nom\tTaille\tDisponible\tFichiers\r\n");
        int32_t first = 1, last = catalog_.volumeCount();
        if (s_.mode == ExportSettings::kVolume || s_.mode == ExportSettings::kFolder) {
            first = last = catalog_.findVolume(s_.volumeId);  // 0: the volume is gone
            if (first == 0) last = -1;
        }
        for (int32_t position = first; position <= last && out_.ok(); ++position) {
            if (s_.mode == ExportSettings::kCategory && !exportTakesVolume(catalog_, s_, position))
                continue;
            exportVolume(catalog_.descriptor(position));
        }
        report_.written = out_.flush();
        report_.bytes = out_.bytes();
        return std::move(report_);
    }

  private:
    void exportVolume(const VolumeDescriptor& d) {
        const VolumeRecord& r = d.record;
        const bool foreign = r.origin() == vf::kOriginForeign;
        label_ = r.label().str();
        out_.text(label_, foreign);
        out_.raw(" (volume)\t");
        out_.groupedNumber(r.capacity());
        out_.tab();
        out_.groupedNumber(r.freeSpace());
        out_.tab();
        out_.number(r.fileCount());
        out_.endLine();
        ++report_.volumes;
        if (s_.mode == ExportSettings::kVolumeList) return;

        VolumeReadResult why;
        std::unique_ptr<VolumeReader> reader = catalog_.openVolumeChecked(d.id(), why);
        if (!reader) {
            // A volume without items is whole; any other refusal is a file we could not read.
            if (why.status != VolumeReadStatus::EmptyRecords)
                report_.unreadable.push_back({d.id(), r.name().str()});
            return;
        }
        walk(reader->records(), foreign);
    }

    bool kindTicked(uint8_t kind) const {
        switch (kind) {
            case kKindFolder: return s_.withFolders;
            case kKindArchive:
            case kKindArchive2: return s_.withArchives;
            case kKindApplication: return s_.withApplications;
            case kKindDocument: return s_.withDocuments;
            default: return false;
        }
    }

    // Every record once, in file order. The reader's load checked each record's length,
    // name and nesting, so the walk reads them as they lie.
    void walk(const ByteBuffer& records, bool foreign) {
        const uint8_t* base = records.data();
        const int32_t size = records.size();
        const bool folderMode = s_.mode == ExportSettings::kFolder;
        path_.drop(vf::kMaxLevel + 1);
        int previousLevel = 0;
        bool previousContainer = false;
        for (int32_t key = 0; key + vf::kItemCommonSize <= size && out_.ok();) {
            const uint8_t* p = base + key;
            const uint16_t length = loadBE16(p);
            if (length == 0) break;
            const uint8_t kind = p[vf::kItemKind] & 0x70;
            const int level = p[vf::kItemState] & vf::kStateLevelMask;
            // Up one component per level gone up, and one more when the record before was
            // a folder or an archive that ended there.
            int up = level < previousLevel ? previousLevel - level : 0;
            if (level <= previousLevel && previousContainer) ++up;
            path_.drop(up);
            const int nameAt = itemNameOffset(kind);
            const bool folder = kind == kKindFolder;
            const bool archive = isArchiveKind(kind);
            if (folder) path_.push(storedName(p, nameAt), foreign);

            bool written = nameAt != 0 && kindTicked(kind);
            if (folderMode) {
                if (key <= s_.folderKey)
                    written = false;
                else if (level <= s_.folderLevel)
                    break;  // the folder's contents end here
            }
            if (s_.noSubLevels && level != s_.folderLevel + 1) written = false;
            if (written) itemLine(p, kind, level, nameAt, foreign);

            if (archive) path_.push(storedName(p, nameAt), foreign);
            previousLevel = level;
            previousContainer = folder || archive;
            key += length;
            if (pump_) pump_();
        }
    }

    void itemLine(const uint8_t* p, uint8_t kind, int level, int nameAt, bool foreign) {
        const bool folder = kind == kKindFolder;
        if (s_.showLevel)
            for (int i = 0; i < level; ++i) out_.raw('>');
        out_.text(storedName(p, nameAt), foreign);
        if (s_.fieldVolume) {
            out_.tab();
            out_.text(label_, foreign);
        }
        if (s_.fieldSize) {
            out_.tab();
            out_.groupedNumber(decodeStoredSize(loadBE32(p + vf::kItemSize),
                                                p[vf::kItemFlags] & vf::kFlagSizeInKb));
        }
        if (s_.fieldVersion) {
            out_.tab();
            if (kind == kKindApplication) {
                const uint16_t version = loadBE16(p + vf::kAppVersion);
                for (int shift = 12; version != 0 && shift >= 0; shift -= 4) {
                    out_.raw(char('0' + ((version >> shift) & 0xF)));
                    if (shift) out_.raw('.');
                }
            } else {
                out_.raw('-');
            }
        }
        if (s_.fieldModified) {
            out_.tab();
            folder ? out_.raw('-') : out_.date(loadBE16(p + vf::kFileModified));
        }
        if (s_.fieldCreated) {
            out_.tab();
            folder ? out_.raw('-') : out_.date(loadBE16(p + vf::kFileCreated));
        }
        if (s_.fieldType) {
            out_.tab();
            folder ? out_.raw("Dossier") : typeText(p, foreign);
        }
        if (s_.fieldLevel) {
            out_.tab();
            out_.number(uint64_t(level));
        }
        if (s_.fieldPath) {
            out_.tab();
            out_.raw(path_.view());
        }
        out_.endLine();
        ++report_.items;
    }

    // Our own volumes keep the four characters reversed; foreign ones in reading order.
    // The text ends at the first zero byte, and a fourth character that is a space goes.
    void typeText(const uint8_t* p, bool foreign) {
        char chars[4];
        for (int i = 0; i < 4; ++i)
            chars[i] = char(foreign ? p[vf::kFileType + i] : p[vf::kFileType + 3 - i]);
        size_t n = 0;
        while (n < 4 && chars[n] != 0) ++n;
        if (n == 4 && chars[3] == ' ') n = 3;
        out_.text(std::string_view(chars, n), foreign);
    }

    Catalog& catalog_;
    const ExportSettings& s_;
    LineWriter out_;
    ContainerPath path_;
    const ExportPump& pump_;
    ExportReport report_;
    std::string label_;
};

}  // namespace

bool exportTakesVolume(const Catalog& catalog, const ExportSettings& s, int32_t position) {
    // An empty text is the first entry of the list, as the catalog root is.
    const fs::path chosen =
        s.categoryPath.empty() ? catalog.root() : fs::path(fromStoredText(s.categoryPath));
    const std::string category = comparablePath(catalog.descriptor(position).category);
    const std::string wanted = comparablePath(chosen);
    if (s.withoutCategory) return category == wanted;
    return category == wanted ||
           (category.size() > wanted.size() && category.compare(0, wanted.size(), wanted) == 0 &&
            (category[wanted.size()] == '/' || wanted == "/"));
}

ExportReport ExportCatalog(Catalog& catalog, const ExportSettings& settings, ByteSink& sink,
                           ExportEncoding encoding, const ExportPump& pump) {
    Exporter exporter(catalog, settings, sink, encoding, pump);
    ExportReport report = exporter.run();
    if (!report.written) report.error = "write error";
    return report;
}

ExportReport exportCatalogToFile(Catalog& catalog, const ExportSettings& settings,
                                 const fs::path& file, ExportEncoding encoding,
                                 const ExportPump& pump) {
    AtomicFileWriter writer;
    if (!writer.open(file)) {
        ExportReport report;
        report.error = writer.error();
        return report;
    }
    ExportReport report = ExportCatalog(catalog, settings, writer, encoding, pump);
    if (report.written && !writer.commit()) report.written = false;
    if (!report.written) report.error = writer.error().empty() ? report.error : writer.error();
    return report;
}

}  // namespace orvanex
