// orvanex-cli print's options, read without Qt: the printing itself is left to the
// program that carries Qt's painting (see print.h).
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/print.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

// Looks for orvanex-print first in the folder of this program's own executable, read from
// /proc/self/exe, then at ORVANEX_PRINT_FROM_BIN relative to that folder. The first candidate that
// is executable is run with the same argv.
int forwardToPrintProgram(char** argv) {
    // Beside this program in a build, where the package puts it once installed. Found from
    // this program's own file, never from PATH or the working folder.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path folder = self.parent_path();
        for (const fs::path& program :
             {folder / "orvanex-print", (folder / ORVANEX_PRINT_FROM_BIN).lexically_normal()}) {
            if (::access(program.c_str(), X_OK) != 0) continue;
            // execv replaces the process, so anything still buffered in std::cout would otherwise
            // be lost.
            std::cout.flush();
            ::execv(program.c_str(), argv);
            // execv returns only on failure; errno then tells why, and no other candidate is
            // tried.
            std::cerr << "orvanex-cli: cannot start " << program.string() << ": "
                      << std::strerror(errno) << "\n";
            return kExitNotFound;
        }
    }
    // Reached when the executable's path could not be read or neither candidate is executable.
    std::cerr << "orvanex-cli: printing needs orvanex-print, which is not installed beside "
                 "orvanex-cli\n";
    return kExitNotFound;
}

void registerPrint(CLI::App& app, const std::string& catalogOption, int& exitCode,
                   PrintRunner run) {
    // Shared with the callback, which runs after parsing and fills kindsGiven before handing the
    // arguments on.
    auto a = std::make_shared<PrintArgs>();
    auto* cmd = app.add_subcommand(
        "print",
        "Print into a PDF file what the window prints: the list of volumes or the contents of "
        "every volume, a category, a volume or a folder; a saved search's results; a picture "
        "list");
    cmd->add_option("--pdf", a->pdf, "The PDF file to write")->required();
    cmd->add_option("--paper", a->paper, "The sheet")->check(CLI::IsMember({"A4", "Letter"}));
    cmd->add_option("--dpi", a->dpi, "The resolution of the page's device pixels")
        ->check(CLI::Range(72, 1200));
    addScopeOptions(cmd, a->scope, false);
    auto* all = cmd->add_flag("--all", a->scope.all,
                              "The items of every volume; with --pictures, every picture");
    // Kept so the callback can tell whether --kinds was given. Without it every kind is printed;
    // given kinds turn the others off in applyKindsAndFields.
    auto* kinds = cmd->add_option("--kinds", a->kinds, "Kinds printed (default: every kind)")
                      ->delimiter(',')
                      ->check(CLI::IsMember({"folders", "archives", "applications", "documents"}));
    // Unlike --kinds, no field is on by default. The order given on the command line does not
    // change the printed column order.
    cmd->add_option("--fields", a->fields,
                    "Columns after the name, printed in the order size, version, created, "
                    "modified, type")
        ->delimiter(',')
        ->check(CLI::IsMember({"size", "version", "created", "modified", "type"}));
    cmd->add_flag("--no-sub-levels", a->noSubLevels,
                  "Only the top level of the volumes, or the folder's direct contents");
    auto* results = cmd->add_option("--results", a->results,
                                    "The results of a saved search (.ovf, .ovd, .ovi, .ovv)");
    auto* pictures = cmd->add_flag("--pictures", a->pictures,
                                   "A picture list, from the sources of the pictures command");
    // Takes zero to two words, so one volume alone or a volume and a folder.
    cmd->add_option("SOURCE", a->source, "With --pictures: VOLUME [FOLDER]")->expected(0, 2);
    cmd->add_flag("--sub-folders", a->subFolders, "With --pictures: the whole sub-tree");
    auto* mark = cmd->add_option("--mark", a->mark, "With --pictures: the pictures of a mark");
    auto* unmarked =
        cmd->add_flag("--unmarked", a->unmarked, "With --pictures: the pictures without a mark");
    auto* library =
        cmd->add_option("--library", a->library, "The entries of a picture library (.lim)");
    // Comma-separated, so "--selection 1,4" gives positions 1 and 4. Their range against the list
    // is checked later by selectionBits.
    cmd->add_option("--selection", a->selection,
                    "With --pictures or --library: only these positions (1-based)")
        ->delimiter(',');
    cmd->add_flag("--json", a->json,
                  "One JSON object: file, pages, documents, layout (horzres, vertres, H, NW, "
                  "columns)");
    // Exclusions between the alternative sources of the print. The remaining combinations depend
    // on values, not only presence, so the callback checks them.
    results->excludes(pictures)->excludes(all)->excludes(library);
    library->excludes(pictures)->excludes(all);
    mark->excludes(unmarked)->excludes(all);
    for (CLI::Option* o : {mark, unmarked}) o->needs(pictures);
    cmd->callback([a, kinds, run, &catalogOption, &exitCode] {
        a->kindsGiven = kinds->count() > 0;
        const bool scopeGiven = !a->scope.category.empty() || !a->scope.volume.empty();
        if (a->pictures) {
            // Counts each named source once. "--pictures VOL FOLDER" gives 1 and is accepted;
            // "--pictures VOL --mark M" gives 2 and is refused, as is a category or volume scope
            // beside --pictures.
            const int sources = !a->source.empty() + !a->mark.empty() + a->scope.all + a->unmarked;
            if (sources != 1 || scopeGiven)
                throw CLI::ValidationError("--pictures",
                                           "name one of VOLUME, --mark, --all or --unmarked");
        } else if (!a->source.empty()) {
            throw CLI::ValidationError("SOURCE", "only --pictures takes a volume and a folder");
        } else if (!a->results.empty() && scopeGiven) {
            throw CLI::ValidationError("--results", "prints the results alone");
        } else if (!a->library.empty() && scopeGiven) {
            throw CLI::ValidationError("--library", "prints the library alone");
        } else if (!a->selection.empty() && a->library.empty()) {
            throw CLI::ValidationError("--selection", "applies to --pictures and --library");
        } else if (a->subFolders) {
            throw CLI::ValidationError("--sub-folders", "applies to --pictures");
        }
        // Only a command line that passed every check reaches the runner given at registration.
        exitCode = run(catalogOption, *a);
    });
}

}  // namespace orvanex::cli
