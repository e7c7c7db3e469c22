// orvanex-cli commands that annotate a catalog: the marks and where they are put, comments,
// masking, and what the information palette and the volume information show.
#include <iostream>
#include <nlohmann/json.hpp>

#include "browser/volume_information.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "organisation/annotations.h"
#include "organisation/comments.h"
#include "organisation/mark_edits.h"

namespace orvanex::cli {

namespace {

// Turns an edit's result into the exit code. Success returns kExitOk. Any failure is first written
// to stderr as editFailureText gives it. Refused, UnknownVolume and UnknownItem give
// kExitNotFound, and every other failing status gives kExitBadFile.
int exitFor(const EditResult& r, VolumeOwner& owner) {
    if (r.ok()) return kExitOk;
    std::cerr << "orvanex-cli: " << editFailureText(r, owner) << "\n";
    switch (r.status) {
        case EditResult::Refused:
        case EditResult::UnknownVolume:
        case EditResult::UnknownItem: return kExitNotFound;
        default: return kExitBadFile;
    }
}

// The volume and the items named on the command line: PATH as ls takes it, masked items
// included; no PATH (or an empty one) is the volume itself.
struct Targets {
    // The catalog id of the volume. It is set only once the volume has opened.
    int32_t volume = 0;
    // The opened volume. resolve uses it to turn paths into keys, and the edit commands reset it
    // before building an Annotator. info keeps it to decode the item and read the comment.
    std::unique_ptr<VolumeReader> reader;
    // One (volume, item key) pair per PATH, in command-line order. The key -1 stands for the
    // volume itself.
    Selection pairs;
    // Callers test this first. Anything but kExitOk means the pairs are incomplete, or empty when
    // the volume did not open.
    int exitCode = kExitOk;
};

// Opens the named volume and maps each PATH to its item key. If the volume does not open, its exit
// code is copied and no pair is added. The first PATH with no item stops the loop with
// kExitNotFound. For example, with paths a and b where b is missing, pairs holds a's pair only and
// exitCode is kExitNotFound.
Targets resolve(CatalogContext& ctx, const std::string& catalogOption, const std::string& volume,
                const std::vector<std::string>& paths) {
    Targets t;
    auto opened = ctx.openVolumeNamed(catalogOption, volume);
    if (!opened.reader) {
        t.exitCode = opened.exitCode;
        return t;
    }
    t.reader = std::move(opened.reader);
    // Dereferenced without a test. It is reached only after openVolumeNamed returned a reader for
    // the same name.
    t.volume = *ctx.findVolume(volume);
    // With no PATH at all, the single pair (volume, -1) makes the command act on the volume
    // itself.
    if (paths.empty()) t.pairs.push_back({t.volume, -1});
    for (const std::string& path : paths) {
        const std::optional<int32_t> key = itemKeyAtPath(*t.reader, path);
        if (!key) {
            std::cerr << "orvanex-cli: no item " << escapeControls(path) << " in the volume\n";
            t.exitCode = kExitNotFound;
            return t;
        }
        t.pairs.push_back({t.volume, *key});
    }
    return t;
}

// Writes the whole settings file, which holds the favourite mark slots. On failure it reports the
// reason given by saveSettingsFile and returns false, which callers turn into kExitBadFile.
bool saveFavourites(CatalogContext& ctx) {
    std::string why;
    if (saveSettingsFile(ctx.settings, settingsFilePath(), &why)) return true;
    std::cerr << "orvanex-cli: cannot write the settings: " << why << "\n";
    return false;
}

// findMark returns 0 when no mark matches, and every caller treats 0 as kExitNotFound. The message
// is printed here, so callers return without one.
int32_t markNamed(CatalogContext& ctx, const std::string& wanted) {
    const int32_t id = findMark(ctx.stores.marks(), wanted);
    if (id == 0) std::cerr << "orvanex-cli: no mark " << escapeControls(wanted) << "\n";
    return id;
}

// One Args is shared by all the subcommands of a registration. Each binds only the fields it
// needs, and words is refilled by whichever subcommand runs.
struct Args {
    std::vector<std::string> words;
    std::string parent;
    std::string text;
    bool clear = false;
    bool json = false;
    int digit = 0;
};

// ---- mark ... ----------------------------------------------------------------------------

// Every command that changes the marks needs them read whole: a damaged file is said and
// left as it is.
template <typename F>
void onMarks(CLI::App* cmd, const std::string& catalogOption, int& exitCode, F body) {
    // Each run opens its own CatalogContext. If the catalog does not open, ctx.failure is the exit
    // code. If the marks did not read whole, body is never called and kExitBadFile is returned, so
    // nothing is saved over a damaged marks file.
    cmd->callback([&catalogOption, &exitCode, body] {
        CatalogContext ctx;
        if (!ctx.open(catalogOption)) {
            exitCode = ctx.failure;
            return;
        }
        exitCode = ctx.marksReadWhole() ? body(ctx) : kExitBadFile;
    });
}

void registerMark(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto* mark =
        app.add_subcommand("mark", "Create, rename, move and delete marks, and put them on items");
    mark->require_subcommand(1);
    // Held by shared_ptr so that the callbacks, which copy it, keep the options alive after
    // registerMark returns.
    auto a = std::make_shared<Args>();

    auto* add =
        mark->add_subcommand("add", "Create a mark (no NAME: the default name); prints its id");
    add->add_option("NAME", a->words)->expected(0, 1);
    add->add_option("--parent", a->parent, "The mark to create it under (id or names joined by /)");
    onMarks(add, catalogOption, exitCode, [a](CatalogContext& ctx) {
        int32_t parent = 0;
        // --parent is looked up only when given. Left empty, parent stays 0, which creates the
        // mark at the top level.
        if (!a->parent.empty() && (parent = markNamed(ctx, a->parent)) == 0) return kExitNotFound;
        // Without NAME an empty name is passed to addMark; the command's help text gives this as
        // the default name.
        const std::string name = a->words.empty() ? "" : toStoredText(a->words[0]);
        MarkRecord made;
        // Only a name clash is refused here. The new id is printed only after the marks were
        // saved, so a printed id always refers to a stored mark.
        if (addMark(ctx.stores.marks(), name, parent, &made) == MarkEditStatus::NameClash) {
            refuse("Une marque portant le même nom existe déjà à ce niveau.");
            return kExitNotFound;
        }
        if (!ctx.saveMarks()) return kExitBadFile;
        std::cout << made.id << "\n";
        return kExitOk;
    });

    auto* rename = mark->add_subcommand("rename", "Rename a mark");
    rename->add_option("MARK NAME", a->words)->required()->expected(2);
    onMarks(rename, catalogOption, exitCode, [a](CatalogContext& ctx) {
        const int32_t id = markNamed(ctx, a->words[0]);
        if (id == 0) return kExitNotFound;
        const std::string name = toStoredText(a->words[1]);
        // Tested after conversion to stored text, so an empty NAME is refused before the store is
        // touched.
        if (name.empty()) {
            std::cerr << "orvanex-cli: a mark needs a name\n";
            return kExitNotFound;
        }
        if (renameMark(ctx.stores.marks(), id, name) == MarkEditStatus::NameClash) {
            refuse(kRenameClashText);
            return kExitNotFound;
        }
        return ctx.saveMarks() ? kExitOk : kExitBadFile;
    });

    auto* mv =
        mark->add_subcommand("mv", "Move a mark with its sub-marks under PARENT (\"\" the top)");
    mv->add_option("MARK PARENT", a->words)->required()->expected(2);
    onMarks(mv, catalogOption, exitCode, [a](CatalogContext& ctx) {
        const int32_t id = markNamed(ctx, a->words[0]);
        if (id == 0) return kExitNotFound;
        int32_t parent = 0;
        // An empty PARENT means the top level (0). Any other PARENT must name an existing mark.
        if (!a->words[1].empty() && (parent = markNamed(ctx, a->words[1])) == 0)
            return kExitNotFound;
        // Every outcome except Done exits with kExitNotFound and saves nothing. Only a move into
        // the mark's own subtree gets its own message here.
        switch (moveMark(ctx.stores.marks(), id, parent)) {
            case MarkEditStatus::NameClash: refuse(kMoveClashText); return kExitNotFound;
            case MarkEditStatus::IntoOwnSubtree:
                std::cerr << "orvanex-cli: a mark cannot go into itself or its own sub-marks\n";
                return kExitNotFound;
            case MarkEditStatus::UnknownMark: return kExitNotFound;
            case MarkEditStatus::Done: break;
        }
        return ctx.saveMarks() ? kExitOk : kExitBadFile;
    });

    auto* rm = mark->add_subcommand("rm", "Delete a mark, its sub-marks and their links");
    rm->add_option("MARK", a->words)->required()->expected(1);
    onMarks(rm, catalogOption, exitCode, [a](CatalogContext& ctx) {
        MarkStore& store = ctx.stores.marks();
        const int32_t id = markNamed(ctx, a->words[0]);
        if (id == 0) return kExitNotFound;
        // The items that carried only marks of the subtree lose their has-marks flag.
        Annotator annotator(ctx.catalog, ctx.stores);
        // deleteMark takes the mark's index in the store rather than its id. It is given the
        // favourite slots so that it can update them.
        const EditResult r = annotator.deleteMark(store.indexOf(id), &ctx.settings.favouriteMarks);
        // The settings are written whatever deleteMark returned, and a failed write wins over the
        // edit's own exit code.
        if (!saveFavourites(ctx)) return kExitBadFile;
        return exitFor(r, ctx.catalog);
    });

    auto* fav = mark->add_subcommand(
        "fav", "Put the mark in the favourite slot DIGIT (Ctrl+DIGIT), or take it out again");
    // CLI::Range rejects any digit outside 0 to 9 before the callback runs.
    fav->add_option("DIGIT", a->digit)->required()->check(CLI::Range(0, 9));
    fav->add_option("MARK", a->words)->required()->expected(1);
    onMarks(fav, catalogOption, exitCode, [a](CatalogContext& ctx) {
        const int32_t id = markNamed(ctx, a->words[0]);
        if (id == 0) return kExitNotFound;
        // toggle uses the same slot and mark for putting in and taking out; it is given the slot's
        // digit and the mark's id.
        FavouriteSlots(ctx.settings.favouriteMarks).toggle(a->digit, id);
        return saveFavourites(ctx) ? kExitOk : kExitBadFile;
    });

    // One body serves both set and unset, with on captured by value for each subcommand.
    for (const bool on : {true, false}) {
        auto* cmd = mark->add_subcommand(on ? "set" : "unset",
                                         on ? "Put the mark on the volume or on items of it"
                                            : "Take the mark off the volume or items of it");
        // MARK and VOLUME are required and any number of paths may follow. With no PATH the mark
        // goes on, or comes off, the volume itself through resolve's -1 pair.
        cmd->add_option("MARK VOLUME PATH", a->words)->required()->expected(2, -1);
        onMarks(cmd, catalogOption, exitCode, [a, on, &catalogOption](CatalogContext& ctx) {
            const int32_t id = markNamed(ctx, a->words[0]);
            if (id == 0) return kExitNotFound;
            Targets t =
                resolve(ctx, catalogOption, a->words[1], {a->words.begin() + 2, a->words.end()});
            if (t.exitCode != kExitOk) return t.exitCode;
            // The reader is released here because it was needed only to turn paths into keys.
            t.reader.reset();
            Annotator annotator(ctx.catalog, ctx.stores);
            return exitFor(annotator.setMark(t.pairs, id, on), ctx.catalog);
        });
    }

    auto* apply = mark->add_subcommand(
        "apply", "Ctrl+DIGIT on items: the slot's mark taken off where it is, put on elsewhere");
    apply->add_option("DIGIT", a->digit)->required()->check(CLI::Range(0, 9));
    apply->add_option("VOLUME PATH", a->words)->required()->expected(1, -1);
    onMarks(apply, catalogOption, exitCode, [a, &catalogOption](CatalogContext& ctx) {
        Targets t =
            resolve(ctx, catalogOption, a->words[0], {a->words.begin() + 1, a->words.end()});
        if (t.exitCode != kExitOk) return t.exitCode;
        t.reader.reset();
        Annotator annotator(ctx.catalog, ctx.stores);
        const EditResult r = annotator.applyFavourite(FavouriteSlots(ctx.settings.favouriteMarks),
                                                      a->digit, t.pairs);
        // Refused is reported as a slot holding no mark of this catalog. Other failures go through
        // exitFor.
        if (r.status == EditResult::Refused) {
            std::cerr << "orvanex-cli: the favourite slot " << a->digit
                      << " holds no mark of this catalog\n";
            return kExitNotFound;
        }
        return exitFor(r, ctx.catalog);
    });
}

// ---- comment, mask, info -----------------------------------------------------------------

template <typename F>
void onCatalog(CLI::App* cmd, const std::string& catalogOption, int& exitCode, F body) {
    // Unlike onMarks, this neither opens the catalog nor checks the marks. The body gets the
    // catalog option and opens what it needs through resolve.
    cmd->callback([&catalogOption, &exitCode, body] {
        CatalogContext ctx;
        exitCode = body(ctx, catalogOption);
    });
}

// Only the first pair is used; the command accepts at most one PATH. When setting, --clear writes
// an empty text, and a failed edit returns at once. The comment is then read back, so the output
// shows what is stored rather than what was asked.
int comment(CatalogContext& ctx, const std::string& catalogOption, const Args& a, bool setting) {
    Targets t = resolve(ctx, catalogOption, a.words[0], {a.words.begin() + 1, a.words.end()});
    if (t.exitCode != kExitOk) return t.exitCode;
    const ItemPair pair = t.pairs.front();
    t.reader.reset();
    if (setting) {
        Annotator annotator(ctx.catalog, ctx.stores);
        if (const int code =
                exitFor(annotator.setComment(pair, a.clear ? "" : a.text), ctx.catalog))
            return code;
    }
    const std::optional<ItemComment> c = readComment(ctx.catalog, pair);
    if (!c) {
        std::cerr << "orvanex-cli: the comment cannot be read\n";
        return kExitBadFile;
    }
    const std::string text = commentForDisplay(c->text);
    // JSON is printed even when the number is 0. Text mode prints nothing in that case.
    if (a.json) {
        printJson(
            {{"volume", pair.first}, {"key", pair.second}, {"number", c->number}, {"text", text}});
    } else {
        // Each line escaped on its own, so that the comment keeps its lines.
        for (size_t start = 0; c->number != 0 && start <= text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::cout << escapeControls(text.substr(start, end - start)) << "\n";
            start = end + 1;
        }
    }
    // A comment number of 0 means there is no comment. That gives kExitNotFound only when the
    // command just shows the comment; after a change it is kExitOk.
    return c->number != 0 || setting ? kExitOk : kExitNotFound;
}

int info(CatalogContext& ctx, const std::string& catalogOption, const Args& a) {
    Targets t = resolve(ctx, catalogOption, a.words[0], {a.words.begin() + 1, a.words.end()});
    if (t.exitCode != kExitOk) return t.exitCode;
    const auto [volumeId, key] = t.pairs.front();
    const VolumeDescriptor& d = ctx.catalog.descriptor(ctx.catalog.findVolume(volumeId));
    ItemInfo item;
    VolumeReader volumeRecord;  // the volume's own record, decoded as the browser lists it
    // For the volume, its record is copied from the descriptor into a fresh reader and decoded the
    // same way as an item. For an item, the opened reader seeks to the key, and itemKey is set
    // explicitly after decoding.
    if (key == -1) {
        volumeRecord.records().append(d.record.data(), vf::kVolumeRecordSize);
        volumeRecord.seek(0);
        decodeItemInfo(volumeRecord, item);
    } else {
        t.reader->seek(key);
        decodeItemInfo(*t.reader, item);
        item.itemKey = key;
    }
    // Uses the volume's reader, which unlike the edit commands is still open. A missing comment
    // gives an empty text to paletteTexts.
    const std::optional<ItemComment> c = readComment(*t.reader, key, d.record.commentNumber());
    const std::string storedComment = c ? c->text : std::string();
    const MarkStore& marks = ctx.stores.marks();
    const PaletteTexts p = paletteTexts(&item, &d.record, marks, storedComment);
    Json names = Json::array();
    // Marks are indexed from 1 to count(), and an index with no record is skipped. A name is
    // listed only for marks linked to this exact volume and key pair.
    for (int32_t i = 1; i <= marks.count(); ++i)
        if (const auto r = marks.record(i); r && marks.hasLink(volumeId, key, r->id))
            names.push_back(fromStoredText(r->name.view()));
    const uint8_t kind = item.kind();
    // Only files carry a type text, and only applications a version. Other kinds get empty
    // strings, so every key is present.
    const bool isFile = kind != kKindVolume && kind != kKindFolder;
    Json doc = {{"volume", volumeId},
                {"key", key},
                {"name", fromStoredText(item.displayName())},
                {"kind", kindText(kind)},
                {"size", item.sizeBytes()},
                {"type", isFile ? fromStoredText(item.typeText()) : std::string()},
                {"modified", isoDate(item.modified)},
                {"created", isoDate(item.created)},
                {"version", kind == kKindApplication ? formatVersion(item.version) : std::string()},
                {"volumeText", p.volume},
                {"filesText", p.files},
                {"marks", names},
                {"marksText", p.marks},
                {"comment", p.comment},
                {"commentNumber", c ? c->number : item.commentNumber},
                {"masked", item.masked()},
                {"hasMarks", item.hasMarks()},
                {"state", item.state},
                {"flags", item.flags}};
    // Only the volume itself, with key -1, gets the volumeInfo object.
    if (key == -1) {
        const VolumeInformation v = volumeInformation(d, ctx.catalog.root(), t.reader.get());
        doc["volumeInfo"] = {
            {"label", v.label},       {"renamed", v.renamed},  {"category", v.category},
            {"size", v.size},         {"free", v.free},        {"used", v.used},
            {"modified", v.modified}, {"total", v.total},      {"folders", v.folders},
            {"archives", v.archives}, {"levels", v.levels},    {"applications", v.applications},
            {"texts", v.texts},       {"pictures", v.pictures}};
    }
    if (a.json) {
        printJson(doc);
        return kExitOk;
    }
    // Strings are printed escaped as they are. Other values, such as numbers, booleans and the
    // marks array, are printed as their JSON dump.
    auto line = [](const std::string& k, const Json& value) {
        std::cout << k << "\t"
                  << escapeControls(value.is_string() ? value.get<std::string>() : value.dump())
                  << "\n";
    };
    // volumeInfo is flattened into plain key and value lines without a prefix. Names such as size
    // and modified can therefore appear twice for a volume.
    for (const auto& [k, value] : doc.items())
        if (k == "volumeInfo")
            for (const auto& [k2, v2] : value.items()) line(k2, v2);
        else
            line(k, value);
    return kExitOk;
}

}  // namespace

// One Args is shared by comment, mask, unmask and info.
void registerAnnotateCommands(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    registerMark(app, catalogOption, exitCode);

    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("comment", "Show or change the comment of a volume or an item");
    cmd->add_option("VOLUME PATH", a->words)->required()->expected(1, 2);
    auto* set = cmd->add_option("--set", a->text, "The new comment (\\n breaks the line)");
    // --clear cannot be combined with --set.
    cmd->add_flag("--clear", a->clear, "Empty the comment (it keeps its number)")->excludes(set);
    cmd->add_flag("--json", a->json, "One JSON object: volume, key, number, text");
    onCatalog(cmd, catalogOption, exitCode, [a, set](CatalogContext& ctx, const std::string& c) {
        // Counts as a change when --set was given, even with an empty text (which then acts like
        // --clear), or when --clear was given.
        return comment(ctx, c, *a, set->count() > 0 || a->clear);
    });

    for (const bool on : {true, false}) {
        auto* mask = app.add_subcommand(on ? "mask" : "unmask",
                                        on ? "Mask items: the browser leaves them out of its lists"
                                           : "Show masked items again");
        // At least one PATH is required, so these commands always name items.
        mask->add_option("VOLUME PATH", a->words)->required()->expected(2, -1);
        onCatalog(
            mask, catalogOption, exitCode, [a, on](CatalogContext& ctx, const std::string& c) {
                Targets t = resolve(ctx, c, a->words[0], {a->words.begin() + 1, a->words.end()});
                if (t.exitCode != kExitOk) return t.exitCode;
                t.reader.reset();
                Annotator annotator(ctx.catalog, ctx.stores);
                const EditResult r = annotator.setMasked(t.pairs, on);
                // A Refused result is reported as an attempt to mask the volume itself.
                if (r.status == EditResult::Refused) {
                    std::cerr << "orvanex-cli: a volume cannot be masked, only items inside it\n";
                    return kExitNotFound;
                }
                return exitFor(r, ctx.catalog);
            });
    }

    auto* infoCmd = app.add_subcommand(
        "info",
        "What the information palette shows of a volume or an item, and for a volume "
        "the volume information");
    // VOLUME and at most one PATH; without a PATH the volume itself is shown.
    infoCmd->add_option("VOLUME PATH", a->words)->required()->expected(1, 2);
    infoCmd->add_flag("--json", a->json,
                      "One JSON object: volume, key, name, kind, size, type, modified, created, "
                      "version, volumeText, filesText, marks, marksText, comment, commentNumber, "
                      "masked, hasMarks, state, flags (a volume adds volumeInfo)");
    onCatalog(infoCmd, catalogOption, exitCode,
              [a](CatalogContext& ctx, const std::string& c) { return info(ctx, c, *a); });
}

}  // namespace orvanex::cli
