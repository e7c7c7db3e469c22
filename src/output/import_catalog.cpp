/*
 * Imports volume files from a chosen folder into the catalog, each under "Import" below the
 * catalog root. begin() clears the state of any earlier import, refuses a folder that holds or
 * lies inside the catalog root, and surveys the folder in name order. configureMarks() and
 * mergeMarksFile() fill the mark table and the source-to-target mark map that the imports read, so
 * they come after begin(), which clears both. run() lists the sources again, maps each file and
 * sends it by its format to importEarlier() or importCurrent(), which ask about replacing through
 * the observer, write a new volume file, install it and then add mark links and a thumbnail store.
 */
#include "output/import_catalog.h"

#include <algorithm>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/catalog.h"
#include "catalog/io.h"
#include "catalog/layout.h"
#include "catalog/settings.h"
#include "catalog/text_codec.h"
#include "organisation/marks.h"
#include "pictures/thumbnail_store.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// The parent mark under which configureMarks finds or creates each import mark.
constexpr std::string_view kVersion3Mark = "Version 3";
// Mark names are cut to this many bytes by fitStoredText before they are looked up or created.
constexpr size_t kMarkNameLength = 31;
// Sub-folders below the chosen one; deeper trees are not walked (nothing real is that deep).
constexpr int kMaxDepth = 64;

// Lowers only 'A' to 'Z'; bytes above 0x7F are left as they are, so accented letters keep their
// case.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Thumbnail stores: begin and listSources skip them as sources, and findSourceStore looks only at
// them. "Disk.IMG" matches; a name shorter than four characters never does.
bool endsWithImg(const std::string& name) {
    return name.size() >= 4 && lowerAscii(name.substr(name.size() - 4)) == ".img";
}

// The folder's entries in name order, so that every run walks them the same way; links are
// never followed into other folders.
void walkFolder(const fs::path& folder, const fs::path& relative, int depth,
                const std::function<void(const fs::path&, const fs::path&)>& file) {
    // The chosen folder is depth 0, so a folder at depth 65 returns without being listed.
    if (depth > kMaxDepth) return;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // With the error code, a folder that cannot be opened gives no entries instead of throwing.
    for (const auto& e : fs::directory_iterator(folder, ec)) entries.push_back(e);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    for (const auto& e : entries) {
        // symlink_status sees a link as a link, neither folder nor regular file, so links are
        // skipped whole; a status that fails to read is skipped the same way.
        const fs::file_status st = e.symlink_status(ec);
        if (fs::is_directory(st))
            walkFolder(e.path(), relative / e.path().filename(), depth + 1, file);
        else if (fs::is_regular_file(st))
            file(e.path(), relative);
    }
}

// A file that cannot be opened or holds fewer than four bytes is None; otherwise the first four
// bytes alone decide the format.
SourceFormat formatOfFile(const fs::path& path) {
    FileSource source;
    uint8_t magic[4];
    if (!source.open(path) || !source.readExact(magic, 4)) return SourceFormat::None;
    return sourceFormatOf(magic);
}

// A name from a source file that becomes one folder or file name of ours: the characters
// a name may not hold, and control bytes, become "-"; "." and ".." are refused.
std::optional<std::string> singleName(std::string_view stored) {
    // Each forbidden character or control byte becomes "-", so "a/b" becomes "a-b"; an empty name
    // passes, and callers treat it as no sub-folder.
    std::string name(stored);
    for (char& c : name) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F || std::strchr("\\/:*?\"<>|", c)) c = '-';
    }
    // The check is made on the converted text that reaches the disk, so the stored bytes are
    // judged by the name they become; "..." passes, ".." is refused.
    const std::string onDisk = fromStoredText(name);
    if (onDisk == "." || onDisk == ".." || onDisk.find('/') != std::string::npos ||
        onDisk.find('\0') != std::string::npos)
        return std::nullopt;
    return name;
}

// A volume file name: a single name ending in ".cat" within the 31 characters of its field.
std::optional<std::string> volumeFileName(std::string_view stored) {
    std::optional<std::string> name = singleName(stored);
    // A refused or empty name goes back as it is; callers decide what empty means.
    if (!name || name->empty()) return name;
    std::string base = *name;
    // The extension is taken off first so that a name already ending in it does not get it twice.
    if (hasVolumeFileExtension(base)) base.resize(base.size() - kVolumeFileExtension.size());
    const size_t room = kMaxVolumeFileName - kVolumeFileExtension.size();
    // The base is cut to leave room for the extension, so a name too long keeps its start and
    // still ends with the extension.
    return std::string(fitStoredText(base, room)) + std::string(kVolumeFileExtension);
}

