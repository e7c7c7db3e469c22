/*
 * Maps the Settings structure to and from the registry-syntax store and manages the settings file
 * on disk. Each setting is one Field in a table built once. A Field holds its key and value name,
 * plus a load and a save function made by binary, dword, text, optionalText or optionalBytes,
 * which convert values through the Codec byte encodings. loadSettings and saveSettings walk that
 * table key by key. The file functions read text through readSettingsText, sort out missing,
 * refused, blank and foreign files, and write through AtomicFileWriter; saving merges into what
 * the file already holds, so values the table does not name survive.
 */
#include "catalog/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <type_traits>

#include "catalog/byte_order.h"
#include "catalog/io.h"
#include "catalog/layout.h"
#include "catalog/text_codec.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// ---- Field encodings: the bytes of each field as the settings store holds them ------------

template <typename T>
struct Codec;

// Each Codec fixes how many bytes a field's stored value has and copies it to and from exactly
// that many bytes. binary checks a value's size against kSize before calling get, so get can read
// kSize bytes without further checks.
template <>
struct Codec<uint8_t> {
    static constexpr size_t kSize = 1;
    static void put(const uint8_t& v, uint8_t* p) { *p = v; }
    static void get(const uint8_t* p, uint8_t& v) { v = *p; }
};
template <>
struct Codec<uint16_t> {
    static constexpr size_t kSize = 2;
    static void put(const uint16_t& v, uint8_t* p) { storeLE16(p, v); }
    static void get(const uint8_t* p, uint16_t& v) { v = loadLE16(p); }
};
template <>
struct Codec<uint32_t> {
    static constexpr size_t kSize = 4;
    static void put(const uint32_t& v, uint8_t* p) { storeLE32(p, v); }
    static void get(const uint8_t* p, uint32_t& v) { v = loadLE32(p); }
};
template <size_t N>
struct Codec<std::array<uint8_t, N>> {
    static constexpr size_t kSize = N;
    static void put(const std::array<uint8_t, N>& v, uint8_t* p) {
        std::copy(v.begin(), v.end(), p);
    }
    static void get(const uint8_t* p, std::array<uint8_t, N>& v) { std::copy(p, p + N, v.begin()); }
};
// Ten signed integers are stored as 40 bytes, four per element in array order, cast between signed
// and unsigned on the way.
template <>
struct Codec<std::array<int32_t, 10>> {
    static constexpr size_t kSize = 40;
    static void put(const std::array<int32_t, 10>& v, uint8_t* p) {
        for (size_t i = 0; i < 10; ++i) storeLE32(p + 4 * i, uint32_t(v[i]));
    }
    static void get(const uint8_t* p, std::array<int32_t, 10>& v) {
        for (size_t i = 0; i < 10; ++i) v[i] = int32_t(loadLE32(p + 4 * i));
    }
};
// Stored as left, top, right and bottom, four bytes each, 16 bytes in all.
template <>
struct Codec<WindowRect> {
    static constexpr size_t kSize = 16;
    static void put(const WindowRect& r, uint8_t* p) {
        storeLE32(p, uint32_t(r.left));
        storeLE32(p + 4, uint32_t(r.top));
        storeLE32(p + 8, uint32_t(r.right));
        storeLE32(p + 12, uint32_t(r.bottom));
    }
    static void get(const uint8_t* p, WindowRect& r) {
        r = {int32_t(loadLE32(p)), int32_t(loadLE32(p + 4)), int32_t(loadLE32(p + 8)),
             int32_t(loadLE32(p + 12))};
    }
};
// The buffer is zeroed first and fitStoredText is given N - 1 as its limit, which leaves room for
// a final zero. Reading stops at the first zero, or takes all N bytes when a value, for instance
// one edited by hand, has none.
template <size_t N>
struct Codec<FixedText<N>> {
    static constexpr size_t kSize = N;
    static void put(const FixedText<N>& v, uint8_t* p) {
        std::fill(p, p + N, 0);
        const std::string_view t = fitStoredText(v.text, N - 1);
        std::copy(t.begin(), t.end(), p);
    }
    static void get(const uint8_t* p, FixedText<N>& v) {
        v.text.assign(reinterpret_cast<const char*>(p),
                      reinterpret_cast<const char*>(std::find(p, p + N, uint8_t{0})));
    }
};

// ---- The table ---------------------------------------------------------------------------

