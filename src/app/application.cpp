/*
 * Runs the application for its whole life: startUp resolves the start folder, reads the settings,
 * picks and loads the catalog root and the shared stores, then recovers from a crash marker and
 * starts automatic scanning if asked; endRun stops scanning and saves settings and stores. As
 * listener of the catalog and the stores, it turns each change into an AppMessage. broadcast hands
 * that message to every registered window by a per-message route: sent, posted, or posted to all
 * but the active window. Some routes also recompute the one-line catalog summary. Work queued with
 * afterSearch waits until the search count is back to zero.
 */
#include "app/application.h"

#include "catalog/formatting.h"
#include "catalog/layout.h"
#include "catalog/text_codec.h"
#include "picture_windows/picture_commands.h"
#include "scanner/crash_recovery.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// Sent calls the window's receive at once; Posted queues the message through the MessagePoster for
// the event loop; PostedExceptActive queues it for every window but active_; None skips the
// window.
enum class Delivery { None, Sent, Posted, PostedExceptActive };

// One delivery per window kind, plus whether the summary is recomputed after the broadcast; a
// default Route reaches nobody and refreshes nothing.
struct Route {
    Delivery browsers = Delivery::None, editor = Delivery::None, pictures = Delivery::None;
    Delivery marksEditor = Delivery::None;
    bool summary = false;
};

// Who receives each notification and how: these routes are what the windows rely on (a
// change made in the active window is not sent back to it).
Route routeOf(uint32_t id) {
    using D = Delivery;
    // Fields are in the order browsers, editor, pictures, marks editor, summary. An id not listed
    // gets the empty route, so broadcast delivers it nowhere.
    switch (id) {
        case kCategoryAdded:
        case kCategoryRemoved:
        case kCategoryRenamed:
        case kVolumeMoved: return {D::Sent, D::None, D::Sent, D::None, false};
        // A new volume is sent to browsers at once, posted to the picture windows, posted to every
        // catalog editor but the active one, and updates the summary.
        case kVolumeAdded: return {D::Sent, D::PostedExceptActive, D::Posted, D::None, true};
        case kVolumeRemoved: return {D::Posted, D::PostedExceptActive, D::Sent, D::None, true};
        case kVolumeRenamed:
            return {D::PostedExceptActive, D::PostedExceptActive, D::Posted, D::None, false};
        case kItemCommentChanged:
        case kItemFlagsChanged:
            return {D::Posted, D::PostedExceptActive, D::Posted, D::None, false};
        // A reload is the only message that reaches all four kinds synchronously: each window has
        // handled it before broadcast refreshes the summary and returns.
        case kCatalogReloaded: return {D::Sent, D::Sent, D::Sent, D::Sent, true};
        // A volume's store changed or went: its labels in the picture windows and the
        // catalog editor show the new count, and the summary its picture total.
        case kVolumePicturesChanged: return {D::None, D::Sent, D::Sent, D::None, true};
        case kMarkAdded:
        case kMarkDeleted:
        case kMarkRenamed:
        case kMarkMoved: return {D::None, D::None, D::Posted, D::None, false};
        // Favourite-mark changes go straight to the marks editor and are posted to the picture
        // windows; browsers and catalog editors get nothing.
        case kFavouriteMarkSet:
        case kFavouriteMarkCleared: return {D::None, D::None, D::Posted, D::Sent, false};
        default: return {};
    }
}

// WindowKind::Other, and any kind not listed, receives nothing.
Delivery deliveryFor(const Route& r, WindowKind kind) {
    switch (kind) {
        case WindowKind::Browser: return r.browsers;
        case WindowKind::CatalogEditor: return r.editor;
        case WindowKind::PictureWindow: return r.pictures;
        case WindowKind::MarksEditor: return r.marksEditor;
        default: return Delivery::None;
    }
}

}  // namespace