// The first thumbnail store of the folder whose header names the volume.
std::optional<fs::path> findSourceStore(const fs::path& folder, int32_t id) {
    std::vector<fs::path> stores;
    std::error_code ec;
    // Only the folder itself is searched, not its sub-folders. Sorting makes the first matching
    // store the same from run to run.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && endsWithImg(e.path().filename().string()))
            stores.push_back(e.path());
    std::sort(stores.begin(), stores.end());
    for (const fs::path& p : stores) {
        FileSource source;
        uint8_t header[store::kHeaderSize];
        // A file shorter than the header, or one that cannot be opened, is passed over; the volume
        // field is read as a signed big-endian 32-bit value.
        if (source.open(p) && source.readExact(header, sizeof header) &&
            int32_t(loadBE32(header + store::kVolume)) == id)
            return p;
    }
    return std::nullopt;
}

// Writes `bytes` as a new file of `folder` under the first free name `nameFor` gives.
std::optional<fs::path> writeNewFile(const fs::path& folder, std::span<const uint8_t> bytes,
                                     const std::function<std::string(int)>& nameFor,
                                     std::string& error) {
    AtomicFileWriter writer;
    const fs::path first = folder / fromStoredText(nameFor(0));
    // The bytes are written once under the first name; only the name given at commit changes
    // between tries.
    if (!writer.open(first) || !writer.write(bytes.data(), bytes.size())) {
        error = writer.error();
        return std::nullopt;
    }
    // commitNew refuses a name already on disk. If the first two names are taken, the file ends up
    // as nameFor(2); any other failure ends the tries at once.
    for (int n = 0; n < 1000; ++n) {
        const fs::path target = folder / fromStoredText(nameFor(n));
        if (writer.commitNew(target)) return target;
        if (!writer.targetExisted()) break;
    }
    // The writer's own error comes first; the fallback message covers the case where all thousand
    // names were taken.
    error = writer.error().empty() ? "no free name in " + folder.string() : writer.error();
    return std::nullopt;
}

// Folders below the catalog root, made from the top down; an entry on the way that is not
// a folder of its own (a file, a link) stops it, so nothing is written elsewhere.
bool makeFolders(const fs::path& root, const fs::path& relative, std::string& error) {
    fs::path at = root;
    for (const fs::path& part : relative) {
        at /= part;
        std::error_code ec;
        // symlink_status, so a link to a folder counts as "not a folder" and nothing is created
        // through it; a part that is already a folder is passed over.
        const fs::file_status st = fs::symlink_status(at, ec);
        if (fs::is_directory(st)) continue;
        if (fs::exists(st) || !fs::create_directory(at, ec)) {
            error = at.string() + (fs::exists(st) ? " is not a folder" : ": " + ec.message());
            return false;
        }
    }
    return true;
}

int32_t percent(int64_t done, int64_t total) {
    // With no total, any work done counts as complete: percent(1, 0) is 100, percent(0, 0) is 0.
    if (total <= 0) return done > 0 ? 100 : 0;
    // Integer division rounds down: 3 of 8 gives 37; a count above its total is held at 100.
    return int32_t(std::clamp<int64_t>(done * 100 / total, 0, 100));
}

}  // namespace

// "Import" and the source's folder below the chosen one, without a trailing separator.
fs::path CatalogImport::importFolder(const Source& source) {
    fs::path relative(kImportFolderName);
    // An empty relative part means the source lay directly in the chosen folder, so it goes
    // straight into the import folder.
    if (!source.relative.empty()) relative /= source.relative;
    return relative;
}

namespace {

std::string shownName(const VolumeRecord& r) {
    // Names of foreign volumes are converted from Mac OS Roman for display; our own are returned
    // as stored.
    return r.origin() == vf::kOriginForeign ? macRomanForDisplay(r.name().view()) : r.name().str();
}

}  // namespace

// ---- Marks -------------------------------------------------------------------------------

std::optional<int32_t> MarkIdMap::find(int32_t source) const {
    // A linear search in which the first pair for an identifier wins, which is why begin clears
    // the map.
    for (const auto& [from, to] : pairs_)
        if (from == source) return to;
    return std::nullopt;
}