struct Field {
    // key is a bare key name from kSaveOrder; keyPath adds the root to it. name is the value name
    // under that key.
    const char* key;
    const char* name;
    // load copies a matching value into Settings and otherwise leaves the member as it was; save
    // returning nullopt makes saveSettings remove the value.
    std::function<void(Settings&, const RegValue&)> load;
    std::function<std::optional<RegValue>(const Settings&)> save;  // none: delete the value
};

// T is the member type the accessor refers to, and it picks the Codec. The accessor takes a
// non-const Settings, so save casts away const only to read through it.
template <typename Get>
Field binary(const char* key, const char* name, Get get, RegType type = RegType::Binary) {
    using T = std::remove_reference_t<decltype(get(std::declval<Settings&>()))>;
    return {key, name,
            [get, type](Settings& s, const RegValue& v) {
                // A value of another type or size (a file edited by hand) is not taken.
                if (v.type == type && v.bytes.size() == Codec<T>::kSize)
                    Codec<T>::get(v.bytes.data(), get(s));
            },
            [get, type](const Settings& s) -> std::optional<RegValue> {
                // Save always produces a value of exactly kSize bytes, so every field made here is
                // written on each save.
                RegValue v{type, std::vector<uint8_t>(Codec<T>::kSize), {}};
                Codec<T>::put(get(const_cast<Settings&>(s)), v.bytes.data());
                return v;
            }};
}

// The same encoding under the DWORD type. parseData always gives a DWORD value four bytes, so such
// a field loads from a file only when its Codec is four bytes wide.
template <typename Get>
Field dword(const char* key, const char* name, Get get) {
    return binary(key, name, get, RegType::Dword);
}

// A string value: UTF-8 in the file, stored text in memory, at most `field` - 1 bytes.
template <typename Get>
Field text(const char* key, const char* name, Get get, size_t field = 261) {
    return {key, name,
            [get, field](Settings& s, const RegValue& v) {
                // The limit is checked on the converted text: with the default field of 261, a
                // value loads only when its stored form is at most 260 bytes. A longer value
                // leaves the setting as it was.
                const std::string stored = toStoredText(v.text);
                if (v.type == RegType::String && stored.size() < field) get(s) = stored;
            },
            [get](const Settings& s) -> std::optional<RegValue> {
                // Always written, empty text included, so an empty setting stays an empty value
                // rather than being removed.
                return RegValue{RegType::String, {}, fromStoredText(get(const_cast<Settings&>(s)))};
            }};
}

// The comment and marks criteria of a search exist only when the search had them.
template <typename Get>
Field optionalText(const char* key, const char* name, Get get) {
    return {key, name,
            [get](Settings& s, const RegValue& v) {
                // Unlike text, any length is taken here.
                if (v.type == RegType::String) get(s) = toStoredText(v.text);
            },
            [get](const Settings& s) -> std::optional<RegValue> {
                const auto& value = get(const_cast<Settings&>(s));
                // An absent criterion gives nullopt, so saveSettings removes the value instead of
                // writing an empty one.
                if (!value) return std::nullopt;
                return RegValue{RegType::String, {}, fromStoredText(*value)};
            }};
}

template <typename Get>
Field optionalBytes(const char* key, const char* name, Get get) {
    return {key, name,
            [get](Settings& s, const RegValue& v) {
                // Any number of bytes is taken, none included.
                if (v.type == RegType::Binary) get(s) = v.bytes;
            },
            [get](const Settings& s) -> std::optional<RegValue> {
                const auto& value = get(const_cast<Settings&>(s));
                if (!value) return std::nullopt;
                return RegValue{RegType::Binary, *value, {}};
            }};
}

// Builds the accessor that every field takes: a lambda returning a reference to the named member,
// so F(searchFile.mode) refers to s.searchFile.mode.
#define F(member)               \
    [](Settings & s) -> auto& { \
        return s.member;        \
    }