// settings_ is declared before catalog_, thumbnails_, stores_ and favourites_, so it already
// exists when favourites_ is built on its favouriteMarks.
Application::Application(ApplicationServices services)
    : services_(std::move(services)),
      catalog_(services_.prompt, services_.trash),
      thumbnails_(services_.trash),
      stores_(this, this, CatalogStores::OnDamage::SetAsideAtLoad),
      favourites_(settings_.favouriteMarks, this) {
    // From here on the catalog reports its changes to this object, keeps its thumbnail stores
    // through thumbnails_, and is followed by stores_.
    catalog_.addListener(this);
    catalog_.setStoreKeeper(&thumbnails_);
    stores_.follow(catalog_);
}

Application::~Application() {
    // Covers a run that ended without endRun; endRun resets autoScanner_, so after it this does
    // nothing.
    if (autoScanner_) autoScanner_->stop(false);
}

// Order matters: the settings file and the catalog root depend on the start folder, the catalog is
// loaded before crash recovery works on it, and the summary is computed last, once catalog and
// thumbnails are loaded.
void Application::startUp(AutoScanHost* autoScanHost, bool recoverAtOnce) {
    startFolder_ = resolveStartFolder(services_.getenv);
    prepareFolder(startFolder_);
    errorMarker_ = errorMarkerPath(services_.getenv);
    SettingsStart opened = openSettingsFile(settingsFilePath(services_.getenv), startFolder_);
    settings_ = std::move(opened.settings);
    settingsSetAside_ = opened.setAside;
    settingsRefused_ = opened.refused;
    catalog_.load(chooseCatalogRoot());
    stores_.loadShared(startFolder_);
    if (recoverAtOnce) recoverFromCrash();
    if (autoScanHost) startAutoScanning(autoScanHost);
    refreshSummary();
}

bool Application::recoverFromCrash() {
    // No marker left by the last run: nothing to recover. Otherwise recovery may resume the
    // picture pass given to setPictureResume, or none when pictureResume_ is still null.
    const auto marker = takeErrorMarker(errorMarker_);
    if (!marker) return false;
    recoverFromMarker(*marker, catalog_, services_.prompt, pictureResume_);
    return true;
}

// Four outcomes: an existing folder, or the default path even if absent, is used; a path that
// exists but is not a folder is reported and the default opened; a missing folder asks the user,
// and yes creates it, while no opens the default without another word.
fs::path Application::chooseCatalogRoot() {
    const fs::path root = fromStoredText(settings_.catalogPath);
    const fs::path byDefault = catalogRoot(startFolder_, "");
    std::error_code ec;
    // The default catalog is made without a word, as on a first start. A root that cannot
    // be made is not reported: the catalog then loads empty.
    if (fs::is_directory(root, ec) || sameFolder(root, byDefault)) {
        prepareFolder(root);
        return root;
    }
    // Another folder that is not there may be on a disk that is not plugged in: making it
    // would show that catalog empty, and fill it with what is scanned meanwhile.
    const std::string shown = root.string(), fallback = byDefault.string();
    if (fs::exists(root, ec)) {
        services_.prompt.error("Catalogue introuvable",
                               shown +
                                   "\nn'est pas un dossier.\n\nLe catalogue par défaut est "
                                   "ouvert :\n" +
                                   fallback);
    } else if (services_.prompt.ask(
                   "Catalogue introuvable",
                   "Le dossier du catalogue n'existe pas :\n" + shown +
                       "\n\nIl se trouve peut-être sur un disque qui n'est pas branché.\n"
                       "Faut-il créer un catalogue vide dans ce dossier ?\n\n"
                       "Non : le catalogue par défaut est ouvert cette fois-ci :\n" +
                       fallback)) {
        // Only a root whose folder now exists is returned; otherwise the error below is shown and
        // the code falls through to the default.
        if (prepareFolder(root).exists) return root;
        services_.prompt.error("Catalogue introuvable",
                               "Le dossier " + shown +
                                   " n'a pas pu être créé.\n\n"
                                   "Le catalogue par défaut est ouvert :\n" +
                                   fallback);
    }
    // The setting keeps its folder: the next start looks for it again.
    prepareFolder(byDefault);
    return byDefault;
}

