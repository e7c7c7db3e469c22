// orvanex-cli scan and watch: cataloguing from the terminal.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "catalog/formatting.h"
#include "catalog/layout.h"
#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "pictures/picture_scan.h"
#include "platform/linux_drives.h"
#include "scanner/auto_scan.h"
#include "scanner/crash_recovery.h"
#include "scanner/file_identification.h"
#include "scanner/scan_driver.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

namespace {

// Set from the signal handler and read by runProgress, by the picture-pass progress callback and
// by WatchHost::serve; the watch command clears it before each scan it runs.
std::atomic<bool> interrupted{false};
// Ctrl+C and the end of a walk both write a byte here, so the waiting thread sleeps in
// poll() until one of them happens instead of looking at a flag again and again.
int wakeFds[2] = {-1, -1};

// Only calls write(), so the signal handler may use it. It is also handed to ScanJob::start as the
// end-of-walk callback. Until catchInterrupts has made the pipe, it does nothing.
void wake() {
    if (wakeFds[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &byte, 1);  // full: awake already
    }
}

// Saves and restores errno because the write() in wake() may change it under code that was
// interrupted while looking at errno. The flag is set before the byte is written, so a thread
// woken by the byte already sees it.
void onInterrupt(int) {
    const int saved = errno;
    interrupted = true;
    wake();
    errno = saved;
}

// Ctrl+C (and SIGTERM) stop the scan under way, which then keeps nothing.
void catchInterrupts() {
    // The pipe is made only once. O_NONBLOCK keeps the handler's write from blocking on a full
    // pipe and lets the drain loop in sleepUntilWoken end on an empty one. If pipe2 fails, the
    // read end is put back to -1 so sleepUntilWoken takes its napping path.
    if (wakeFds[0] < 0 && ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds[0] = -1;
    // Zero-initialised, so no flags are set and only the handler is filled in.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A Ctrl+C held back while the scan was prepared (by a caller that blocked it) counts.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The handlers are installed before the unblocking. That way a SIGINT left pending while
    // blocked goes to onInterrupt instead of taking the default action and killing the process.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Sleeps until a wake() or, when `timeout` is not negative, that many milliseconds.
void sleepUntilWoken(int timeoutMs) {
    // With a timeout of -1 the nap is 50 ms, so a caller that loops still checks its flags again
    // soon.
    if (wakeFds[0] < 0) {
        // No pipe: fall back on short naps rather than hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 0 ? 50 : timeoutMs));
        return;
    }
    // When poll reports the byte, every byte waiting is read until read() fails on the empty
    // non-blocking pipe, so several wakes count as one. On a timeout, or a poll cut short by a
    // signal, nothing is drained and a byte written meanwhile makes the next poll return at once.
    pollfd p{wakeFds[0], POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) > 0) {
        char drain[64];
        while (::read(wakeFds[0], drain, sizeof drain) > 0) {
        }
    }
}

// Puts the scan driver's questions and reports on the terminal: messages go to stderr, and
// `replace` decides what happens to a changed, already-catalogued drive.
class TerminalScanUi : public ScanUi {
  public:
    // The scan command overwrites this default with the --replace value, which is empty when the
    // option is absent; watch sets "no". Both empty and "ask" fall through to the prompt in
    // askReplace.
    std::string replace = "ask";

    void driveNotResponding() override {
        std::cerr << "orvanex-cli: Le lecteur ne répond pas. Impossible d'analyser le volume.\n";
    }
    void alreadyCatalogued(const std::string& name) override {
        std::cerr << "Volume : " << escapeControls(name)
                  << "\nCe volume est déjà dans la base de données.\n";
    }
    // The explicit words are tried first. Without a terminal on stdin it cancels rather than block
    // in getline. Only the first letter of the answer counts, in either case: "Remplacer" gives
    // kReplace, "c" gives kCreateAnother, and an empty line, end of input or any other letter
    // cancels.
    Replace askReplace(const std::string& name) override {
        if (replace == "yes") return kReplace;
        if (replace == "new") return kCreateAnother;
        if (replace == "no") {
            std::cerr << "orvanex-cli: " << escapeControls(name)
                      << " is already catalogued and has changed; left as it is (--replace no)\n";
            return kCancel;
        }
        if (!::isatty(STDIN_FILENO)) {
            std::cerr << "orvanex-cli: " << escapeControls(name)
                      << " is already catalogued and has changed; there is no terminal to ask "
                         "whether to replace it: give --replace yes, new or no\n";
            return kCancel;
        }
        std::cerr << "Volume : " << escapeControls(name)
                  << "\nCe volume est déjà dans la base de données. Son contenu est différent. "
                     "Faut-il remplacer l'ancien contenu par celui-ci ?\n"
                     "[r] Remplacer  [c] Créer un autre volume  [a] Annuler : "
                  << std::flush;
        std::string answer;
        std::getline(std::cin, answer);
        if (!answer.empty() && (answer[0] == 'r' || answer[0] == 'R')) return kReplace;
        if (!answer.empty() && (answer[0] == 'c' || answer[0] == 'C')) return kCreateAnother;
        return kCancel;
    }
    void networkPathRefused() override {
        std::cerr
            << "orvanex-cli: Impossible de cataloguer un dossier à partir du voisinage réseau.\n";
    }
    void virtualFileSystemRefused(const std::string& folder) override {
        std::cerr << "orvanex-cli: " << virtualFileSystemText(escapeControls(folder)) << "\n";
    }
    // Starts the job and then loops on the calling thread until the walk ends or Ctrl+C is seen,
    // redrawing one progress line on stderr when stderr is a terminal.
    void runProgress(ScanJob& job, const std::string& label, uint64_t mark) override {
        const bool show = ::isatty(STDERR_FILENO);
        if (interrupted) job.stop();  // before the walk began: it never begins
        job.start(wake);
        for (;;) {
            // The interrupt is checked before done(). stop() asks the walk to end, and join()
            // waits for its thread, so the job has finished before runProgress returns. The flag
            // is left set.
            if (interrupted) {
                job.stop();
                job.join();
                break;
            }
            if (job.done()) break;
            // The display is refreshed ten times a second on a terminal; without one the
            // thread sleeps until the walk or Ctrl+C wakes it.
            sleepUntilWoken(show ? 100 : -1);
            if (!show) continue;
            // The whole path as one text, shortened in characters: no cut inside one.
            const std::string path = toStoredText(fromStoredPath(job.currentFolder()));
            // Counted in characters of the stored text, not bytes, so a multi-byte character
            // counts once.
            const int length = int(storedCharacters(path).size());
            const std::string folder =
                fromStoredText(ShortenText(path, length - 50, ShortenMode::Middle));
            // "\r\033[K" returns to the start of the line and erases it, so each refresh
            // overwrites the last. The figures are the file counter, grouped, and scanPercent of
            // the processed size against `mark`.
            std::fprintf(
                stderr, "\r\033[K%s  %s fichiers  %3d %%  %s", escapeControls(label).c_str(),
                FormatInteger(job.progress().fileCounter, kGroupDigits).c_str(),
                scanPercent(job.progress().processedSize, mark), escapeControls(folder).c_str());
        }
        // Clears the progress line so what is printed next starts on an empty line.
        if (show) std::fprintf(stderr, "\r\033[K");
    }
    // One line per record: its description converted from stored text, then its formatted catalog
    // version.
    void newVersionsFound(const std::vector<ApplicationRecord>& apps) override {
        std::cerr << "Des nouvelles versions ont été détectées :\n";
        for (const ApplicationRecord& a : apps)
            std::cerr << "  " << escapeControls(fromStoredText(a.description)) << "  "
                      << formatVersion(a.catalogVersion) << "\n";
    }
};

// How the command line shows a picture pass: in place, Ctrl+C stopping it (what was
// written is kept), the file being read on a terminal.
PictureScanRunner::Show terminalPictureShow() {
    // The runner calls this with the pass to perform. The pass runs without preview. Its per-file
    // callback turns a Ctrl+C into control.cancel, which the pass sees when it reaches its next
    // file, and shows the file path on a terminal.
    return [](PictureScanWork work) {
        PictureScanControl control;
        control.preview = false;
        const bool show = ::isatty(STDERR_FILENO);
        PictureScanProgress progress;
        progress.file = [&control, show](const std::string& path, const std::string&,
                                         const std::string&) {
            if (interrupted) control.cancel = 1;
            if (show)
                std::fprintf(stderr, "\r\033[K%s", escapeControls(fromStoredText(path)).c_str());
        };
        work(progress, control);
        if (show) std::fprintf(stderr, "\r\033[K");
    };
}

}  // namespace

// The runner translates paths through drives.realPath and keeps `drives` by reference, so the
// Drives must outlive it. Both callers declare their Drives before the runner, so the runner is
// destroyed first.
std::unique_ptr<PictureScanRunner> makePictureRunner(CatalogContext& ctx, Drives& drives) {
    return std::make_unique<PictureScanRunner>(
        ctx.catalog, ctx.thumbnails, ctx.settings,
        [&drives](std::string_view path) { return drives.realPath(path); }, terminalPictureShow(),
        errorMarkerPath());
}

namespace {

// The --pictures flag, the --picture-types formats already turned into file extensions ("jpeg"
// becomes "jpg"), and the --thumbnail-size edge when given.
struct PictureChoice {
    bool pictures = false;
    std::vector<std::string> types;
    std::optional<int32_t> size;
};

// Applies the command-line overrides to the in-memory settings, lists the drives, and prepares the
// picture runner and the driver. It then catalogues either a drive letter or a folder, registers
// any new category folders, saves, and maps the outcome to output and an exit code.
int runScan(CatalogContext& ctx, const std::string& target, const std::string& category,
            TerminalScanUi& ui, std::optional<bool> archives, std::optional<bool> versions,
            bool asJson, const PictureChoice& pictureChoice) {
    if (archives) ctx.settings.scanArchives = *archives;
    if (versions) ctx.settings.scanVersions = *versions;
    LinuxDriveSystem system;
    DriveLetterMap letters = DriveLetterMap::parse(ctx.settings.driveLetters);
    Drives drives(system, letters);
    drives.list();
    // Listing may change the letter map; the map as it then stands goes back into the settings.
    ctx.settings.driveLetters = letters.serialize();

    const fs::path categoryPath = ctx.categoryPath(category);
    // The driver's save hook. It reloads the settings file and copies in only driveLetters, so the
    // --archives, --versions and --pictures changes made to ctx.settings above never reach the
    // file.
    auto saveEverything = [&ctx] {
        ctx.stores.save();
        Settings kept = loadSettingsFile(settingsFilePath(), ctx.startFolder);
        kept.driveLetters = ctx.settings.driveLetters;  // the overrides are for this scan only
        saveSettingsFile(kept, settingsFilePath());
    };
    auto pictures = makePictureRunner(ctx, drives);
    if (pictureChoice.pictures) {
        ctx.settings.scanPictures = 1;
        std::array<uint8_t, 16> types{};
        // Twelve rows are the picture formats. With no --picture-types all twelve are on;
        // otherwise all start off and only the named ones are set. For example, "jpeg,png" arrives
        // as "jpg","png" and sets the rows of ".jpg" and ".png". The last four of the 16 entries
        // stay 0.
        for (int row = 0; row < 12; ++row) types[size_t(row)] = pictureChoice.types.empty() ? 1 : 0;
        for (const std::string& t : pictureChoice.types) types[size_t(pictureTypeRow("." + t))] = 1;
        pictures->setPictureTypes(types);
        if (pictureChoice.size) pictures->setMaximumSize(*pictureChoice.size);
    }
    ScanDriver driver({ctx.catalog, ctx.stores, drives, ctx.settings, ui, pictures.get(), nullptr,
                       saveEverything});
    // Installed only after everything is prepared, just before scanning, so a Ctrl+C held back
    // until now is delivered here.
    catchInterrupts();

    // Exactly a letter and a colon. "d:" gives number 'D'-'A'+1 = 4, while "D:/" has three
    // characters and is treated as a folder.
    const bool driveScan =
        target.size() == 2 && target[1] == ':' && std::isalpha(uint8_t(target[0]));
    ScanOutcome out;
    if (driveScan) {
        const int number = std::toupper(uint8_t(target[0])) - 'A' + 1;
        // Without --replace, the preference decides: ReplaceConfirm replaces without asking.
        const bool replaceWithoutAsking =
            ui.replace == "yes" || (ui.replace.empty() && ctx.settings.replaceConfirm != 0);
        out = driver.scanDrive(number, categoryPath, replaceWithoutAsking);
    } else {
        std::error_code ec;
        // A network path is let through even though it is not a directory here, so the driver can
        // report it through networkPathRefused.
        if (!fs::is_directory(target, ec) && !isNetworkPath(target)) {
            std::cerr << "orvanex-cli: " << target << " is not a folder\n";
            return kExitNotFound;
        }
        if (!ui.replace.empty())
            std::cerr << "orvanex-cli: --replace is for drives: a folder scan always makes a new "
                         "volume\n";
        out = driver.scanFolder(target, categoryPath);
    }
    // New categories made for the scan belong to the catalog from now on.
    for (fs::path p = categoryPath; p != ctx.catalog.root() && p.has_parent_path();
         p = p.parent_path())
        if (!ctx.catalog.categoryPosition(p) && fs::is_directory(p)) ctx.catalog.addCategory(p);
    // Saved whatever the outcome, so categories added just above are kept even when the scan added
    // nothing.
    ctx.stores.save();
    switch (out.status) {
        case ScanOutcome::kAdded: {
            const auto& pass = pictures->lastResult();
            if (pass && pass->stopped)
                std::cerr << "orvanex-cli: the picture pass was stopped; the thumbnails made are "
                             "kept\n";
            if (out.unreadable > 0)
                std::cerr << "orvanex-cli: " << out.unreadable
                          << (out.unreadable == 1 ? " folder or file" : " folders or files")
                          << " could not be read; the volume lacks what "
                          << (out.unreadable == 1 ? "it holds" : "they hold") << "\n";
            if (asJson) {
                nlohmann::ordered_json js{{"id", out.volumeId},
                                          {"file", out.file.string()},
                                          {"unreadable", out.unreadable}};
                if (pass) js["pictures"] = pass->pictures;
                // The replace handler puts U+FFFD in place of invalid UTF-8 in a file name instead
                // of letting dump throw.
                std::cout << js.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                          << "\n";
            } else {
                // Plain output is one tab-separated line: the volume id, the volume file, and the
                // picture count when the pass ran.
                std::cout << out.volumeId << "\t" << escapeControls(out.file.string());
                if (pass) std::cout << "\t" << pass->pictures;
                std::cout << "\n";
            }
            return kExitOk;
        }
        case ScanOutcome::kUnchanged: return kExitOk;
        case ScanOutcome::kStopped:
            std::cerr << "orvanex-cli: stopped; nothing was kept\n";
            return kExitNotFound;
        case ScanOutcome::kCancelled:
        case ScanOutcome::kRefused: return kExitNotFound;
        case ScanOutcome::kFailed:
            if (!out.error.empty()) std::cerr << "orvanex-cli: " << out.error << "\n";
            return kExitBadFile;
    }
    // Reached only by a status outside the cases handled above.
    return kExitBadFile;
}

// Requests of the watching thread, carried out one by one on the main thread.
class WatchHost : public AutoScanHost {
  public:
    // The watching thread calls available and requestScan; requestScan blocks that thread until
    // serve, on the main thread, has run the scan. So at most one request is ever pending.
    // drivesMutex_ keeps available() from reading the drives while a scan is using them.
    explicit WatchHost(Drives& drives) : drives_(drives) {}
    // `n` is 1-based: 4 looks up 'D'. It is true only when the drive is known and its mount point
    // is a directory now.
    bool available(int n) override {
        std::lock_guard lock(drivesMutex_);
        const auto d = drives_.drive(char('A' + n - 1));
        std::error_code ec;
        return d && fs::is_directory(d->mountPoint, ec);
    }
    void requestScan(int n, bool replace) override {
        std::unique_lock lock(m_);
        pending_ = {n, replace};
        cv_.notify_all();
        // Waits until serve clears pending_ after the scan, or until closeRequest, which releases
        // every waiter.
        cv_.wait(lock, [this] { return !pending_ || closed_; });
    }
    // Wakes both a blocked requestScan and serve, which then leaves its loop.
    void closeRequest() override {
        std::lock_guard lock(m_);
        closed_ = true;
        cv_.notify_all();
    }
    // Serves requests until the thread says it is done; `scan` runs each one.
    void serve(AutoScanner& scanner, const std::function<void(int, bool)>& scan) {
        bool stopping = false;
        std::unique_lock lock(m_);
        while (!closed_) {
            // Waits at most 100 ms each time, because the signal handler only sets a flag and
            // cannot notify the condition variable.
            cv_.wait_for(lock, std::chrono::milliseconds(100),
                         [this] { return pending_ || closed_; });
            // The scanner is asked to stop only once. serve still returns only when closeRequest
            // sets closed_, so the scanner must call it after stopping.
            if (interrupted && !stopping) {
                stopping = true;
                scanner.stop(true);
            }
            if (!pending_) continue;
            const auto [n, replace] = *pending_;
            // m_ is released during the scan so closeRequest can get through while a long scan
            // runs.
            lock.unlock();
            {
                std::lock_guard drivesLock(drivesMutex_);
                scan(n, replace);
            }
            lock.lock();
            // Cleared only after the scan, then notified, which lets the blocked requestScan
            // return.
            pending_.reset();
            cv_.notify_all();
        }
    }