// The order within this table is the order in which a key's new value names are added to the
// store, since saveSettings walks the table once per key.
std::vector<Field> buildTable() {
    std::vector<Field> t = {
        binary("Analyse", "ScanVersions", F(scanVersions)),
        binary("Analyse", "UpdateApplications", F(updateApplications)),
        binary("Analyse", "ScanArchives", F(scanArchives)),
        binary("Analyse", "ReplaceConfirm", F(replaceConfirm)),
        binary("Analyse", "AutoScanStart", F(autoScanStart)),
        binary("Analyse", "AutoScanQuit", F(autoScanQuit)),
        binary("Analyse", "AutoScanPeriodic", F(autoScanPeriodic)),
        binary("Analyse", "AutoScanVolumes", F(autoScanVolumes)),
        dword("Analyse", "AutoScanDelay", F(autoScanDelay)),
        binary("Analyse", "ScanPictures", F(scanPictures)),
        binary("Analyse", "PictureTypes", F(pictureTypes)),
        dword("Analyse", "ThumbnailSize", F(thumbnailSize)),
        text("Analyse", "CatalogPath", F(catalogPath)),

        binary("Gui", "SortType", F(sortType)),
        binary("Gui", "nbCols", F(nbCols)),
        binary("Gui", "InfoBar", F(infoBar)),
        binary("Gui", "ToolBar", F(toolBar)),
        binary("Gui", "StatusBar", F(statusBar)),
        binary("Gui", "Personals", F(personals)),
        binary("Gui", "Masked", F(masked)),
        binary("Gui", "BrowserMax", F(browserMax)),
        binary("Gui", "CatalogMax", F(catalogMax)),
        binary("Gui", "CatInfoBar", F(catInfoBar)),
        binary("Gui", "CatToolBar", F(catToolBar)),
        binary("Gui", "CatStatusBar", F(catStatusBar)),
        binary("Gui", "PictureMax", F(pictureMax)),
        binary("Gui", "PictureInfoBar", F(pictureInfoBar)),
        binary("Gui", "PictureToolBar", F(pictureToolBar)),
        binary("Gui", "PictureStatusBar", F(pictureStatusBar)),
        binary("Gui", "PictureViewBy", F(pictureViewBy)),
        binary("Gui", "ThumbnailInfos", F(thumbnailInfos)),
        binary("Gui", "ThumbnailProp", F(thumbnailProp)),
        binary("Gui", "ThumbnailSubFolders", F(thumbnailSubFolders)),
        dword("Gui", "ThumbnailSize", F(displayThumbnailSize)),
        binary("Gui", "PictureScanPrev", F(pictureScanPrev)),
        binary("Gui", "InfoPalette", F(infoPalette)),
        binary("Gui", "BrowserPos", F(browserPos)),
        binary("Gui", "FindFilePos", F(findFilePos)),
        binary("Gui", "FindVolumePos", F(findVolumePos)),
        binary("Gui", "FindPicturePos", F(findPicturePos)),
        binary("Gui", "DuplicatePos", F(duplicatePos)),
        binary("Gui", "ItemDuplicatePos", F(itemDuplicatePos)),
        binary("Gui", "InfoPos", F(infoPos)),
        binary("Gui", "AppliPos", F(appliPos)),
        binary("Gui", "MarkPos", F(markPos)),
        binary("Gui", "CatalogPos", F(catalogPos)),
        binary("Gui", "PicturePos", F(picturePos)),

        binary("searchFile", "Mode", F(searchFile.mode)),
        binary("searchFile", "NameType", F(searchFile.nameType)),
        binary("searchFile", "Case", F(searchFile.caseSensitive)),
        binary("searchFile", "FilesOnly", F(searchFile.filesOnly)),
        binary("searchFile", "Type", F(searchFile.type)),
        binary("searchFile", "SizeMin", F(searchFile.sizeMin)),
        binary("searchFile", "SizeMax", F(searchFile.sizeMax)),
        binary("searchFile", "Volume", F(searchFile.volume)),
        binary("searchFile", "Position", F(searchFile.position)),
        binary("searchFile", "DateCreationMin", F(searchFile.dateCreationMin)),
        binary("searchFile", "DateCreationMax", F(searchFile.dateCreationMax)),
        binary("searchFile", "DateModifMin", F(searchFile.dateModifMin)),
        binary("searchFile", "DateModifMax", F(searchFile.dateModifMax)),
        binary("searchFile", "Name", F(searchFile.name)),
        binary("searchFile", "Category", F(searchFile.category)),
        optionalText("searchFile", "Comments", F(searchFile.comments)),
        optionalBytes("searchFile", "Marks", F(searchFile.marks)),

        binary("searchDuplicate", "OnlyApps", F(searchDuplicate.onlyApps)),
        binary("searchDuplicate", "CheckSize", F(searchDuplicate.checkSize)),
        binary("searchDuplicate", "CheckDate", F(searchDuplicate.checkDate)),
        binary("searchDuplicate", "CheckAutoExport", F(searchDuplicate.checkAutoExport)),
        binary("searchDuplicate", "Volume", F(searchDuplicate.volume)),
        binary("searchDuplicate", "CatInd", F(searchDuplicate.catInd)),
        binary("searchDuplicate", "Category", F(searchDuplicate.category)),

        binary("searchVolume", "Mode", F(searchVolume.mode)),
        binary("searchVolume", "NameType", F(searchVolume.nameType)),
        binary("searchVolume", "Case", F(searchVolume.caseSensitive)),
        binary("searchVolume", "Type", F(searchVolume.type)),
        binary("searchVolume", "SizeMin", F(searchVolume.sizeMin)),
        binary("searchVolume", "SizeMax", F(searchVolume.sizeMax)),
        binary("searchVolume", "FreeMin", F(searchVolume.freeMin)),
        binary("searchVolume", "FreeMax", F(searchVolume.freeMax)),
        binary("searchVolume", "UsedMin", F(searchVolume.usedMin)),
        binary("searchVolume", "UsedMax", F(searchVolume.usedMax)),
        binary("searchVolume", "Name", F(searchVolume.name)),
        binary("searchVolume", "Category", F(searchVolume.category)),
        optionalText("searchVolume", "Comments", F(searchVolume.comments)),
        optionalBytes("searchVolume", "Marks", F(searchVolume.marks)),

        binary("searchPicture", "Mode", F(searchPicture.mode)),
        binary("searchPicture", "NameType", F(searchPicture.nameType)),
        binary("searchPicture", "Case", F(searchPicture.caseSensitive)),
        binary("searchPicture", "OnlyThumbnails", F(searchPicture.onlyThumbnails)),
        binary("searchPicture", "Errors", F(searchPicture.errors)),
        binary("searchPicture", "Types", F(searchPicture.types)),
        binary("searchPicture", "WMin", F(searchPicture.wMin)),
        binary("searchPicture", "WMax", F(searchPicture.wMax)),
        binary("searchPicture", "HMin", F(searchPicture.hMin)),
        binary("searchPicture", "HMax", F(searchPicture.hMax)),
        binary("searchPicture", "BitDepthMin", F(searchPicture.bitDepthMin)),
        binary("searchPicture", "BitDepthMax", F(searchPicture.bitDepthMax)),
        binary("searchPicture", "XResMin", F(searchPicture.xResMin)),
        binary("searchPicture", "XResMax", F(searchPicture.xResMax)),
        binary("searchPicture", "YResMin", F(searchPicture.yResMin)),
        binary("searchPicture", "YResMax", F(searchPicture.yResMax)),
        binary("searchPicture", "SizeMin", F(searchPicture.sizeMin)),
        binary("searchPicture", "SizeMax", F(searchPicture.sizeMax)),
        binary("searchPicture", "Position", F(searchPicture.position)),
        binary("searchPicture", "Volume", F(searchPicture.volume)),
        binary("searchPicture", "DateCreationMin", F(searchPicture.dateCreationMin)),
        binary("searchPicture", "DateCreationMax", F(searchPicture.dateCreationMax)),
        binary("searchPicture", "DateModifMin", F(searchPicture.dateModifMin)),
        binary("searchPicture", "DateModifMax", F(searchPicture.dateModifMax)),
        binary("searchPicture", "Name", F(searchPicture.name)),
        binary("searchPicture", "Category", F(searchPicture.category)),
        optionalText("searchPicture", "Comments", F(searchPicture.comments)),
        optionalBytes("searchPicture", "Marks", F(searchPicture.marks)),
    };
    // Export and Print share the same twenty value names; out picks exportOptions or printOptions,
    // so one list serves both keys. key points at a string literal, which lives as long as the
    // table.
    for (const char* key : {"Export", "Print"}) {
        const bool e = std::string_view(key) == "Export";
        auto out = [e](Settings& s) -> OutputSettings& {
            return e ? s.exportOptions : s.printOptions;
        };
#define O(member)                  \
    [out](Settings & s) -> auto& { \
        return out(s).member;      \
    }
        const std::vector<Field> fields = {
            binary(key, "Mode", O(mode)),
            binary(key, "Appli", O(appli)),
            binary(key, "Archive", O(archive)),
            binary(key, "Document", O(document)),
            binary(key, "Folder", O(folder)),
            binary(key, "Volume", O(volume)),
            binary(key, "Size", O(size)),
            binary(key, "Version", O(version)),
            binary(key, "ModifDate", O(modifDate)),
            binary(key, "CreatDate", O(creatDate)),
            binary(key, "Type", O(type)),
            binary(key, "Level", O(level)),
            binary(key, "Path", O(path)),
            binary(key, "NoSubLevel", O(noSubLevel)),
            binary(key, "ShowLevel", O(showLevel)),
            binary(key, "WithoutCat", O(withoutCat)),
            binary(key, "FolderPos", O(folderPos)),
            binary(key, "FolderLevel", O(folderLevel)),
            binary(key, "CodeVolume", O(codeVolume)),
            binary(key, "Category", O(category)),
        };
#undef O
        t.insert(t.end(), fields.begin(), fields.end());
    }
    // The 36 Import names are Mark1 to Mark8, Type1 to Type7, and Groupe11 to 17, 21 to 27 and 31
    // to 37, matched to importNames by position. names is static because Field keeps only the
    // c_str pointer, which must outlive the table.
    for (size_t i = 0; i < 36; ++i) {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> n;
            for (int k = 1; k <= 8; ++k) n.push_back("Mark" + std::to_string(k));
            for (int k = 1; k <= 7; ++k) n.push_back("Type" + std::to_string(k));
            for (int g : {1, 2, 3})
                for (int k = 1; k <= 7; ++k) n.push_back("Groupe" + std::to_string(g * 10 + k));
            return n;
        }();
        t.push_back(binary(
            "Import", names[i].c_str(), [i](Settings & s) -> auto& { return s.importNames[i]; }));
    }
    // The four OpenWith paths use text with its default field, so each loads only if it fits 260
    // stored bytes.
    for (size_t i = 0; i < 4; ++i) {
        static const char* names[] = {"OpenWith1", "OpenWith2", "OpenWith3", "OpenWith4"};
        t.push_back(text(
            "Other", names[i], [i](Settings & s) -> auto& { return s.openWith[i]; }));
    }
    t.push_back(binary("Other", "FavouriteMarks", F(favouriteMarks)));
    // Linux only: which letter each file system has. Binary, since the text has newlines.
    t.push_back(
        {"Other", "DriveLetters",
         [](Settings& s, const RegValue& v) {
             // Any length loads. An empty text is written as a bare hex:, which parse reads back
             // as zero bytes.
             if (v.type == RegType::Binary) s.driveLetters.assign(v.bytes.begin(), v.bytes.end());
         },
         [](const Settings& s) -> std::optional<RegValue> {
             return RegValue{RegType::Binary, {s.driveLetters.begin(), s.driveLetters.end()}, {}};
         }});
    return t;
}