void Application::startAutoScanning(AutoScanHost* host) {
    AutoScanSettings watched;
    watched.atStart = settings_.autoScanStart;
    watched.atQuit = settings_.autoScanQuit;
    watched.periodic = settings_.autoScanPeriodic;
    // The delay is capped at 10000 minutes whatever the settings hold. The scanner is handed
    // scanning_ and dialogOpen_, the same counters busy() and the dialogs use.
    watched.delayMinutes = std::min<uint32_t>(settings_.autoScanDelay, 10000);
    watched.watched = settings_.autoScanVolumes;
    autoScanner_ = std::make_unique<AutoScanner>(watched, *host, scanning_, dialogOpen_);
    autoScanner_->start();
}

bool Application::stopAutoScanning() {
    // False when no scanner was made or it has already stopped. This is the only stop called with
    // true.
    if (!autoScanner_ || !autoScanner_->running()) return false;
    autoScanner_->stop(true);
    return true;
}

void Application::endRun() {
    if (autoScanner_) {
        // Stopped and released before saveAll, so the destructor later finds no scanner.
        autoScanner_->stop(false);
        autoScanner_.reset();
    }
    saveAll();
}

// Each failure is reported on its own, and a failed settings save does not prevent the stores'
// save.
void Application::saveAll() {
    std::string error;
    if (!saveSettingsFile(settings_, settingsFilePath(services_.getenv), &error))
        services_.prompt.error("Orvanex",
                               "Les préférences n'ont pas pu être enregistrées :\n" + error);
    if (!stores_.save())
        services_.prompt.error("Orvanex",
                               "Les marques, les signets ou la liste des applications n'ont "
                               "pas pu être enregistrés dans " +
                                   startFolder_.string() + ".");
}

void Application::storeProblem(const StoreFile& file) {
    const std::string name = file.path.string();
    std::string text;
    // Three cases: a non-empty setAside path means the damaged file was moved aside and will be
    // replaced; Damaged without one means it stays as it is; any other status is shown as
    // unreadable with its error text.
    if (!file.setAside.empty())
        text = "Le fichier " + name + " est endommagé.\nIl a été mis de côté sous le nom " +
               file.setAside.filename().string() + " ; un nouveau fichier le remplacera.";
    else if (file.status == StoreStatus::Damaged)
        text = "Le fichier " + name +
               " est endommagé et n'a pas pu être mis de côté.\nIl ne sera pas modifié : les "
               "changements de cette session ne pourront pas y être enregistrés.";
    else
        text = "Le fichier " + name + " ne peut pas être lu (" + file.error +
               ").\nIl ne sera pas modifié : les changements de cette session ne pourront pas "
               "y être enregistrés.";
    services_.prompt.error("Orvanex", text);
}

// ---- Windows -----------------------------------------------------------------------------

void Application::registerWindow(AppWindow* w) {
    // A new window gets the current summary at once instead of waiting for the next change that
    // refreshes it.
    windows_.push_back(w);
    w->setSummaryText(summaryText());
}

void Application::unregisterWindow(AppWindow* w) {
    std::erase(windows_, w);
    // Clearing active_ keeps PostedExceptActive from comparing against a window that is gone.
    if (active_ == w) active_ = nullptr;
}

// ---- Broadcasts --------------------------------------------------------------------------

void Application::broadcast(const AppMessage& message) {
    const Route route = routeOf(message.id);
    // A window may close while it handles a message: work on a copy of the list.
    for (AppWindow* w : std::vector<AppWindow*>(windows_)) {
        switch (deliveryFor(route, w->kind())) {
            case Delivery::None: break;
            case Delivery::Sent: w->receive(message); break;
            case Delivery::Posted: services_.poster.post(w, message); break;
            case Delivery::PostedExceptActive:
                if (w != active_) services_.poster.post(w, message);
                break;
        }
    }
    // Refreshed once, after every window has been handled.
    if (route.summary) refreshSummary();
}

// wParam the item key, lParam the volume, as the windows read them.
void Application::itemCommentChanged(int32_t volumeId, int32_t itemKey) {
    broadcast({kItemCommentChanged, itemKey, volumeId, {}, {}});
}
void Application::itemFlagsChanged(int32_t volumeId, int32_t itemKey) {
    broadcast({kItemFlagsChanged, itemKey, volumeId, {}, {}});
}
void Application::catalogChanged() {
    // Another folder is the catalog from now on, in the settings too.
    settings_.catalogPath = toStoredText(catalog_.root().string());
    // Nothing of the old catalog's place or category applies any more.
    catalogReloaded(true);
    refreshSummary();
}