int32_t findOrCreateMark(MarkStore& marks, std::string_view name, int32_t parent, int& created) {
    // indexOf gives 0 when no mark has that name under that parent; `created` grows only when a
    // mark is made.
    if (const int32_t index = marks.indexOf(name, parent)) return marks.record(index)->id;
    ++created;
    return marks.create(name, parent).id;
}

namespace {

int32_t importMark(MarkStore& target, MarkStore& source, MarkIdMap& map, int32_t index, int depth,
                   int& created) {
    // A source index that holds no record maps to 0.
    const std::optional<MarkRecord> m = source.record(index);
    if (!m) return 0;
    // An emptied name is a mark imported already.
    if (m->name.length() == 0) return map.find(m->id).value_or(0);
    int32_t parent = 0;
    // Parents are imported first so the new mark can hang under the parent's new identifier. Depth
    // is bounded by the source's mark count, so a cycle of parents ends instead of recursing
    // forever.
    if (m->parent != 0 && depth < source.count())
        if (const int32_t p = source.indexOf(m->parent))
            parent = importMark(target, source, map, p, depth + 1, created);
    // The target is searched by name alone, whatever its parent; a mark of that name is reused,
    // not duplicated.
    int32_t id = target.idOfName(m->name.view());
    if (id == 0) {
        id = target.create(m->name.view(), parent).id;
        ++created;
    }
    map.add(m->id, id);
    // Emptying the name in the source store marks it as done, so a later visit as a parent or from
    // mergeMarks's loop only reads the map.
    MarkRecord emptied = *m;
    emptied.name = PString();
    source.replace(index, emptied);
    return id;
}

}  // namespace

int mergeMarks(MarkStore& target, MarkStore& source, MarkIdMap& map) {
    int created = 0;
    // Indexes run from 1 to count; marks already emptied by an earlier recursion are skipped.
    for (int32_t i = 1; i <= source.count(); ++i) {
        const std::optional<MarkRecord> m = source.record(i);
        if (m && m->name.length() > 0) importMark(target, source, map, i, 0, created);
    }
    return created;
}

// ---- Texts -------------------------------------------------------------------------------

const char* importStatusText(ImportStatus status) {
    switch (status) {
        case ImportStatus::Imported: return "imported";
        case ImportStatus::Incomplete: return "incomplete";
        case ImportStatus::Skipped: return "skipped";
        case ImportStatus::Refused: return "refused";
        case ImportStatus::Stopped: return "stopped";
    }
    // An unlisted status value gives an empty text.
    return "";
}

std::string presenceQuestion(std::string_view name) {
    // The question is shown to the user as is, in French, with the volume's display name first.
    return std::string(name) +
           " : le volume est déjà présent dans la base.\nVoulez-vous le remplacer par la "
           "version d'importation ?";
}

// ---- The import --------------------------------------------------------------------------

CatalogImport::CatalogImport(Catalog& catalog, MarkStore& marks, ThumbnailStores* thumbnails)
    : catalog_(catalog), marks_(marks), thumbnails_(thumbnails) {}

ImportSurvey CatalogImport::begin(const fs::path& folder) {
    // Pairs of an earlier import would be found first for an identifier met again.
    table_ = ImportMarkTable{};
    idMap_.clear();
    sourceMarks_.reset();
    marksCreated_ = 0;
    folder_ = folder;
    survey_ = ImportSurvey{};

    std::error_code ec;
    // weakly_canonical resolves what exists of each path, so "a/../b" and a path not yet made
    // compare sensibly; errors are ignored.
    const fs::path chosen = fs::weakly_canonical(folder, ec);
    const fs::path root = fs::weakly_canonical(catalog_.root(), ec);
    // Both directions are refused: the walk would meet the catalog's own files, or the import
    // would write into the folder it reads.
    if (isInsideOrSame(chosen, root) || isInsideOrSame(root, chosen)) {
        survey_.refusal = std::string(kImportFolderRefused);
        return survey_;
    }
    // The kind is set by the first relevant file met in name order. A marks file anywhere marks
    // the folder as current, but only one at the top of the chosen folder is taken as the marks
    // file.
    walkFolder(folder, {}, 0, [this](const fs::path& file, const fs::path& relative) {
        const std::string name = file.filename().string();
        if (equalsIgnoreAsciiCase(name, kMarksFileName)) {
            if (relative.empty() && survey_.marksFile.empty()) survey_.marksFile = file;
            survey_.current = true;
            if (survey_.kind == 0) survey_.kind = 4;
            return;
        }
        if (endsWithImg(name)) return;
        const SourceFormat format = formatOfFile(file);
        if (format == SourceFormat::None) return;
        ++survey_.sources;
        if (survey_.kind == 0) survey_.kind = sourceKind(format);
        if (format == SourceFormat::Current) {
            survey_.current = true;
        } else {
            survey_.earlier = true;
            // Any earlier format other than Format2 also sets format3.
            if (format != SourceFormat::Format2) survey_.format3 = true;
        }
    });
    return survey_;
}