#undef F

// Built on first use and shared afterwards; a function-local static is initialised only once, even
// when several threads make the first call.
const std::vector<Field>& table() {
    static const std::vector<Field> t = buildTable();
    return t;
}

// The keys in the order they are saved, and in the order they are loaded.
constexpr const char* kSaveOrder[] = {
    "Analyse",       "Gui",    "searchFile", "searchDuplicate", "searchVolume",
    "searchPicture", "Export", "Print",      "Import",          "Other"};
// Both lists hold the same ten keys. loadSettings visits them in this order, while saveSettings
// creates them in the other order, which sets where they appear in a new file.
constexpr const char* kLoadOrder[] = {
    "Gui",        "Analyse",      "Export",          "Print",         "Import",
    "searchFile", "searchVolume", "searchDuplicate", "searchPicture", "Other"};

// The full path under kSettingsRoot, joined with a backslash as in registry paths, so
// keyPath("Gui") ends in \Gui.
std::string keyPath(const char* key) {
    return std::string(kSettingsRoot) + "\\" + key;
}

}  // namespace

// Default names of the import mapping (strings 61952 to 61987).
std::string importDefault(size_t i) {
    if (i < 8) return "Marque " + std::to_string(i + 1);
    if (i < 15) return "Type " + std::to_string(i - 7);
    // Seven names per group from i = 15 on: i = 15 gives Groupe 11, i = 22 gives Groupe 21, and i
    // = 35 gives (20 / 7 + 1) * 10 + 20 % 7 + 1 = 37. Likewise, i = 8 above gives Type 1.
    return "Groupe " + std::to_string(((i - 15) / 7 + 1) * 10 + (i - 15) % 7 + 1);
}

