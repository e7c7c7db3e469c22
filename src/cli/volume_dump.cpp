// orvanex-cli inspect FILE.cat: a volume file in readable form, for users and for us when
// a file looks wrong.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "catalog/encoding.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "cli/commands.h"

namespace orvanex::cli {

namespace {

using json = nlohmann::ordered_json;

// Names of a volume of foreign origin pass through macRomanForDisplay before decoding; all other
// names are decoded directly.
std::string displayName(std::string_view stored, uint8_t origin) {
    if (origin == vf::kOriginForeign) return fromStoredText(macRomanForDisplay(stored));
    return fromStoredText(stored);
}

// Both archive kinds print as "archive"; an unknown kind prints as hex, e.g. 42 gives "0x2A".
std::string kindName(uint8_t kind) {
    switch (kind) {
        case kKindVolume: return "volume";
        case kKindFolder: return "folder";
        case kKindArchive:
        case kKindArchive2: return "archive";
        case kKindApplication: return "application";
        case kKindDocument: return "document";
        default: {
            char text[8];
            std::snprintf(text, sizeof text, "0x%02X", kind);
            return text;
        }
    }
}

// The bytes are read from high to low, e.g. 0x41424344 gives "ABCD". If any byte falls outside
// printable ASCII, the whole code is shown as eight hex digits instead, e.g. 0x41424300 gives
// "0x41424300". Bytes of 0x80 and above become negative chars and so also fall back to hex.
std::string fourChars(uint32_t code) {
    if (code == 0) return {};
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((code >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
        text += c;
    }
    return text;
}

// A number that gives no pointer yields an empty text; otherwise only the bytes before the first
// NUL are kept.
std::string commentText(const RecordList& comments, int32_t number) {
    const uint8_t* p = comments.pointer(number);
    if (!p) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(p), size_t(comments.length(number)));
    return fromStoredText(bytes.substr(0, bytes.find('\0')));
}

json describeHeader(const VolumeFileImage& image) {
    // The header's first two four-byte groups, shown as raw text.
    return {{"magic", std::string(reinterpret_cast<const char*>(&image.header[0]), 4)},
            {"version", std::string(reinterpret_cast<const char*>(&image.header[4]), 4)},
            {"blocks", image.blockCount()},
            {"blockTable", image.blockTable()}};
}

json describeVolume(const VolumeRecord& v) {
    return {{"name", displayName(v.name().view(), v.origin())},
            {"label", displayName(v.label().view(), v.origin())},
            {"file", fromStoredText(v.fileName().view())},
            {"identifier", v.identifier()},
            {"origin", v.origin()},
            {"drive", v.driveNumber()},
            {"driveType", v.driveType()},
            {"serial", v.serial()},
            {"capacity", v.capacity()},
            {"free", v.freeSpace()},
            {"files", v.fileCount()},
            {"flags", v.flags()},
            {"state", v.state()},
            {"comment", v.commentNumber()},
            {"recordsSize", v.recordsSize()}};
}

json describeRecord(int32_t key, const ItemRecord& item, uint8_t origin) {
    json r = {{"key", key},
              {"length", item.length},
              {"level", item.level()},
              {"kind", kindName(item.kind)},
              {"state", item.state},
              {"flags", item.flags},
              {"size", item.sizeBytes()},
              {"count", item.count},
              {"name", displayName(item.name.view(), origin)},
              {"comment", item.commentNumber}};
    // Folders, and kinds whose name offset is zero, get no type, creator, dates or version. The
    // text output leaves those columns blank.
    if (item.kind != kKindFolder && itemNameOffset(item.kind) != 0) {
        r["type"] = fromStoredText(item.type.display());
        r["creator"] = fourChars(item.creator);
        r["created"] = isoDate(item.created);
        r["modified"] = isoDate(item.modified);
        r["version"] = formatVersion(item.version);
    }
    return r;
}

json describeComment(const RecordList& comments, int32_t n) {
    return {{"number", n}, {"text", commentText(comments, n)}};
}

// Strings print without quotes; any other value prints as its JSON form.
std::string text(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// What one document of the whole file would print, written part by part: a volume of a
// million records is never held as one document (a few hundred bytes of it per record).
class JsonPrinter {
  public:
    // Calls must come in order: members and begin/endArray pairs, then end() once. The first
    // member opens the object.
    explicit JsonPrinter(std::ostream& out) : out_(out) {}

    void member(const char* key, const json& value) {
        out_ << (members_++ ? ",\n  \"" : "{\n  \"") << key << "\": ";
        write(value, 1);
    }
    void beginArray(const char* key) {
        // Each array counts its own elements from zero, so the first element is never preceded by
        // a comma.
        out_ << (members_++ ? ",\n  \"" : "{\n  \"") << key << "\": [";
        elements_ = 0;
    }
    void element(const json& value) {
        out_ << (elements_++ ? ",\n    " : "\n    ");
        write(value, 2);
    }
    // An array that got no elements closes as "[]" on the same line.
    void endArray() { out_ << (elements_ ? "\n  ]" : "]"); }
    void end() { out_ << "\n}\n"; }

  private:
    // Indented as it would stand at `depth` in the whole document. Texts are escaped in
    // dump(), so every line break in its output is one of the layout.
    void write(const json& value, int depth) {
        // Names of Linux files may be any bytes: never let one stop the output.
        const std::string dumped = value.dump(2, ' ', false, json::error_handler_t::replace);
        // dump() indents as if at top level, so every line after the first gets 2·depth extra
        // spaces. At depth 1, "{\n  \"a\": 1\n}" becomes "{\n    \"a\": 1\n  }".
        const std::string indent(size_t(2 * depth), ' ');
        size_t from = 0;
        for (size_t at; (at = dumped.find('\n', from)) != std::string::npos; from = at + 1)
            out_.write(dumped.data() + from, std::streamsize(at + 1 - from)) << indent;
        out_.write(dumped.data() + from, std::streamsize(dumped.size() - from));
    }

    std::ostream& out_;
    int members_ = 0;
    int elements_ = 0;
};

void printJson(const VolumeFileImage& image, std::ostream& out) {
    const VolumeRecord v = image.volume();
    JsonPrinter printer(out);
    printer.member("header", describeHeader(image));
    printer.member("volume", describeVolume(v));
    printer.beginArray("records");
    // Each record is described and written as the walk reaches it, so only one record's JSON
    // exists at a time.
    walkRecords(image.records, v.origin(), [&](int32_t key, const ItemRecord& item) {
        printer.element(describeRecord(key, item, v.origin()));
    });
    printer.endArray();
    printer.beginArray("comments");
    // Comments are numbered from 1 up to and including count().
    for (int32_t n = 1; n <= image.comments.count(); ++n)
        printer.element(describeComment(image.comments, n));
    printer.endArray();
    printer.end();
}

void printText(const VolumeFileImage& image, std::ostream& out) {
    const VolumeRecord v = image.volume();
    const json h = describeHeader(image);
    out << "header\n  magic " << text(h["magic"]) << " " << text(h["version"]) << ", "
        << h["blocks"].get<int>() << " block(s):";
    for (const auto& entry : h["blockTable"]) out << " " << entry.get<uint32_t>();
    out << "\nvolume\n";
    const json volume = describeVolume(v);
    // Keys are padded to 12 columns; a key of 12 characters or more is followed by a single space.
    for (const auto& [key, value] : volume.items())
        out << "  " << key << std::string(key.size() < 12 ? 12 - key.size() : 1, ' ') << text(value)
            << "\n";
    out << "records\n";
    // Shared by the heading and every row. snprintf cuts a row at 159 characters, which is why the
    // name is written separately after the buffer.
    char line[160];
    std::snprintf(line, sizeof line,
                  "  %8s %5s %-11s %5s %5s %14s %7s %-4s %-4s %-10s %-10s %-7s %4s  %s\n", "key",
                  "level", "kind", "state", "flags", "size", "count", "type", "crea", "created",
                  "modified", "version", "cmt", "name");
    out << line;
    walkRecords(image.records, v.origin(), [&](int32_t key, const ItemRecord& item) {
        const json r = describeRecord(key, item, v.origin());
        // Gives an empty text for members that describeRecord left out.
        auto field = [&r](const char* name) { return r.contains(name) ? text(r[name]) : ""; };
        std::snprintf(line, sizeof line,
                      "  %8d %5d %-11s  0x%02X  0x%02X %14llu %7u %-4s %-4s %-10s %-10s %-7s %4u  ",
                      r["key"].get<int>(), r["level"].get<int>(), field("kind").c_str(),
                      r["state"].get<unsigned>(), r["flags"].get<unsigned>(),
                      static_cast<unsigned long long>(r["size"].get<uint64_t>()),
                      r["count"].get<unsigned>(), field("type").c_str(), field("creator").c_str(),
                      field("created").c_str(), field("modified").c_str(), field("version").c_str(),
                      r["comment"].get<unsigned>());
        out << line << text(r["name"]) << "\n";
    });
    out << "comments\n";
    for (int32_t n = 1; n <= image.comments.count(); ++n)
        out << "  " << n << ": " << commentText(image.comments, n) << "\n";
}

int run(const std::string& path, bool asJson) {
    VolumeFileImage image;
    // The whole file is checked before anything is printed: a damaged file is reported,
    // never shown as a shorter whole. The walk for the output then meets no fault.
    const VolumeReadResult result = readVolumeFile(std::filesystem::path(path), image);
    // EmptyRecords still counts as readable: the volume is printed with no records. Every other
    // status returns kExitBadFile before any output.
    if (result.status != VolumeReadStatus::Ok && result.status != VolumeReadStatus::EmptyRecords) {
        std::cerr << "orvanex-cli: " << path << ": " << result.error << "\n";
        return kExitBadFile;
    }
    if (asJson)
        printJson(image, std::cout);
    else
        printText(image, std::cout);
    // Trailing bytes are only reported on stderr after the output; the exit code stays kExitOk.
    if (result.trailingBytes > 0)
        std::cerr << "orvanex-cli: " << path << ": " << result.trailingBytes
                  << " bytes after the comment list\n";
    return kExitOk;
}

}  // namespace

std::string isoDate(DayNumber day) {
    const int64_t t = decodeDayNumber(day);
    // A decoded value of 0 means no date and gives an empty text. Otherwise the value is formatted
    // as a calendar day in UTC, so the local time zone never shifts the day.
    if (t == 0) return {};
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

void registerInspect(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("inspect", "Show a volume file (.cat) in readable form");
    auto path = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "The volume file")->required();
    cmd->add_flag("--json", *asJson, "One JSON document: header, volume, records, comments");
    cmd->callback([path, asJson, &exitCode] { exitCode = run(*path, *asJson); });
}

}  // namespace orvanex::cli
