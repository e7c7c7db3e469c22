// orvanex-cli export: the catalog as the tab-separated text of "Exporter la base...", from
// a terminal. The scope, kinds and fields come from the command line only, never from the
// export settings of the window.
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/output_scope.h"
#include "output/export_catalog.h"

namespace orvanex::cli {

namespace {

using Json = nlohmann::ordered_json;

// Filled by the options of registerExport. An OUT of "-" means the standard output. Names are
// written in windows-1252 unless --encoding says utf-8. The callback sets kindsGiven, so an absent
// --kinds can be told apart from a given one.
struct ExportArgs {
    std::string out, encoding = "windows-1252";
    ScopeArgs scope;
    std::vector<std::string> kinds, fields;
    bool levels = false, noSubLevels = false, json = false;
    bool kindsGiven = false;
};

// Each write is flushed at once. A write error on the standard output then shows in this call's
// result instead of being left in the stream's buffer.
class StdoutSink final : public ByteSink {
  public:
    bool write(const void* src, size_t n) override {
        // True only when all n bytes went out and the flush succeeded. A short write or a flush
        // error makes the export report the output as not written.
        return std::fwrite(src, 1, n, stdout) == n && std::fflush(stdout) == 0;
    }
};

// Kinds and fields default differently. Without --kinds, all four kinds are written. Without
// --fields, none of the fields after the name are written. For example, "--kinds documents,folders
// --fields path,size" sets withFolders, withDocuments, fieldSize and fieldPath, and leaves every
// other kind and field false.
void applyKindsAndFields(const ExportArgs& a, ExportSettings& s) {
    const bool allKinds = !a.kindsGiven;
    // A plain linear search over the parsed list, so a word given twice counts once.
    auto has = [](const std::vector<std::string>& list, const char* word) {
        return std::find(list.begin(), list.end(), word) != list.end();
    };
    s.withFolders = allKinds || has(a.kinds, "folders");
    s.withArchives = allKinds || has(a.kinds, "archives");
    s.withApplications = allKinds || has(a.kinds, "applications");
    s.withDocuments = allKinds || has(a.kinds, "documents");
    // Given in any order; written in the export's own.
    s.fieldVolume = has(a.fields, "volume");
    s.fieldSize = has(a.fields, "size");
    s.fieldVersion = has(a.fields, "version");
    s.fieldCreated = has(a.fields, "created");
    s.fieldModified = has(a.fields, "modified");
    s.fieldType = has(a.fields, "type");
    s.fieldLevel = has(a.fields, "level");
    s.fieldPath = has(a.fields, "path");
    // The two flags pass through unchanged; their meaning is in the export itself.
    s.showLevel = a.levels;
    s.noSubLevels = a.noSubLevels;
}

// Works in a fixed order. It refuses --json with "-", opens the catalog, sets kinds and fields,
// lets chooseScope narrow the scope, writes, and then reports. It returns at the first step that
// fails, with that step's exit code.
int runExport(const std::string& catalogOption, const ExportArgs& a) {
    const bool toStdout = a.out == "-";
    // With "-" the exported text goes to the standard output, the same stream that would carry the
    // JSON summary, so the pair is refused before the catalog is even opened.
    if (toStdout && a.json) {
        std::cerr << "orvanex-cli: --json describes a file; give one instead of -\n";
        return kExitUsage;
    }
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    ExportSettings s;
    applyKindsAndFields(a, s);
    // chooseScope can change mode, categoryPath, volumeId and the folder fields of s. Any code
    // other than kExitOk is returned as it stands and nothing is written.
    if (const int code = chooseScope(ctx, a.scope, s); code != kExitOk) return code;
    // --encoding only accepts its two words, so anything other than "utf-8" here means
    // windows-1252.
    const ExportEncoding encoding =
        a.encoding == "utf-8" ? ExportEncoding::Utf8 : ExportEncoding::Windows1252;

    ExportReport report;
    if (toStdout) {
        // The sink exists only for the length of the export call.
        StdoutSink sink;
        report = ExportCatalog(ctx.catalog, s, sink, encoding);
    } else {
        report = exportCatalogToFile(ctx.catalog, s, a.out, encoding);
    }
    // A failed write produces one error line and kExitBadFile, with no summary and no list of
    // unreadable volumes.
    if (!report.written) {
        std::cerr << "orvanex-cli: cannot write " << escapeControls(a.out) << ": " << report.error
                  << "\n";
        return kExitBadFile;
    }
    // Unreadable volumes do not stop the export. The output is still written without their items,
    // each volume gets its own warning, and the final exit code becomes kExitBadFile.
    for (const ExportProblem& p : report.unreadable)
        std::cerr << "orvanex-cli: volume " << p.volumeId << " ("
                  << escapeControls(fromStoredText(p.name))
                  << ") could not be read; its items are missing\n";
    if (a.json) {
        Json unreadable = Json::array();
        for (const ExportProblem& p : report.unreadable)
            unreadable.push_back({{"id", p.volumeId}, {"name", fromStoredText(p.name)}});
        const Json out = {{"file", a.out},           {"mode", s.mode},
                          {"encoding", a.encoding},  {"volumes", report.volumes},
                          {"items", report.items},   {"bytes", report.bytes},
                          {"unreadable", unreadable}};
        // The replace handler makes the dump substitute invalid UTF-8 in names instead of
        // throwing, so a badly stored name cannot abort the summary.
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else if (!toStdout) {
        std::cout << escapeControls(a.out) << "\t" << report.volumes << " volumes\t" << report.items
                  << " items\t" << report.bytes << " bytes\n";
    }
    return report.unreadable.empty() ? kExitOk : kExitBadFile;
}

}  // namespace

// The arguments live in a shared_ptr held by the callback, so the fields that CLI11 fills stay
// valid after this function returns. catalogOption and exitCode are captured by reference and must
// outlive the parse.
void registerExport(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<ExportArgs>();
    auto* cmd = app.add_subcommand(
        "export",
        "Write the catalog as tab-separated text (Exporter la base): the list of volumes, or "
        "the items of every volume, a category, a volume or a folder");
    cmd->add_option("OUT", a->out, "The text file to write, or - for the standard output")
        ->required();
    addScopeOptions(cmd, a->scope);
    // The option pointer is kept so the callback can count how many times --kinds was given.
    auto* kinds = cmd->add_option("--kinds", a->kinds, "Kinds written (default: every kind)")
                      ->delimiter(',')
                      ->check(CLI::IsMember({"folders", "archives", "applications", "documents"}));
    // The order given on the command line is not kept. applyKindsAndFields turns the list into one
    // flag per field.
    cmd->add_option("--fields", a->fields,
                    "Fields after the name, given in any order, written in the order volume, size, "
                    "version, modified, created, type, level, path")
        ->delimiter(',')
        ->check(CLI::IsMember(
            {"volume", "size", "version", "created", "modified", "type", "level", "path"}));
    cmd->add_flag("--levels", a->levels, "Put one '>' per level before each name");
    cmd->add_flag("--no-sub-levels", a->noSubLevels,
                  "Only the top level of the volumes, or the folder's direct contents");
    cmd->add_option("--encoding", a->encoding, "Of the names in the file")
        ->check(CLI::IsMember({"windows-1252", "utf-8"}));
    cmd->add_flag("--json", a->json,
                  "One JSON object: file, mode, encoding, volumes, items, bytes, unreadable");
    // The callback runs after parsing, which is the first point at which the count of --kinds is
    // known.
    cmd->callback([a, kinds, &catalogOption, &exitCode] {
        a->kindsGiven = kinds->count() > 0;
        exitCode = runExport(catalogOption, *a);
    });
}

// The three scope choices exclude each other. --all, added only when withAll is set, excludes
// --category and --volume, and --category excludes --volume. --folder is accepted only together
// with --volume.
void addScopeOptions(CLI::App* cmd, ScopeArgs& a, bool withAll) {
    CLI::Option* all =
        withAll ? cmd->add_flag("--all", a.all, "The items of every volume") : nullptr;
    auto* category = cmd->add_option(
        "--category", a.category,
        "The items of the volumes of a category (path below the catalog root, with its "
        "sub-categories), or - for the volumes without category");
    auto* volume =
        cmd->add_option("--volume", a.volume, "The items of one volume (identifier or name)");
    // The --folder option is kept in the ScopeArgs next to its value.
    a.folderOption =
        cmd->add_option("--folder", a.folder, "Only what this folder holds (as ls names it)")
            ->needs(volume);
    if (all) all->excludes(category)->excludes(volume);
    category->excludes(volume);
}

// Takes the first scope that applies: --all or "--category -", then a named category, then a
// volume with an optional folder. When none was given, s is left as it came and kExitOk is
// returned.
int chooseScope(CatalogContext& ctx, const ScopeArgs& a, ExportSettings& s) {
    // Both cases use the category mode at the catalog root. withoutCategory alone tells "every
    // volume" apart from "volumes without category".
    if (a.all || a.category == "-") {
        // The first two entries of the category list: every volume, or those without one.
        s.mode = ExportSettings::kCategory;
        s.categoryPath = toStoredText(ctx.catalog.root().string());
        s.withoutCategory = a.category == "-";
    } else if (!a.category.empty()) {
        // ctx turns the user's text into a path. A categoryPosition of 0 means the path is not one
        // of the catalog's categories.
        const std::filesystem::path path = ctx.categoryPath(a.category);
        if (ctx.catalog.categoryPosition(path) == 0) {
            std::cerr << "orvanex-cli: no category " << escapeControls(a.category) << "\n";
            return kExitNotFound;
        }
        s.mode = ExportSettings::kCategory;
        s.categoryPath = toStoredText(path.string());
    } else if (!a.volume.empty()) {
        // An unknown volume returns kExitNotFound without a message of its own here.
        const auto id = ctx.findVolume(a.volume);
        if (!id) return kExitNotFound;
        s.mode = ExportSettings::kVolume;
        s.volumeId = *id;
        // Without --folder, the scope is the whole volume.
        if (!a.folderGiven()) return kExitOk;
        VolumeReadResult why;
        // When the reader cannot be opened, why is filled in. EmptyRecords is reported as not
        // found and every other failure as a bad file.
        auto reader = ctx.catalog.openVolumeChecked(*id, why);
        if (!reader) {
            std::cerr << "orvanex-cli: the volume file cannot be read: " << why.error << "\n";
            return why.status == VolumeReadStatus::EmptyRecords ? kExitNotFound : kExitBadFile;
        }
        // A folder scope needs four things: the path resolves to a key, the key is not negative,
        // the reader can seek to it, and the item there is a folder or an archive. folderLevel is
        // read after the seek, so it is the level of that item.
        const auto key = itemKeyAtPath(*reader, a.folder);
        if (key && *key >= 0 && reader->seek(*key) &&
            (reader->kind() == kKindFolder || isArchiveKind(reader->kind()))) {
            s.mode = ExportSettings::kFolder;
            s.folderKey = *key;
            s.folderLevel = reader->level();
            return kExitOk;
        }
        // Any of those checks failing ends here, including a path that names a plain file.
        std::cerr << "orvanex-cli: no folder " << escapeControls(a.folder) << " in the volume\n";
        return kExitNotFound;
    }
    return kExitOk;
}

}  // namespace orvanex::cli