fs::path settingsFilePath(const std::function<const char*(const char*)>& getenv) {
    // An injected getenv lets a caller supply the environment; without one, the process
    // environment is read. A variable that is set but empty counts as unset.
    auto get = [&](const char* name) -> const char* {
        const char* value = getenv ? getenv(name) : std::getenv(name);
        return (value && *value) ? value : nullptr;
    };
    // XDG_CONFIG_HOME is used as given, HOME gets .config added, and the current folder is the
    // last resort; the same two names are then appended to whichever base was chosen.
    fs::path base;
    if (const char* config = get("XDG_CONFIG_HOME"))
        base = config;
    else if (const char* home = get("HOME"))
        base = fs::path(home) / ".config";
    else
        base = fs::current_path();
    return base / "Quillmoor" / "Orvanex.reg";
}

// Starts from a default-constructed Settings and overwrites only the members whose value exists
// and passes its field's checks, so a missing key, a missing name or a malformed value keeps the
// default. Each key is looked up once, and the whole table is then scanned for that key's fields.
Settings loadSettings(const RegFile& store, const fs::path& startFolder) {
    Settings s;
    for (const char* key : kLoadOrder) {
        const std::string path = keyPath(key);
        if (!store.hasKey(path)) continue;
        for (const Field& f : table())
            if (std::string_view(f.key) == key)
                if (const RegValue* v = store.value(path, f.name)) f.load(s, *v);
    }
    // Defaults that depend on the call are filled in afterwards. An empty catalog path becomes the
    // catalog root under startFolder, and each empty import name gets importDefault, so a stored
    // empty name never survives loading.
    if (s.catalogPath.empty()) s.catalogPath = toStoredText(catalogRoot(startFolder, "").string());
    for (size_t i = 0; i < s.importNames.size(); ++i)
        if (s.importNames[i].text.empty()) s.importNames[i].text = importDefault(i);
    return s;
}