void Application::volumesReloaded() {
    catalogReloaded();
}

bool Application::reloadCatalog() {
    if (busy()) return false;
    catalog_.reloadVolumes();
    return true;
}

void Application::catalogReloaded(bool anotherCatalog) {
    std::string error;
    // The settings, holding the catalog path catalogChanged just stored, are written before the
    // windows hear of the reload. wParam is 1 when another catalog was opened.
    saveSettingsFile(settings_, settingsFilePath(services_.getenv), &error);
    broadcast({kCatalogReloaded, anotherCatalog ? 1 : 0, 0, {}, {}});
}

std::string Application::summaryText() const {
    const int32_t volumes = catalog_.volumeCount(), files = catalog_.totalFiles();
    // Kilobytes rounded up to whole megabytes: 1 KB gives 1, 1024 gives 1, 1025 gives 2.
    const uint64_t megabytes = (catalog_.totalUsedKb() + 1023) / 1024;
    // The picture total is clamped to INT32_MAX to fit the int32_t the count lambda takes; the
    // lambda prints any negative count as 0.
    const auto pictures = int32_t(std::min<uint32_t>(thumbnails_.totalPictures(), INT32_MAX));
    auto count = [](int32_t n, std::string_view one, std::string_view many) {
        return FormatCount(uint64_t(std::max(n, 0)), one, many);
    };
    return "Catalogue : " + count(volumes, "volume", "volumes") + " - " +
           count(files, "fichier", "fichiers") + " - " + FormatSize64(megabytes, kGroupDigits) +
           " Mo - " + count(pictures, "image", "images");
}

void Application::refreshSummary() {
    const std::string text = summaryText();
    // Marks editors and Other windows do not show the summary.
    for (AppWindow* w : windows_)
        if (w->kind() == WindowKind::Browser || w->kind() == WindowKind::CatalogEditor ||
            w->kind() == WindowKind::PictureWindow)
            w->setSummaryText(text);
}

void Application::categoryAdded(const fs::path& p) {
    broadcast({kCategoryAdded, 0, 0, p, {}});
}
void Application::categoryRemoved(const fs::path& p) {
    broadcast({kCategoryRemoved, 0, 0, p, {}});
}
void Application::categoryRenamed(const fs::path& from, const fs::path& to) {
    broadcast({kCategoryRenamed, 0, 0, from, to});
}
void Application::volumeAdded(int32_t id) {
    // A new volume's id travels in lParam, whereas removal, move and rename put it in wParam.
    broadcast({kVolumeAdded, 0, id, {}, {}});
}
void Application::volumeRemoved(int32_t id) {
    broadcast({kVolumeRemoved, id, 0, {}, {}});
}
void Application::volumeMoved(int32_t id, const fs::path& from, const fs::path& to) {
    broadcast({kVolumeMoved, id, 0, from, to});
}
void Application::volumeRenamed(int32_t id) {
    broadcast({kVolumeRenamed, id, 0, {}, {}});
}

void Application::markMessage(MarkMessage m, int32_t w, int32_t l) {
    // Every favourite slot holding the deleted mark's number (w) is set to 0 before the windows
    // hear of the deletion.
    if (m == kMarkDeleted)
        for (int32_t& slot : settings_.favouriteMarks)
            if (slot == w) slot = 0;
    broadcast({m, w, l, {}, {}});
}

void Application::afterSearch(std::function<void()> work) {
    // With no search running the work is done at once and never queued.
    if (searching_ == 0) {
        work();
        return;
    }
    afterSearch_.push_back(std::move(work));
}

void Application::searchEnded() {
    // A call while the count is already zero leaves it at zero and still runs anything pending.
    if (searching_ > 0) --searching_;
    if (searching_ != 0) return;
    // Taken out first: a piece of work may start another search, which keeps its own.
    std::vector<std::function<void()>> pending;
    pending.swap(afterSearch_);
    // Pending work runs in the order it was queued.
    for (auto& work : pending) work();
}

}  // namespace orvanex