void CatalogImport::configureMarks(const ImportNames& names, bool withTypesAndGroups) {
    table_ = ImportMarkTable{};
    const int32_t version3 = findOrCreateMark(marks_, kVersion3Mark, 0, marksCreated_);
    // Without types and groups only the first eight entries are filled, the ones importEarlier
    // maps to the eight mark bits. An empty name takes the default for its position.
    const size_t count = withTypesAndGroups ? table_.ids.size() : 8;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = names[i].empty() ? importDefault(i) : names[i];
        table_.ids[i] =
            findOrCreateMark(marks_, fitStoredText(name, kMarkNameLength), version3, marksCreated_);
    }
}

bool CatalogImport::mergeMarksFile(const fs::path& file) {
    std::error_code ec;
    auto source = std::make_unique<MarkStore>();
    // A missing file would load as an empty store: it merges nothing either.
    if (!fs::is_regular_file(file, ec) || !source->load(file)) return false;
    sourceMarks_ = std::move(source);
    marksCreated_ += mergeMarks(marks_, *sourceMarks_, idMap_);
    return true;
}

std::vector<CatalogImport::Source> CatalogImport::listSources() const {
    std::vector<Source> sources;
    // The folder is walked again at run time, so files added or removed since begin are taken as
    // they now are.
    walkFolder(folder_, {}, 0, [&sources](const fs::path& file, const fs::path& relative) {
        if (!endsWithImg(file.filename().string()) && formatOfFile(file) != SourceFormat::None)
            sources.push_back({file, relative});
    });
    return sources;
}

ImportReport CatalogImport::run(ImportObserver& observer, const std::atomic<int32_t>& stop) {
    ImportReport report;
    report.kind = survey_.kind;
    // A refusal from begin ends the run before any file is read.
    if (!survey_.refusal.empty()) {
        report.refused = true;
        report.errors.push_back(survey_.refusal);
        return report;
    }
    const std::vector<Source> sources = listSources();
    if (sources.empty()) {
        report.noFiles = true;
        // The marks made by configureMarks or a marks merge are still reported when no volume file
        // is found.
        report.marksCreated = marksCreated_;
        return report;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        // Stop is checked before each source, so a Stop between files ends the run without
        // touching the next one.
        if (stop.load()) {
            report.stopped = true;
            break;
        }
        ImportCounters counters;
        // The bar shows the sources finished before this one: the second of four starts at 25.
        counters.baseBar = percent(int64_t(i), int64_t(sources.size()));
        ImportedVolume volume;
        std::string why;
        const std::shared_ptr<MappedFile> file = MappedFile::open(sources[i].path, &why);
        const std::span<const uint8_t> bytes =
            file ? std::span<const uint8_t>(file->data(), size_t(file->size()))
                 : std::span<const uint8_t>();
        // A file that cannot be mapped gives an empty span, which has no format, and its error is
        // the reason from the mapping.
        const SourceFormat format = sourceFormatOf(bytes);
        if (format == SourceFormat::None) {
            volume.source = sources[i].path;
            volume.status = ImportStatus::Refused;
            volume.error = file ? "no longer a volume file" : why;
        } else if (format == SourceFormat::Current) {
            volume = importCurrent(sources[i], bytes, observer, stop, counters);
        } else {
            volume = importEarlier(sources[i], bytes, format, observer, stop, counters);
        }
        if (!volume.error.empty())
            report.errors.push_back(volume.source.string() + ": " + volume.error);
        report.volumes.push_back(volume);
        // A volume stopped partway ends the run; it is still listed in the report.
        if (volume.status == ImportStatus::Stopped) {
            report.stopped = true;
            break;
        }
        counters.baseBar = percent(int64_t(i + 1), int64_t(sources.size()));
        // No progress is sent once Stop is set.
        if (!stop.load()) observer.progress(counters);
    }
    report.marksCreated = marksCreated_;
    return report;
}