void saveSettings(const Settings& settings, RegFile& store) {
    // All keys are created before any value is set, so in a store without them the keys appear in
    // kSaveOrder with the root first. Keys already in the store keep their places.
    store.createKey(std::string(kSettingsRoot));
    for (const char* key : kSaveOrder) store.createKey(keyPath(key));
    for (const char* key : kSaveOrder)
        for (const Field& f : table()) {
            if (std::string_view(f.key) != key) continue;
            // A field whose save gives nullopt is removed, so a search criterion cleared since the
            // last save disappears from the file. Values under these keys that the table does not
            // name are left untouched.
            if (auto value = f.save(settings))
                store.set(keyPath(key), f.name, std::move(*value));
            else
                store.remove(keyPath(key), f.name);
        }
}

SettingsText readSettingsText(ByteSource& source) {
    SettingsText out;
    // The size is checked before anything is allocated; a larger source is refused without being
    // read.
    if (source.remaining() > kMaxSettingsFileSize) {
        out.status = SettingsText::Status::Refused;
        out.why = "larger than 1 MB";
        return out;
    }
    out.text.resize(size_t(source.remaining()));
    // The text is cut to what read returned, so a source that ends early gives shorter text.
    // Whether the read failed is for the caller to ask the source.
    out.text.resize(source.read(out.text.data(), out.text.size()));
    out.status = SettingsText::Status::Read;
    return out;
}

SettingsText readSettingsText(const fs::path& file) {
    SettingsText out;
    uint64_t size = 0;
    // errno is read right after the open, before other calls can change it. A missing file, or a
    // path part that is not a folder, counts as Missing with no reason given. Any other failure is
    // Refused, with the reason openRegularFile put in why.
    const int fd = openRegularFile(file, size, &out.why);
    if (fd < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        out.status = missing ? SettingsText::Status::Missing : SettingsText::Status::Refused;
        if (missing) out.why.clear();
        return out;
    }
    FileSource source;
    // A failed adopt is Refused, with the source's own reason.
    if (!source.adopt(fd, size)) {
        out.status = SettingsText::Status::Refused;
        out.why = source.openError();
        return out;
    }
    out = readSettingsText(source);
    // A read error replaces whatever text came back, so a partly read file is never parsed.
    if (source.failed()) {
        out.status = SettingsText::Status::Refused;
        out.text.clear();
        out.why = "read error";
    }
    return out;
}

