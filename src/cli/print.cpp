// orvanex-cli print: what the window prints (the catalog in the scopes of the export, a
// saved search's results, a picture list) into a PDF file, through the same page engine.
// Text is measured by Qt's fonts, which need a GUI application: an offscreen one, so that
// the command runs without any display.
#include <QGuiApplication>
#include <QIODevice>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/output_scope.h"
#include "cli/picture_list.h"
#include "cli/print.h"
#include "output/print/print_documents.h"
#include "picture_windows/picture_library.h"
#include "search/duplicate_search.h"
#include "search/item_duplicates.h"
#include "search/saved_picture_search.h"
#include "search/saved_search.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

namespace {

using Json = nlohmann::ordered_json;

// The PDF's bytes go to a temporary file beside the target, renamed into place at the end.
class SinkDevice final : public QIODevice {
  public:
    explicit SinkDevice(ByteSink& sink) : sink_(sink) {}
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 n) override {
        return sink_.write(data, size_t(n)) ? n : -1;
    }

  private:
    ByteSink& sink_;
};

// The offscreen GUI application the fonts need, made once for the process.
void ensureGuiApplication() {
    if (QGuiApplication::instance()) return;
    // Qt's own notes (no runtime folder, no session) are not the command's output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::cerr << "orvanex-cli: " << text.toStdString() << "\n";
    });
    // The command never shows a window, whatever display the terminal has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "orvanex-cli";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

void applyKindsAndFields(const PrintArgs& a, PrintSettings& s) {
    auto has = [](const std::vector<std::string>& list, const char* word) {
        return std::find(list.begin(), list.end(), word) != list.end();
    };
    s.withFolders = !a.kindsGiven || has(a.kinds, "folders");
    s.withArchives = !a.kindsGiven || has(a.kinds, "archives");
    s.withApplications = !a.kindsGiven || has(a.kinds, "applications");
    s.withDocuments = !a.kindsGiven || has(a.kinds, "documents");
    s.fieldSize = has(a.fields, "size");
    s.fieldVersion = has(a.fields, "version");
    s.fieldCreated = has(a.fields, "created");
    s.fieldModified = has(a.fields, "modified");
    s.fieldType = has(a.fields, "type");
    s.noSubLevels = a.noSubLevels;
}

std::string lowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

int refuseResults(const std::string& file, const std::string& error) {
    std::cerr << "orvanex-cli: " << escapeControls(file) << ": " << escapeControls(error) << "\n";
    return kExitBadFile;
}

// The result windows print their item lists with size, modification date, type and volume.
PrintSettings resultWindowSettings(PrintSettings s) {
    s.fieldSize = s.fieldModified = s.fieldType = s.fieldVolume = 1;
    s.fieldVersion = s.fieldCreated = s.fieldLevel = s.fieldPath = 0;
    return s;
}

void printItems(PrintJob& job, CatalogContext& ctx, const std::vector<FoundItem>& items,
                const PrintSettings& s) {
    ItemResultList list;
    for (const FoundItem& item : items) list.append(item);
    // The order the window first shows: by name.
    list.sortBy(kColumnName, true, catalogVolumeLookup(ctx.catalog));
    PrintFoundItems(job, list, catalogVolumeLookup(ctx.catalog), resultWindowSettings(s));
}

int printResults(PrintJob& job, CatalogContext& ctx, const PrintArgs& a, const PrintSettings& s) {
    const std::string ext = lowerExtension(a.results);
    if (ext == ".ovf") {
        const SavedSearchLoad load = loadSavedFileSearch(a.results);
        if (load.status != SavedSearchStatus::Ok) return refuseResults(a.results, load.error);
        printItems(job, ctx, load.search.results, s);
    } else if (ext == ".ovd") {
        const SavedDuplicatesLoad load = loadSavedDuplicates(a.results);
        if (load.status != SavedSearchStatus::Ok) return refuseResults(a.results, load.error);
        printItems(job, ctx, load.results, s);
    } else if (ext == ".ovv") {
        const SavedVolumeSearchLoad load = loadSavedVolumeSearch(a.results);
        if (load.status != SavedSearchStatus::Ok) return refuseResults(a.results, load.error);
        VolumeResultList list;
        for (uint32_t id : load.search.results) list.append(id);
        list.sortBy(VolumeResultList::kName, true, catalogVolumeLookup(ctx.catalog));
        PrintVolumeResults(job, list, catalogVolumeLookup(ctx.catalog), s);
    } else if (ext == ".ovi") {
        // Both the duplicates of one element and the picture search save ".ovi" files.
        const SavedItemDuplicatesLoad items = loadSavedItemDuplicates(a.results);
        if (items.status == SavedSearchStatus::Ok) {
            printItems(job, ctx, items.results, s);
            return kExitOk;
        }
        const SavedPictureSearchLoad pictures = loadSavedPictureSearch(a.results);
        if (pictures.status != SavedSearchStatus::Ok) return refuseResults(a.results, items.error);
        PrintImageList(job, ctx.catalog, ctx.thumbnails, pictures.results, {}, false, true, s);
    } else {
        std::cerr << "orvanex-cli: --results takes a .ovf, .ovd, .ovi or .ovv file\n";
        return kExitUsage;
    }
    return kExitOk;
}