bool CatalogImport::askPresence(int32_t id, ImportObserver& observer,
                                const std::atomic<int32_t>& stop, ImportedVolume& volume) {
    const int32_t position = catalog_.findVolume(id);
    // A volume not in the catalog is imported without asking.
    if (!position) return true;
    const VolumeDescriptor& present = catalog_.descriptor(position);
    const bool yes =
        observer.askReplace(presenceQuestion(fromStoredText(shownName(present.record))));
    // A Stop pressed while the question was up wins over its answer.
    if (stop.load())
        volume.status = ImportStatus::Stopped;
    else if (!yes)
        volume.status = ImportStatus::Skipped;
    // True only for a yes given while Stop is not set; a No leaves the status Skipped, a Stop
    // leaves it Stopped.
    return yes && !stop.load();
}

void CatalogImport::install(ImportedVolume& volume, const VolumeRecord& record, bool replacing) {
    // The old volume is removed only if it is still present; `replacing` was set before the
    // question.
    if (replacing && catalog_.findVolume(volume.id)) {
        // Only now that the new file is written does the old volume go, with its marks.
        catalog_.deleteVolume(volume.id, true, true, false);
        marks_.removeVolume(volume.id);
    }
    VolumeDescriptor d;
    d.record = record;
    // The catalog records the file's actual name, which writeNewFile may have numbered.
    d.record.setFileName(toStoredText(volume.file.filename().string()));
    d.category = volume.category;
    catalog_.addVolume(d);
}