  private:
    Drives& drives_;
    std::mutex drivesMutex_;
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<std::pair<int, bool>> pending_;
    bool closed_ = false;
};

}  // namespace

void registerScanCommands(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    struct ScanArgs {
        std::string target, category, replace;
        bool archives = false, noArchives = false, versions = false, noVersions = false;
        bool json = false;
        PictureChoice pictures;
        std::string types;
    };
    // The options are bound to fields of this shared object, and the callback holds a copy of the
    // pointer, so the values outlive this function.
    auto a = std::make_shared<ScanArgs>();
    auto* scan = app.add_subcommand("scan", "Catalogue a folder, or the drive L:, as a new volume");
    scan->add_option("PATH", a->target, "A folder, or a drive letter with its colon (D:)")
        ->required();
    scan->add_option("--category", a->category, "The category (a path below the catalog root)");
    scan->add_option("--replace", a->replace,
                     "When the drive is already catalogued and changed: "
                     "ask, yes (replace), new (another volume), no. A folder scan always makes "
                     "a new volume")
        ->check(CLI::IsMember({"ask", "yes", "no", "new"}));
    auto* ar =
        scan->add_flag("--archives", a->archives, "List ZIP archives (setting ScanArchives)");
    // excludes() rejects the pair given together, so choice() below never sees both flags on.
    scan->add_flag("--no-archives", a->noArchives, "Do not list ZIP archives")->excludes(ar);
    auto* ve =
        scan->add_flag("--versions", a->versions, "Read program versions (setting ScanVersions)");
    scan->add_flag("--no-versions", a->noVersions, "Do not read program versions")->excludes(ve);
    auto* pi = scan->add_flag("--pictures", a->pictures.pictures,
                              "Make the thumbnails of the volume's pictures after the walk "
                              "(without it, the setting ScanPictures decides)");
    scan->add_option("--picture-types", a->types,
                     "The formats read, comma-separated: bmp, pcx, jpeg, gif, png, targa, tiff, "
                     "psd, eps, pntg, ilbm, pict (all twelve when not given)")
        ->needs(pi);
    scan->add_option("--thumbnail-size", a->pictures.size,
                     "The thumbnails' edge in pixels: 48, 64, 96, 128, 192, 256, 384 or 512")
        ->needs(pi)
        ->check([](const std::string& v) -> std::string {
            try {
                size_t used = 0;
                const int n = std::stoi(v, &used);
                if (used == v.size() && thumbnailSizeIndex(n)) return {};
            } catch (...) {
            }
            return "not one of 48, 64, 96, 128, 192, 256, 384, 512";
        });
    scan->add_flag("--json", a->json,
                   "One JSON object: id, file, unreadable (folders and files that could not be "
                   "read), pictures (counted by the picture pass, when it ran)");
    scan->callback([a, &catalogOption, &exitCode] {
        CatalogContext ctx;
        if (!ctx.open(catalogOption)) {
            exitCode = ctx.failure;
            return;
        }
        ctx.loadSharedStores();  // a scan adds to the applications list
        // The format names of the picture pass, as the settings list them.
        static const char* const kTypeNames[] = {"bmp",  "pcx", "jpeg", "gif",  "png",  "targa",
                                                 "tiff", "psd", "eps",  "pntg", "ilbm", "pict"};
        static const char* const kTypeExtensions[] = {"bmp", "pcx", "jpg", "gif", "png", "tga",
                                                      "tif", "psd", "eps", "pnt", "lbm", "pct"};
        a->pictures.types.clear();
        std::string rest = a->types;
        // Nothing is parsed when --picture-types is empty. Names are lower-cased, so "JPEG,Png"
        // gives "jpg","png". An empty item, as in "bmp,,png" or the trailing comma of "bmp,", is
        // an unknown format and a usage error.
        while (!a->types.empty()) {
            const size_t comma = rest.find(',');
            std::string name = rest.substr(0, comma);
            for (char& c : name) c = char(std::tolower(uint8_t(c)));
            const auto* found = std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                                             [&name](const char* n) { return name == n; });
            if (found == std::end(kTypeNames)) {
                std::cerr << "orvanex-cli: --picture-types: unknown format \""
                          << escapeControls(name) << "\"\n";
                exitCode = kExitUsage;
                return;
            }
            a->pictures.types.push_back(kTypeExtensions[found - std::begin(kTypeNames)]);
            if (comma == std::string::npos) break;
            rest.erase(0, comma + 1);
        }
        TerminalScanUi ui;
        ui.replace = a->replace;
        // Turns a --x/--no-x pair into a setting override: true, false, or none to leave the
        // setting as it is.
        auto choice = [](bool on, bool off) -> std::optional<bool> {
            if (on) return true;
            if (off) return false;
            return std::nullopt;
        };
        exitCode = runScan(ctx, a->target, a->category, ui, choice(a->archives, a->noArchives),
                           choice(a->versions, a->noVersions), a->json, a->pictures);
    });