// Positions as the grid keeps them selected; false (having said which) for one outside
// 1..count.
bool selectionBits(const std::vector<int32_t>& positions, int32_t count, const char* what,
                   std::vector<uint8_t>& bits) {
    bits.assign(size_t(count + 7) / 8, 0);
    for (int32_t position : positions) {
        if (position < 1 || position > count) {
            std::cerr << "orvanex-cli: no " << what << " " << position << " in the list of "
                      << count << "\n";
            return false;
        }
        bits[size_t(position - 1) / 8] |= uint8_t(0x80 >> ((position - 1) % 8));
    }
    return true;
}

int printPictures(PrintJob& job, CatalogContext& ctx, const PrintArgs& a, const PrintSettings& s) {
    PictureSourceArgs sourceArgs;
    if (!a.source.empty()) sourceArgs.volume = a.source[0];
    if (a.source.size() > 1) sourceArgs.folder = a.source[1];
    sourceArgs.mark = a.mark;
    sourceArgs.all = a.scope.all;
    sourceArgs.unmarked = a.unmarked;
    PictureSource source;
    if (const int code = choosePictureSource(ctx, sourceArgs, source); code != kExitOk) return code;
    PictureCatalog pc{ctx.catalog, ctx.thumbnails, ctx.stores.marks()};
    const PictureList list = buildPictureList(pc, source, {a.subFolders, ctx.settings.masked != 0});
    // A damaged store or volume file is said, never printed as a shorter list.
    if (!list.problems.empty()) {
        std::cerr << "orvanex-cli: a volume file or thumbnail store of the list cannot be read\n";
        return kExitBadFile;
    }
    if (list.pictures.empty()) {
        std::cerr << "orvanex-cli: no pictures\n";
        return kExitNotFound;
    }
    std::vector<uint8_t> bits;
    if (!selectionBits(a.selection, list.count(), "picture", bits)) return kExitNotFound;
    std::vector<FoundPicture> pictures;
    for (const GridPicture& p : list.pictures) pictures.push_back({uint32_t(p.volume), p.itemKey});
    PrintImageList(job, ctx.catalog, ctx.thumbnails, pictures, bits, !a.selection.empty(), false,
                   s);
    return kExitOk;
}

// A library's entries as its window prints them, under the window's title.
int printLibrary(PrintJob& job, const PrintArgs& a, const PrintSettings& s) {
    const fs::path path(a.library);
    PictureLibrary lib;
    // Read as it lies: printing never writes the library, not even a missing header.
    std::error_code ec;
    const auto say = [&](const char* what) {
        std::cerr << "orvanex-cli: " << escapeControls(a.library) << ": " << what << "\n";
    };
    if (!fs::is_regular_file(path, ec)) {
        say(libraryFaultText(LibraryFault::CannotOpen));
        return kExitBadFile;
    }
    // A file without its whole header holds no entry; opening it would write one.
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        say(libraryFaultText(LibraryFault::CannotOpen));
        return kExitBadFile;
    }
    if (size < lim::kHeaderSize) {
        say(size == 0 ? "no pictures" : libraryFaultText(LibraryFault::HeaderCut));
        return size == 0 ? kExitNotFound : kExitBadFile;
    }
    lib.open(path, {});
    const bool damaged =
        lib.fault() != LibraryFault::None || lib.version() == LibraryVersion::Unknown;
    // The whole entries are still printed; the file is said to be damaged.
    if (damaged)
        say(lib.fault() != LibraryFault::None ? libraryFaultText(lib.fault())
                                              : "not a picture library");
    if (lib.count() == 0) {
        if (!damaged) say("no pictures");
        return damaged ? kExitBadFile : kExitNotFound;
    }
    std::vector<uint8_t> bits;
    if (!selectionBits(a.selection, lib.count(), "entry", bits)) return kExitNotFound;
    const PictureReaderAt read = [&lib](int32_t position) -> std::optional<PrintPicture> {
        auto entry = lib.readEntry(position);
        if (!entry || !entry->hasPixels()) return std::nullopt;
        return PrintPicture{std::move(entry->record), std::string(entry->descriptor.name.view()),
                            entry->descriptor.typeCode(), entry->descriptor.size};
    };
    const std::string title = "Bibliothèque d'images - " + path.filename().string();
    PrintLibraryPictures(job, title, lib.count(), read, bits, !a.selection.empty(), s);
    return damaged ? kExitBadFile : kExitOk;
}