ImportedVolume CatalogImport::importEarlier(const Source& source, std::span<const uint8_t> bytes,
                                            SourceFormat format, ImportObserver& observer,
                                            const std::atomic<int32_t>& stop,
                                            ImportCounters& counters) {
    ImportedVolume volume;
    volume.source = source.path;
    volume.format = format;
    volume.magic = std::string(reinterpret_cast<const char*>(bytes.data()), 4);
    ConvertedHeader header;
    if (!convertSourceHeader(format, bytes, header)) {
        volume.status = ImportStatus::Refused;
        volume.error = "shorter than its header";
        return volume;
    }
    VolumeRecord& record = header.record;
    volume.id = record.identifier();
    volume.name = shownName(record);
    volume.origin = record.origin();
    // An Ov25 file without a stored file name takes the source file's name, cut to 31 bytes.
    if (format == SourceFormat::Ov25 && record.fileName().length() == 0)
        record.setFileName(fitStoredText(toStoredText(source.path.filename().string()), 31));
    const std::optional<std::string> fileName = volumeFileName(record.fileName().view());
    const std::optional<std::string> category = singleName(header.category);
    // Either refusal ends the import before anything is written or asked.
    if (!fileName || !category) {
        volume.status = ImportStatus::Refused;
        volume.error = fileName ? "its category name cannot be a folder name"
                                : "its volume file name cannot be a file name";
        return volume;
    }
    record.setFileName(*fileName);
    fs::path relative = importFolder(source);
    // The source's category becomes one more sub-folder below the import folder.
    if (!category->empty()) relative /= fromStoredText(*category);

    observer.volumeStarted(volume.name);
    const bool replacing = catalog_.findVolume(volume.id) != 0;
    if (!askPresence(volume.id, observer, stop, volume)) return volume;

    uint8_t bitsInUse = 0;
    // Bit b is set when mark b was configured: with only ids[0] and ids[2] set, bitsInUse is 5.
    for (int b = 0; b < 8; ++b)
        if (table_.ids[size_t(b)]) bitsInUse = uint8_t(bitsInUse | (1u << b));
    ConvertedRecords converted;
    const int64_t fileCount = record.fileCount();
    // Returning false stops the conversion. The bar is files done over the volume's file count:
    // 500 of 2000 gives 25.
    convertSourceRecords(format, bytes, bitsInUse, converted, [&](const ConvertedRecords& done) {
        if (stop.load()) return false;
        counters.files = done.files;
        counters.folders = done.folders;
        counters.volumeBar = percent(done.files, fileCount);
        observer.progress(counters);
        return true;
    });
    if (converted.stopped || stop.load()) {
        // Folders are not yet made at this point, so a stop leaves no trace of the volume on disk.
        volume.status = ImportStatus::Stopped;  // nothing of this volume is written
        return volume;
    }
    volume.records = converted.converted;
    volume.comments = converted.comments.count();
    // A damaged source is still written with what could be converted, and is reported Incomplete
    // with the damage text.
    if (!converted.whole) {
        volume.status = ImportStatus::Incomplete;
        volume.error = converted.damage;
    }

    std::string error;
    volume.category = catalog_.root() / relative;
    OwnerChange change(catalog_);
    if (!makeFolders(catalog_.root(), relative, error)) {
        volume.status = ImportStatus::Refused;
        volume.error = error;
        return volume;
    }
    // Drive 1 gives 'A' and 26 gives 'Z'; any other number falls back to 'A'.
    const char letter = record.driveNumber() >= 1 && record.driveNumber() <= 26
                            ? char('A' + record.driveNumber() - 1)
                            : 'A';
    const WrittenVolume written = writeNewVolumeFile(volume.category, letter, record,
                                                     converted.records, converted.comments, false);
    if (!written.ok) {
        volume.status = ImportStatus::Refused;
        volume.error = written.error;
        return volume;
    }
    volume.file = written.path;
    install(volume, record, replacing);

    std::vector<MarkLink> links;
    // One link per set bit whose mark exists: an item whose bits are 3 gets two links when both
    // marks are configured.
    for (const auto& [key, bits] : converted.markBits)
        for (int b = 0; b < 8; ++b)
            if ((bits & (1u << b)) && table_.ids[size_t(b)])
                links.push_back({volume.id, key, table_.ids[size_t(b)]});
    volume.links = int32_t(links.size());
    marks_.addLinks(std::move(links));

    // The layout of the earlier stores' entries is not known: the pictures' presence is
    // kept as entries never filled, which the volume's update fills.
    if (converted.pictureKeys.empty() || !findSourceStore(source.path.parent_path(), volume.id))
        return volume;
    StoreHeader storeHeader;
    storeHeader.pictures = uint32_t(converted.pictureKeys.size());
    storeHeader.volume = volume.id;
    storeHeader.volumeField = loadBE32(record.data() + vf::kVolStoreField4);
    // The store is a header followed by one index entry per picture, with the index's byte size
    // written into its field.
    std::vector<uint8_t> store(store::kIndexStart +
                               converted.pictureKeys.size() * store::kEntrySize);
    storeHeader.write(store.data());
    storeBE32(store.data() + store::kIndexSize,
              uint32_t(converted.pictureKeys.size() * store::kEntrySize));
    for (size_t i = 0; i < converted.pictureKeys.size(); ++i) {
        StoreIndexEntry entry;
        // Each entry holds only the item key plus the store's key bias; the rest of the entry is
        // left as the default.
        entry.key = uint32_t(converted.pictureKeys[i] + store::kKeyBias);
        entry.write(store.data() + store::kIndexStart + i * store::kEntrySize);
    }
    const std::string volumeFile = record.fileName().str();
    const auto written2 = writeNewFile(
        volume.category, store, [&](int n) { return storeNameFor(volumeFile, n); }, error);
    // A failed store write keeps the volume imported and only records the error.
    if (!written2) {
        volume.error = "the thumbnail store: " + error;
        return volume;
    }
    volume.pictures = int32_t(converted.pictureKeys.size());
    counters.pictures = volume.pictures;
    counters.picturesBar = 100;
    if (!stop.load()) observer.progress(counters);
    if (thumbnails_)
        thumbnails_->addStore(
            {volume.id, storeHeader.pictures, 0, toStoredText(written2->filename().string())});
    return volume;
}