Settings loadSettingsFile(const fs::path& file, const fs::path& startFolder) {
    // Only a fully read file is parsed. A missing or refused file loads as an empty store, which
    // yields the defaults plus the catalog path and import names that loadSettings fills in.
    const SettingsText read = readSettingsText(file);
    return loadSettings(RegFile::parse(read.status == SettingsText::Status::Read ? read.text : ""),
                        startFolder);
}

// A new store holds the root key, ScanVersions and ScanArchives, and nine Gui bars switched on,
// each as a one-byte binary 1. Everything else is left to the Settings defaults at load time.
RegFile initialSettings() {
    RegFile store;
    store.createKey(std::string(kSettingsRoot));
    const RegValue on{RegType::Binary, {1}, {}};
    for (const char* name : {"ScanVersions", "ScanArchives"})
        store.set(keyPath("Analyse"), name, on);
    for (const char* name : {"ToolBar", "InfoBar", "StatusBar", "PictureToolBar", "PictureInfoBar",
                             "PictureStatusBar", "CatToolBar", "CatInfoBar", "CatStatusBar"})
        store.set(keyPath("Gui"), name, on);
    return store;
}

// Looks only at the first non-blank line, after an optional UTF-8 byte order mark, ignoring
// trailing CR and spaces. Blank text is never settings text.
bool isSettingsText(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 marker
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    const std::string_view rest = text.substr(start);
    std::string_view line = rest.substr(0, rest.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // REGEDIT4 is the older export syntax, the same lines in the system's code page.
    return line == "Windows Registry Editor Version 5.00" || line == "REGEDIT4";
}

SettingsStart openSettingsFile(const fs::path& file, const fs::path& startFolder) {
    SettingsStart out;
    std::error_code ec;
    const SettingsText read = readSettingsText(file);
    if (read.status == SettingsText::Status::Refused) {
        // Not a file we read (a FIFO, a device, a folder, a huge file, no permission): left
        // alone, never renamed nor written over, since what it holds is unknown.
        out.refused = read.why;
        // The settings come from the initial store, as on a first start, but nothing is written.
        out.settings = loadSettings(initialSettings(), startFolder);
        return out;
    }
    const bool exists = read.status == SettingsText::Status::Read;
    const std::string& text = read.text;
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    // A non-blank file that reads as settings is loaded as it is and not rewritten.
    if (exists && !blank) {
        if (isSettingsText(text)) {
            out.settings = loadSettings(RegFile::parse(text), startFolder);
            return out;
        }
        // Whatever it holds was not written by us: kept for the user to look at.
        fs::path aside = file;
        aside += ".bad";
        fs::rename(file, aside, ec);
        // If the file cannot be moved, nothing is written either, so its content is not replaced;
        // the initial settings are used for this run.
        if (ec) {
            out.error = "cannot keep " + file.string() + " aside: " + ec.message();
            out.settings = loadSettings(initialSettings(), startFolder);
            return out;
        }
        out.setAside = aside;
    }
    // A file that was set aside is not a first start; a missing or blank one is. Every path
    // through here ends with the initial store written to the file.
    out.firstStart = !exists || blank;
    const RegFile initial = initialSettings();
    const std::string initialText = initial.serialize();
    AtomicFileWriter writer;
    // A failure to create the folder is not reported here; it shows up, if at all, as the writer's
    // error.
    fs::create_directories(file.parent_path(), ec);
    if (!(writer.open(file) && writer.write(initialText.data(), initialText.size()) &&
          writer.commit()))
        out.error = writer.error();
    // The settings come from the initial store whether or not writing succeeded.
    out.settings = loadSettings(initial, startFolder);
    return out;
}

bool saveSettingsFile(const Settings& settings, const fs::path& file, std::string* error) {
    // Values this version does not know (a newer version's) are kept.
    const SettingsText read = readSettingsText(file);
    if (read.status == SettingsText::Status::Refused) {
        if (error) *error = file.string() + " is left as it is: " + read.why;
        return false;
    }
    // A missing file gives empty text and so a fresh store. A file that was read is parsed and
    // updated in place, keeping unknown keys and values as well as the file's key and value order.
    RegFile store = RegFile::parse(read.text);
    saveSettings(settings, store);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const std::string text = store.serialize();
    AtomicFileWriter writer;
    // Open, write and commit must each succeed; otherwise the writer's error is returned.
    if (writer.open(file) && writer.write(text.data(), text.size()) && writer.commit()) return true;
    if (error) *error = writer.error();
    return false;
}

}  // namespace orvanex