int printCatalog(PrintJob& job, CatalogContext& ctx, const PrintArgs& a, PrintSettings& s) {
    if (const int code = chooseScope(ctx, a.scope, s); code != kExitOk) return code;
    const PrintCatalogReport report = PrintCatalog(job, ctx.catalog, s);
    for (int32_t id : report.unreadable)
        std::cerr << "orvanex-cli: " << escapeControls(ctx.catalog.volumeFile(id).string())
                  << ": the volume file cannot be read; it is not printed\n";
    if (report.missing) {
        std::cerr << "orvanex-cli: the volume or folder is no longer there\n";
        return kExitNotFound;
    }
    return report.unreadable.empty() ? kExitOk : kExitBadFile;
}

Json layoutJson(const PrintLayout& l) {
    Json columns = Json::array();
    for (const PrintColumn& c : l.columns)
        columns.push_back({{"title", c.title}, {"x", c.x}, {"width", c.width}});
    return {{"horzres", l.horzres},
            {"vertres", l.vertres},
            {"H", l.H},
            {"NW", l.NW},
            {"columns", columns}};
}

}  // namespace

int runPrint(const std::string& catalogOption, const PrintArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    ensureGuiApplication();

    AtomicFileWriter file;
    if (!file.open(a.pdf)) {
        std::cerr << "orvanex-cli: cannot write " << escapeControls(a.pdf) << ": " << file.error()
                  << "\n";
        return kExitBadFile;
    }
    SinkDevice device(file);
    device.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&device);
    pdf.setResolution(a.dpi);
    pdf.setPageSize(QPageSize(a.paper == "Letter" ? QPageSize::Letter : QPageSize::A4));
    // The printable area is the whole sheet: the pages' own margins are the engine's.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    PrintJob job(pdf, "PDF");

    PrintSettings s;
    applyKindsAndFields(a, s);
    int code = kExitOk;
    if (!a.results.empty())
        code = printResults(job, ctx, a, s);
    else if (a.pictures)
        code = printPictures(job, ctx, a, s);
    else if (!a.library.empty())
        code = printLibrary(job, a, s);
    else
        code = printCatalog(job, ctx, a, s);
    const bool printed = !job.documents().empty();
    const bool finished = job.finish();
    if (!printed) {
        // Nothing at all to put on a page: the file is not made.
        if (code == kExitOk) {
            std::cerr << "orvanex-cli: nothing to print\n";
            code = kExitNotFound;
        }
        return code;
    }
    if (!finished || !file.commit()) {
        std::cerr << "orvanex-cli: cannot write " << escapeControls(a.pdf) << ": "
                  << (file.error().empty() ? "the PDF could not be finished" : file.error())
                  << "\n";
        return kExitBadFile;
    }
    if (a.json) {
        Json documents = Json::array();
        for (const PrintedDocument& d : job.documents())
            documents.push_back({{"name", d.name},
                                 {"title", d.title},
                                 {"pages", d.pages},
                                 {"rows", d.rows},
                                 {"cells", d.cells}});
        const Json out = {{"file", a.pdf},
                          {"pages", job.totalPages()},
                          {"documents", documents},
                          {"layout", layoutJson(job.layout())}};
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
        for (const PrintedDocument& d : job.documents())
            std::cout << escapeControls(d.name) << "\t" << d.pages << " pages\n";
        std::cout << escapeControls(a.pdf) << "\t" << job.totalPages() << " pages\n";
    }
    return code;
}

}  // namespace orvanex::cli
