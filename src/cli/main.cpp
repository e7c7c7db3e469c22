/*
 * Builds the orvanex-cli command line. Each register call adds a subcommand whose callback runs
 * while CLI11 parses and writes its result into the shared exitCode, which main then returns. The
 * catalog commands hold the --catalog string by reference, so it already has its parsed value when
 * any callback runs. A parse error becomes a usage message and kExitUsage, while --help and
 * --version end through CLI11's own exit.
 */
#include <clocale>
#include <iostream>

#include "app/version.h"
#include "cli/commands.h"
#include "cli/print.h"

int main(int argc, char** argv) {
    // Takes the locale from the environment instead of the default "C" locale.
    std::setlocale(LC_ALL, "");
    CLI::App app{"Orvanex: catalogues storage volumes and searches them offline."};
    app.name("orvanex-cli");
    // Exactly one subcommand is required, so a bare orvanex-cli is a parse error and ends as a
    // usage error below.
    app.require_subcommand(1);
    app.set_version_flag("--version", "orvanex-cli " + std::string(orvanex::kVersion));

    int exitCode = orvanex::cli::kExitOk;
    std::string catalogOption;
    app.add_option("--catalog", catalogOption,
                   "The catalog folder (default: the settings' catalog, or the start folder's "
                   "\"Volumes\"; the start folder is $ORVANEX_HOME or ~/.local/share/Orvanex)");
    orvanex::cli::registerInspect(app, exitCode);
    orvanex::cli::registerVersion(app, exitCode);
    orvanex::cli::registerDrives(app, exitCode);
    orvanex::cli::registerPicture(app, exitCode);
    orvanex::cli::registerCatalogCommands(app, catalogOption, exitCode);
    orvanex::cli::registerScanCommands(app, catalogOption, exitCode);
    orvanex::cli::registerListing(app, catalogOption, exitCode);
    orvanex::cli::registerAnnotateCommands(app, catalogOption, exitCode);
    orvanex::cli::registerSearch(app, catalogOption, exitCode);
    orvanex::cli::registerDuplicates(app, catalogOption, exitCode);
    orvanex::cli::registerFindVolumes(app, catalogOption, exitCode);
    orvanex::cli::registerFindPictures(app, catalogOption, exitCode);
    orvanex::cli::registerThumbnailCommands(app, catalogOption, exitCode);
    orvanex::cli::registerPictures(app, catalogOption, exitCode);
    orvanex::cli::registerExport(app, catalogOption, exitCode);
#ifdef ORVANEX_PRINT_PROGRAM
    orvanex::cli::registerPrint(app, catalogOption, exitCode, orvanex::cli::runPrint);
#else
    // Without the print program built in, print hands over the process's own argv whole and
    // ignores both the catalog and the parsed arguments it is given.
    orvanex::cli::registerPrint(app, catalogOption, exitCode,
                                [argv](const std::string&, const orvanex::cli::PrintArgs&) {
                                    return orvanex::cli::forwardToPrintProgram(argv);
                                });
#endif
    orvanex::cli::registerLibrary(app, catalogOption, exitCode);
    orvanex::cli::registerImport(app, catalogOption, exitCode);
    orvanex::cli::registerBookmarks(app, catalogOption, exitCode);
    orvanex::cli::registerApps(app, catalogOption, exitCode);
    orvanex::cli::registerPrefs(app, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version are answers, not errors.
        if (e.get_exit_code() == int(CLI::ExitCodes::Success)) return app.exit(e);
        // Every other parse failure is a usage error: its reason, then the usage of the
        // command that was being given.
        const CLI::App* command = &app;
        while (!command->get_subcommands().empty()) command = command->get_subcommands().back();
        std::cerr << "orvanex-cli: " << e.what() << "\n\n" << command->help();
        return orvanex::cli::kExitUsage;
    }
    return exitCode;
}
