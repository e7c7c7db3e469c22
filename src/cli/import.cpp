// orvanex-cli import: another catalog folder brought into the catalog, as "Importer une
// base" does, with the configuration sheet's names given on the command line and the
// presence question answered by --replace.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "organisation/marks.h"
#include "output/import_catalog.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

namespace {

using Json = nlohmann::ordered_json;

// Filled by CLI11 from the command line. `replace` starts at "ask", one of the three values the
// --replace check accepts. `names` is split on commas.
struct ImportArgs {
    std::string folder, marksFile, replace = "ask";
    std::vector<std::string> names;
    bool json = false;
};

// Answers the importer's "already in the catalog" question from --replace. "yes" and "no" answer
// without asking. Any other value asks on the terminal through the context's prompt, under the
// import caption; the option check lets only "ask" through.
class TerminalImportObserver final : public ImportObserver {
  public:
    TerminalImportObserver(UserPrompt& prompt, std::string replace)
        : prompt_(prompt), replace_(std::move(replace)) {}
    bool askReplace(const std::string& question) override {
        if (replace_ == "yes") return true;
        if (replace_ == "no") return false;
        return prompt_.ask(kImportCaption, question);
    }

  private:
    UserPrompt& prompt_;
    std::string replace_;
};

std::string sourceText(const ImportedVolume& v) {
    return v.magic.empty() ? "" : v.magic;
}

// One object per imported volume, with keys kept in insertion order. The name is turned back from
// stored text. The category is an empty string when the volume has none, and otherwise the name
// the context gives it.
Json volumeJson(const CatalogContext& ctx, const ImportedVolume& v) {
    Json j;
    j["source"] = v.source.string();
    j["format"] = sourceText(v);
    j["id"] = v.id;
    j["name"] = fromStoredText(v.name);
    j["file"] = v.file.string();
    j["category"] = v.category.empty() ? "" : ctx.categoryName(v.category);
    j["status"] = importStatusText(v.status);
    j["records"] = v.records;
    j["comments"] = v.comments;
    j["links"] = v.links;
    j["pictures"] = v.pictures;
    return j;
}

// The steps run in a fixed order: open the catalog, check the folder, survey it, fill the sheet,
// merge marks, import, then save the marks. A refusal before the import run returns early: the
// context's failure code if the catalog cannot open, or kExitNotFound.
int runImport(const std::string& catalogOption, const ImportArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path give false here rather than
    // throw.
    if (!fs::is_directory(a.folder, ec)) {
        std::cerr << "orvanex-cli: " << escapeControls(a.folder) << " is not a folder\n";
        return kExitNotFound;
    }
    CatalogImport import(ctx.catalog, ctx.stores.marks(), &ctx.thumbnails);
    // A non-empty refusal ends the command before configureMarks, mergeMarksFile or run is called.
    const ImportSurvey survey = import.begin(a.folder);
    if (!survey.refusal.empty()) {
        std::cerr << "orvanex-cli: " << survey.refusal << "\n";
        return kExitNotFound;
    }
    std::vector<std::string> errors;
    if (survey.needsSheet()) {
        // The sheet's fields: the settings' names, those given replacing them in order.
        ImportNames names;
        // For example, with a.names = {"A", "", "C"}, slot 0 is "A" and slot 2 is "C". Slot 1 and
        // every slot past 2 keep the settings' names. The settings must hold at least names.size()
        // import names.
        for (size_t i = 0; i < names.size(); ++i)
            names[i] = i < a.names.size() && !a.names[i].empty() ? toStoredText(a.names[i])
                                                                 : ctx.settings.importNames[i].text;
        import.configureMarks(names, survey.format3);
    }
    if (survey.needsMarksMerge()) {
        // --marks-file takes precedence over the file the survey found. When both are empty
        // nothing is merged and no error is recorded. A file that cannot be read is noted, but the
        // import still runs.
        const fs::path marks = a.marksFile.empty() ? survey.marksFile : fs::path(a.marksFile);
        if (!marks.empty() && !import.mergeMarksFile(marks))
            errors.push_back(marks.string() + ": the marks file could not be read; no mark merged");
    }
    TerminalImportObserver observer(ctx.prompt, a.replace);
    // Always zero, so nothing here ever asks the run to stop.
    const std::atomic<int32_t> stop{0};
    ImportReport report = import.run(observer, stop);
    // The run's errors go first, ahead of the marks-file read error and any later write error.
    errors.insert(errors.begin(), report.errors.begin(), report.errors.end());
    // The marks are saved only when the store changed. A failed write adds a message but leaves
    // the exit code as it is.
    if (ctx.stores.marks().changed() && !ctx.saveMarks())
        errors.push_back("the marks file could not be written");

    int exitCode = kExitOk;
    if (report.noFiles) {
        std::cerr << "orvanex-cli: " << kNothingToImport << "\n";
        exitCode = kExitNotFound;
    }
    // Any refused or incomplete volume gives kExitBadFile, even over the kExitNotFound set just
    // above. Errors in the list never change the code.
    for (const ImportedVolume& v : report.volumes)
        if (v.status == ImportStatus::Refused || v.status == ImportStatus::Incomplete)
            exitCode = kExitBadFile;
    // In JSON mode the errors travel inside the document instead of going to stderr.
    if (a.json) {
        Json doc;
        doc["kind"] = report.kind;
        doc["volumes"] = Json::array();
        for (const ImportedVolume& v : report.volumes) doc["volumes"].push_back(volumeJson(ctx, v));
        doc["marksCreated"] = report.marksCreated;
        doc["errors"] = errors;
        std::cout << doc.dump(2) << "\n";
        return exitCode;
    }
    // One tab-separated line per volume, in report order; the name and file have their control
    // characters escaped.
    for (const ImportedVolume& v : report.volumes)
        std::cout << importStatusText(v.status) << "\t" << sourceText(v) << "\t" << v.id << "\t"
                  << escapeControls(fromStoredText(v.name)) << "\t"
                  << escapeControls(v.file.string()) << "\n";
    for (const std::string& e : errors) std::cerr << "orvanex-cli: " << escapeControls(e) << "\n";
    return exitCode;
}

}  // namespace

// The arguments live in a shared_ptr held by the callback, so they outlive this function.
// catalogOption and exitCode are captured by reference and must outlive parsing.
void registerImport(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<ImportArgs>();
    auto* cmd = app.add_subcommand(
        "import",
        "Import the volumes of another catalog folder (Importer une base): earlier formats "
        "converted, current ones copied, below the catalog's \"Import\" folder");
    cmd->add_option("FOLDER", a->folder, "The catalog folder to import")->required();
    cmd->add_option("--marks-file", a->marksFile,
                    "The marks file of current-format volumes when the folder has no "
                    "Orvanex.mark");
    cmd->add_option("--names", a->names,
                    "Names of the earlier marks 1-8, then types 1-7 and groups 11-37 (default: "
                    "the settings' \\Import names)")
        ->delimiter(',');
    cmd->add_option("--replace", a->replace,
                    "Answer to \"already in the catalog\" (ask: on the terminal, else no)")
        ->check(CLI::IsMember({"ask", "yes", "no"}));
    cmd->add_flag("--json", a->json,
                  "One JSON object: kind, volumes (source, format, id, name, file, category, "
                  "status, records, comments, links, pictures), marksCreated, errors");
    cmd->callback([a, &catalogOption, &exitCode] { exitCode = runImport(catalogOption, *a); });
}

}  // namespace orvanex::cli
