// The file search over the volume files of a catalog: one pass per volume, record by
// record, nothing indexed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "search/file_search_criteria.h"
#include "search/found_item.h"

namespace orvanex {

class Catalog;
class MarkStore;

inline constexpr std::string_view kFileSearchCaption = "Recherche de fichiers...";
inline constexpr std::string_view kTooManyFoundMessage =
    "Le nombre de fichiers trouvés dépasse le maximum autorisé. Affinez vos critères de "
    "recherche.";

// What the job shows while it runs. Called on the job's threads (volumes are searched
// several at once), one call at a time; an implementation must never wait there for the
// thread that may be waiting for the job.
class FileSearchProgress {
  public:
    virtual ~FileSearchProgress() = default;
    // "Analyse du volume :", the volume's display name (foreign names mapped).
    virtual void volumeStarted(std::string_view /*displayName*/) {}
    // "Eléments trouvés :" and the bar; percent is -1 while the total is 0 (bar not moved).
    // While several volumes are searched at once, found counts what they found so far.
    virtual void progress(size_t /*found*/, int /*percent*/) {}
};

// Which volumes a category text takes: after a search the stored text is the category
// list's entry, so the two texts of each meaning are taken alike.
enum class CategoryScope { All, WithoutCategory, Category };
CategoryScope categoryScope(std::string_view categoryPath, const std::filesystem::path& root);
// The text a search leaves in the criteria for the category list's entry: "*** Toutes les
// catégories", the catalog root path (without category) or the category's path.
std::string categoryTextAfterSearch(std::string_view categoryPath,
                                    const std::filesystem::path& root);
// The category folder a Category scope names (the criteria's stored text), normalised.
std::filesystem::path scopeFolder(std::string_view categoryPath);
// Whether the volume at `position` takes part: its category is the chosen one or lies
// inside it (`category` from scopeFolder; only used for a Category scope).
bool volumeInScope(const Catalog& catalog, int32_t position, CategoryScope scope,
                   const std::filesystem::path& category);

class FileSearchJob {
  public:
    // `searchMasked` is the display setting `Masked`: when false, masked items and all
    // below them are not found. `marks` may be null when there is no mark criterion.
    FileSearchJob(Catalog& catalog, const MarkStore* marks, FileSearchCriteria criteria,
                  bool searchMasked);

    // Appends what it finds to `results` (at most 2500 items). Runs to the end or until
    // `requestStop`; it never sleeps.
    void run(ItemResultList& results, FileSearchProgress* progress = nullptr);
    // How many volumes are searched at once: 0 (the default) one per processor, 1 the one
    // pass over them in turn. The list, its order and its cut are the same either way.
    void setThreads(unsigned count) { threads_ = count; }
    // May be called from any thread.
    void requestStop() { stop_.store(1); }
    bool stopRequested() const { return stop_.load() != 0; }

    // The 2500 limit was reached: the owner shows kTooManyFoundMessage.
    bool limitReached() const { return limitReached_; }
    // Volumes of the scope whose files could not be read (skipped, as the window does; the
    // command line says so).
    const std::vector<uint32_t>& unreadVolumes() const { return unreadVolumes_; }

  private:
    class Sink;
    class ListSink;
    class VolumeSink;
    struct Parallel;

    bool takesPart(int32_t position) const;
    void runInTurn(const std::vector<int32_t>& positions, ItemResultList& results);
    void runAtOnce(const std::vector<int32_t>& positions, ItemResultList& results,
                   unsigned threads);
    // False when the volume could not be read (a damaged file).
    bool searchVolume(int32_t position, Sink& sink);
    bool testRecord(const ItemRecord& record, uint32_t volumeId, int32_t key) const;
    void announceVolume(int32_t position);
    // `shared`, when volumes run at once: found and counted are read from it.
    void reportProgress(size_t found, uint64_t counted, bool withCount = true,
                        const Parallel* shared = nullptr);

    Catalog& catalog_;
    const MarkStore* marks_;
    FileSearchCriteria criteria_;
    bool searchMasked_;
    CategoryScope scope_ = CategoryScope::All;
    std::filesystem::path category_;
    std::atomic<int32_t> stop_{0};
    unsigned threads_ = 0;
    FileSearchProgress* progress_ = nullptr;
    // Keeps the progress calls one at a time; a thread that finds it taken skips its call.
    std::mutex progressLock_;
    int32_t volumeShown_ = 0;  // the position last named (0: none yet), under the lock
    std::atomic<int32_t> volumeStarted_{0};
    uint64_t total_ = 0;
    bool limitReached_ = false;
    std::vector<uint32_t> unreadVolumes_;
};

}  // namespace orvanex