ImportedVolume CatalogImport::importCurrent(const Source& source, std::span<const uint8_t> bytes,
                                            ImportObserver& observer,
                                            const std::atomic<int32_t>& stop,
                                            ImportCounters& counters) {
    ImportedVolume volume;
    volume.source = source.path;
    volume.format = SourceFormat::Current;
    volume.magic = "OX40";
    // A damaged file is refused rather than copied: the catalog would only show its fault.
    VolumeFileImage image;
    MemorySource reader(bytes);
    const VolumeReadResult read = readVolumeFile(reader, image);
    // A volume without items is taken; any other read failure refuses the file.
    if (read.status != VolumeReadStatus::Ok && read.status != VolumeReadStatus::EmptyRecords) {
        volume.status = ImportStatus::Refused;
        volume.error = read.error;
        return volume;
    }
    VolumeRecord record = image.volume();
    volume.id = record.identifier();
    volume.name = shownName(record);
    volume.origin = record.origin();
    volume.records = walkRecords(image.records, record.origin()).count;
    volume.comments = image.comments.count();
    std::optional<std::string> fileName = volumeFileName(record.fileName().view());
    // When the stored name is unusable or empty, the source file's own name is tried.
    if (!fileName || fileName->empty())
        fileName = volumeFileName(toStoredText(source.path.filename().string()));
    if (!fileName || fileName->empty()) {
        volume.status = ImportStatus::Refused;
        volume.error = "its volume file name cannot be a file name";
        return volume;
    }

    observer.volumeStarted(volume.name);
    const bool replacing = catalog_.findVolume(volume.id) != 0;
    if (!askPresence(volume.id, observer, stop, volume)) return volume;

    // A current-format volume keeps no category sub-folder; it goes straight into its import
    // folder.
    const fs::path relative = importFolder(source);
    volume.category = catalog_.root() / relative;
    std::string error;
    {
        // The scope ends the OwnerChange once the file is written and installed, before links and
        // thumbnails are handled.
        OwnerChange change(catalog_);
        std::optional<fs::path> written;
        if (makeFolders(catalog_.root(), relative, error)) {
            const std::string wanted = *fileName;
            // The n-th name of the naming rule's numbering: the one after n taken names.
            written = writeNewFile(
                volume.category, bytes,
                [&](int n) {
                    // The predicate reports the first n names as taken, so n = 0 asks for the
                    // rule's first choice and n = 2 for its third.
                    int taken = 0;
                    return uniqueVolumeFileName(wanted,
                                                [&](std::string_view) { return taken++ < n; });
                },
                error);
        }
        if (!written) {
            volume.status = ImportStatus::Refused;
            volume.error = error;
            return volume;
        }
        volume.file = *written;
        install(volume, record, replacing);
    }
    // The file count is capped at INT32_MAX so that it fits the counter.
    counters.files = int32_t(std::min<uint32_t>(record.fileCount(), INT32_MAX));
    counters.volumeBar = 50;
    if (!stop.load()) observer.progress(counters);

    if (sourceMarks_) {
        // The links are read into a local vector, so removing links from the store does not change
        // the loop. Each link of this volume is removed from the source store, but only links
        // whose mark was mapped are added.
        const std::vector<MarkLink> links = sourceMarks_->links();
        for (auto l = links.rbegin(); l != links.rend(); ++l) {
            if (l->volume != volume.id) continue;
            if (const std::optional<int32_t> mark = idMap_.find(l->mark)) {
                marks_.addLink(l->volume, l->itemKey, *mark);
                ++volume.links;
            }
            sourceMarks_->removeLink(l->volume, l->itemKey, l->mark);
        }
    }
    counters.volumeBar = 100;
    counters.picturesBar = 50;
    if (!stop.load()) observer.progress(counters);

    // The store is copied byte for byte under a name taken from the new volume file's name; a
    // store shorter than its header is silently passed over.
    if (const std::optional<fs::path> store =
            findSourceStore(source.path.parent_path(), volume.id)) {
        std::string why;
        const std::shared_ptr<MappedFile> storeFile = MappedFile::open(*store, &why);
        if (storeFile && storeFile->size() >= store::kHeaderSize) {
            const std::span<const uint8_t> storeBytes(storeFile->data(), size_t(storeFile->size()));
            const std::string volumeFile = toStoredText(volume.file.filename().string());
            const auto copied = writeNewFile(
                volume.category, storeBytes, [&](int n) { return storeNameFor(volumeFile, n); },
                error);
            if (copied) {
                const StoreHeader h = StoreHeader::read(storeBytes.data());
                // The picture count is capped at INT32_MAX for the report; the store list gets the
                // full value.
                volume.pictures = int32_t(std::min<uint32_t>(h.pictures, INT32_MAX));
                if (thumbnails_)
                    thumbnails_->addStore({volume.id, h.pictures, h.records,
                                           toStoredText(copied->filename().string())});
            } else {
                volume.error = "the thumbnail store: " + error;
            }
        }
    }
    counters.pictures = volume.pictures;
    counters.picturesBar = 100;
    if (!stop.load()) observer.progress(counters);
    return volume;
}

}  // namespace orvanex