    auto* watch = app.add_subcommand(
        "watch",
        "Scan the drives chosen in the settings (AutoScanVolumes) when a volume appears in "
        "them, until Ctrl+C");
    watch->callback([&catalogOption, &exitCode] {
        CatalogContext ctx;
        if (!ctx.open(catalogOption)) {
            exitCode = ctx.failure;
            return;
        }
        ctx.loadSharedStores();  // a scan adds to the applications list
        LinuxDriveSystem system;
        DriveLetterMap letters = DriveLetterMap::parse(ctx.settings.driveLetters);
        Drives drives(system, letters);
        TerminalScanUi ui;
        // With "no", askReplace never replaces. Replacing happens only when the scanner asks
        // scanDrive for it through requestScan's flag.
        ui.replace = "no";  // nobody may be there to answer
        auto pictures = makePictureRunner(ctx, drives);
        ScanDriver driver({ctx.catalog, ctx.stores, drives, ctx.settings, ui, pictures.get(),
                           nullptr, [&ctx] { ctx.stores.save(); }});
        AutoScanSettings watched;
        watched.atStart = ctx.settings.autoScanStart;
        watched.atQuit = ctx.settings.autoScanQuit;
        watched.periodic = ctx.settings.autoScanPeriodic;
        // The delay from the settings is capped at 10000 minutes.
        watched.delayMinutes = std::min<uint32_t>(ctx.settings.autoScanDelay, 10000);
        watched.watched = ctx.settings.autoScanVolumes;
        std::atomic<int32_t> busy{0}, dialog{0};
        WatchHost host(drives);
        AutoScanner scanner(watched, host, busy, dialog);
        catchInterrupts();
        std::cerr << "orvanex-cli: watching";
        // Only C: (3) to Z: (26) are named, from the 1-based drive number at index n-1.
        for (int n = 3; n <= 26; ++n)
            if (watched.watched[size_t(n - 1)]) std::cerr << " " << char('A' + n - 1) << ":";
        std::cerr << " (Ctrl+C to stop)\n";
        scanner.start();
        // Blocks until the scanner calls closeRequest. Each requested drive is scanned into the
        // catalog root, without a category.
        host.serve(scanner, [&](int n, bool replace) {
            interrupted = false;  // Ctrl+C during a scan stops that scan, not the watching
            const ScanOutcome out = driver.scanDrive(n, ctx.catalog.root(), replace);
            if (out.status == ScanOutcome::kAdded)
                std::cout << out.volumeId << "\t" << escapeControls(out.file.string()) << std::endl;
            ctx.stores.save();
        });
        exitCode = kExitOk;
    });
}

}  // namespace orvanex::cli
