// orvanex-cli ls and tree: what was catalogued of a volume, in the browser's order. Both read
// the volume through the reader's checked walk, so a damaged file gives one line on stderr
// and exit code 2, never a part of the listing.
#include <algorithm>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "browser/level_sort.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"

namespace orvanex::cli {

namespace {

using Json = nlohmann::ordered_json;

Json describe(const ItemInfo& info, int level) {
    Json j = {{"key", info.itemKey},
              {"level", level},
              {"name", fromStoredText(info.displayName())},
              {"kind", kindText(info.kind())},
              {"size", info.sizeBytes()},
              {"files", info.count},
              {"masked", info.masked()}};
    if (info.kind() != kKindFolder) {
        j["type"] = fromStoredText(info.typeText());
        j["created"] = isoDate(info.created);
        j["modified"] = isoDate(info.modified);
        j["version"] = formatVersion(info.version);
    }
    return j;
}

void printText(const ItemInfo& info, int indent) {
    std::cout << std::string(size_t(indent) * 2, ' ')
              << escapeControls(fromStoredText(info.displayName())) << "\t" << kindText(info.kind())
              << "\t" << FormatSize64(info.sizeBytes(), kGroupDigits) << "\t"
              << formatDate(info.modifiedTime()) << "\t"
              << escapeControls(fromStoredText(info.typeText())) << "\t"
              << formatVersion(info.version) << "\n";
}

// The direct contents of `folderKey` (-1: the volume's top), sorted as the browser sorts
// the level, each followed by what it holds when `deep`. Only the levels above the one
// being printed are held, however large the volume.
void listLevel(VolumeReader& reader, int32_t folderKey, int16_t sortType, bool deep, int level,
               bool asJson, Json& out) {
    const std::vector<LevelElement> elements = sortedChildren(reader, folderKey, sortType, true);
    for (const LevelElement& e : elements) {
        // Decoded one at a time: what is below it moves the reader's cursor.
        ItemInfo info;
        if (!reader.seek(e.key) || !decodeItemInfo(reader, info)) continue;
        if (asJson)
            out.push_back(describe(info, level));
        else
            printText(info, level - 1);
        const uint8_t kind = info.kind();
        if (deep && (kind == kKindFolder || isArchiveKind(kind)))
            listLevel(reader, e.key, sortType, true, level + 1, asJson, out);
    }
}

struct ListArgs {
    std::vector<std::string> args;
    bool json = false;
};

int list(const std::string& catalogOption, const ListArgs& a, bool deep) {
    CatalogContext ctx;
    auto opened = ctx.openVolumeNamed(catalogOption, a.args.at(0));
    if (!opened.reader) return opened.exitCode;
    const std::string path = !deep && a.args.size() > 1 ? a.args[1] : "";
    const auto key = itemKeyAtPath(*opened.reader, path);
    if (!key) {
        std::cerr << "orvanex-cli: no folder " << path << " in the volume\n";
        return kExitNotFound;
    }
    Json out = Json::array();
    listLevel(*opened.reader, *key, int16_t(ctx.settings.sortType), deep, 1, a.json, out);
    if (a.json) std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return kExitOk;
}

}  // namespace

std::optional<int32_t> itemKeyAtPath(VolumeReader& reader, const std::string& path) {
    int32_t key = -1;
    std::string rest = path;
    std::replace(rest.begin(), rest.end(), '\\', '/');
    for (size_t start = 0; start < rest.size();) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        const std::string name = toStoredText(rest.substr(start, end - start));
        start = end + 1;
        if (name.empty()) continue;
        std::optional<int32_t> found;
        forEachChild(reader, key, [&](VolumeReader& r) {
            ItemInfo info;
            if (decodeItemInfo(r, info) && ComparePString(info.name.view(), name) == 0)
                found = r.cursor();
            return !found;
        });
        if (!found) return std::nullopt;
        key = *found;
    }
    return key;
}

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](const char* prefix, unsigned byte) {
        static const char kHex[] = "0123456789ABCDEF";
        out += prefix;
        out += kHex[(byte >> 4) & 15];
        out += kHex[byte & 15];
    };
    // Read as UTF-8 by the one decoder, so that a C1 control is seen as the character it is
    // and a byte that is no part of a character (a name in a legacy encoding) as a byte:
    // shown as it is, 0x9B would start a control sequence on a terminal that takes 8 bits.
    const std::u32string characters =
        storedCodePoints(std::string(kRawTextMarker).append(text.data(), text.size()));
    for (const char32_t u : characters) {
        if (u >= kRawByteBase)
            escape("\\x", unsigned(u - kRawByteBase));
        else if (u == '\\')
            out += "\\\\";  // so that an escape in the output always was one in the name
        else if (u == '\t')
            out += "\\t";
        else if (u == '\n')
            out += "\\n";
        else if (u == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7F)
            escape("\\x", unsigned(u));
        else if (u >= 0x80 && u <= 0x9F)
            escape("\\u00", unsigned(u));
        else
            appendUtf8(out, u);
    }
    return out;
}

void registerListing(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto lsArgs = std::make_shared<ListArgs>();
    auto* ls =
        app.add_subcommand("ls", "List a folder of a catalogued volume, as the browser sorts it");
    ls->add_option("VOLUME PATH", lsArgs->args)->required()->expected(1, 2);
    ls->add_flag("--json", lsArgs->json,
                 "One JSON array: key, level, name, kind, size, files, masked, and for files "
                 "type, created, modified, version");
    ls->callback(
        [lsArgs, &catalogOption, &exitCode] { exitCode = list(catalogOption, *lsArgs, false); });

    auto treeArgs = std::make_shared<ListArgs>();
    auto* tree = app.add_subcommand("tree", "Show a whole catalogued volume, indented by level");
    tree->add_option("VOLUME", treeArgs->args)->required()->expected(1);
    tree->add_flag("--json", treeArgs->json, "One JSON array of every element, as ls --json");
    tree->callback(
        [treeArgs, &catalogOption, &exitCode] { exitCode = list(catalogOption, *treeArgs, true); });
}

const char* kindText(uint8_t kind) {
    switch (kind) {
        case kKindVolume: return "volume";
        case kKindFolder: return "dossier";
        case kKindArchive:
        case kKindArchive2: return "archive";
        case kKindApplication: return "application";
        case kKindDocument: return "document";
        default: return "?";
    }
}

}  // namespace orvanex::cli
