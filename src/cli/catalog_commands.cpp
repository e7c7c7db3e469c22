// orvanex-cli commands over a catalog: list and change its volumes, categories and marks.
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "catalog_editor/category_edits.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/json_output.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

namespace {

// Rows are built as JSON from descriptors 1 to volumeCount, and the text form reads them back, so
// both forms carry the same fields.
int listVolumes(CatalogContext& ctx, bool asJson) {
    Json doc = Json::array();
    for (int32_t i = 1; i <= ctx.catalog.volumeCount(); ++i) {
        const VolumeDescriptor& d = ctx.catalog.descriptor(i);
        doc.push_back({{"id", d.id()},
                       {"category", ctx.categoryName(d.category)},
                       {"name", fromStoredText(d.record.name().view())},
                       {"label", fromStoredText(d.record.label().view())},
                       {"files", d.record.fileCount()},
                       {"capacity", d.record.capacity()},
                       {"free", d.record.freeSpace()}});
    }
    if (asJson) {
        printJson(doc);
    } else {
        // One tab-separated line per volume; capacity and free space are formatted with grouped
        // digits.
        for (const auto& v : doc)
            std::cout << v["id"].get<int32_t>() << "\t"
                      << escapeControls(v["category"].get<std::string>()) << "\t"
                      << escapeControls(v["name"].get<std::string>()) << "\t"
                      << escapeControls(v["label"].get<std::string>()) << "\t"
                      << FormatCount(v["files"].get<uint32_t>(), "fichier", "fichiers") << "\t"
                      << FormatSize64(v["capacity"].get<uint64_t>(), kGroupDigits) << "\t"
                      << FormatSize64(v["free"].get<uint64_t>(), kGroupDigits) << "\n";
    }
    // The files the load could not take as volumes follow the list, one line each: the
    // list above is whole for what it shows, and the exit code says something is amiss.
    std::cout.flush();
    // stdout is flushed first so the whole list appears before the problem lines. Any problem
    // turns the exit code into kExitBadFile.
    for (const CatalogProblem& p : ctx.catalog.problems())
        std::cerr << "orvanex-cli: " << escapeControls(p.path.string()) << ": " << p.error << "\n";
    return ctx.catalog.problems().empty() ? kExitOk : kExitBadFile;
}

// The tree is built once: each mark is printed once, under its parent, with the number
// of links of its whole branch.
void printMarks(const MarkStore& marks) {
    // children is keyed by parent id, with 0 as the top. parentOf and names are filled from the
    // records, and uses from the links.
    std::map<int32_t, std::vector<int32_t>> children;
    std::map<int32_t, int32_t> parentOf, uses;
    std::map<int32_t, std::string> names;
    for (int32_t i = 1; i <= marks.count(); ++i) {
        const auto r = marks.record(i);
        // A repeated id keeps only its first record, so each mark sits in one children list and is
        // printed once.
        if (!r || parentOf.count(r->id)) continue;
        parentOf[r->id] = r->parent;
        names[r->id] = fromStoredText(r->name.view());
        children[r->parent].push_back(r->id);
    }
    // Each link counts for its own mark and every ancestor. For a link on C, where C is under B
    // and B is under A, C, B and A each gain 1, so a mark's count covers its whole branch.
    for (const MarkLink& link : marks.links()) {
        // Up the branch, each mark once: a store read whole is a tree, this is a guard.
        std::set<int32_t> seen;
        // The climb stops at the top (0), at an id with no record, or at a mark already visited on
        // this climb.
        for (int32_t m = link.mark; m != 0 && parentOf.count(m) && seen.insert(m).second;
             m = parentOf[m])
            ++uses[m];
    }
    std::set<int32_t> printed;
    // An explicit stack replaces recursion. Children are pushed in reverse so they pop in store
    // order.
    std::vector<std::pair<int32_t, int>> pending;  // (mark, depth), depth first
    const auto& top = children[0];
    for (auto it = top.rbegin(); it != top.rend(); ++it) pending.emplace_back(*it, 0);
    while (!pending.empty()) {
        const auto [id, depth] = pending.back();
        pending.pop_back();
        // The printed set ensures a mark reached twice is shown only once.
        if (!printed.insert(id).second) continue;
        // Two spaces of indent per level: a mark at depth 2 is indented by 4 spaces.
        std::cout << std::string(size_t(depth) * 2, ' ') << escapeControls(names[id]) << " ("
                  << uses[id] << ")\n";
        const auto& below = children[id];
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            pending.emplace_back(*it, depth + 1);
    }
}

// Unlike printMarks, "links" here counts only the links on the mark itself, not those of its
// branch.
Json marksAsJson(const MarkStore& marks, const std::array<int32_t, 10>& favourites) {
    const std::vector<MarkLink> links = marks.links();
    std::map<int32_t, int32_t> own;
    for (const MarkLink& l : links) ++own[l.mark];
    // Each name decoded on its own: one of them may be marked UTF-8 and the others not.
    auto decodedPath = [&marks](int32_t id) {
        std::string path;
        // The walk climbs by index and prepends each name, giving "A/B/C". It stops at index 0 or
        // after count+1 steps, so a loop among parents cannot run forever.
        for (int32_t i = marks.indexOf(id), steps = 0; i != 0 && steps++ <= marks.count();
             i = marks.indexOf(marks.record(i)->parent))
            path = fromStoredText(marks.record(i)->name.view()) + (path.empty() ? "" : "/") + path;
        return path;
    };
    Json list = Json::array();
    for (int32_t i = 1; i <= marks.count(); ++i) {
        const auto r = marks.record(i);
        if (!r) continue;
        // A slot holding a mark of another catalog names nothing here.
        Json slot = nullptr;
        // slot is the position 0 to 9 of this id among the favourites; if an id is in several
        // slots, the last one wins.
        for (size_t n = 0; n < favourites.size(); ++n)
            if (favourites[n] == r->id) slot = int(n);
        list.push_back({{"id", r->id},
                        {"parent", r->parent},
                        {"name", fromStoredText(r->name.view())},
                        {"path", decodedPath(r->id)},
                        {"slot", slot},
                        {"links", own[r->id]}});
    }
    Json linkList = Json::array();
    for (const MarkLink& l : links)
        linkList.push_back({{"mark", l.mark}, {"volume", l.volume}, {"key", l.itemKey}});
    // The ten favourite slots are written as they are, including ids that name no mark in this
    // catalog.
    return {{"marks", list}, {"links", linkList}, {"favourites", favourites}};
}

void addTrashFlags(CLI::App* cmd, bool& forGood) {
    // The --delete flag is bound to forGood, which starts false, so moving to the trash is the
    // default.
    auto* forGoodFlag =
        cmd->add_flag("--delete", forGood, "Delete for good instead of moving to the trash");
    const std::string help = "Move to the trash (the default)";
    // --trash binds no variable; it exists only so that giving it together with --delete is
    // rejected.
    cmd->add_flag("--trash", help)->excludes(forGoodFlag);
}

// A category named on the command line ("" for the root); prints why when there is none.
std::optional<fs::path> namedCategory(CatalogContext& ctx, const std::string& name) {
    const fs::path path = ctx.categoryPath(name);
    // The root is accepted for "" even though it is not a registered category; any other path must
    // be a known category.
    if (path == ctx.catalog.root() || ctx.catalog.categoryPosition(path)) return path;
    std::cerr << "orvanex-cli: no category " << escapeControls(name) << "\n";
    return std::nullopt;
}

Json categoryRowJson(const CategoryRow& r) {
    const bool volume = r.kind == CategoryRow::Kind::Volume;
    return {{"kind", volume ? "volume" : "category"},
            {"name", r.name},
            {"label", r.label},
            {"used", r.used},
            {"free", r.free},
            {"files", r.files},
            {"pictures", r.pictures},
            {"marked", r.marked}};
}

// What the catalog editor shows of a category: its information bar, then its list.
int listCategory(CatalogContext& ctx, const fs::path& category, bool asJson) {
    // Shows the same data as the catalog editor's information bar and list, with the same problem
    // reporting and exit codes as listVolumes.
    const CatalogInfoTexts info = categoryInfoTexts(ctx.catalog, category);
    const std::vector<CategoryRow> rows = categoryRows(ctx.catalog, category, &ctx.thumbnails);
    if (asJson) {
        Json list = Json::array();
        for (const CategoryRow& r : rows) list.push_back(categoryRowJson(r));
        printJson({{"info", {{"name", info.name}, {"count", info.count}}}, {"rows", list}});
    } else {
        std::cout << escapeControls(info.name) << "\t" << info.count << "\n";
        for (const CategoryRow& r : rows) {
            // Category rows carry only their name in text form; the size and count columns belong
            // to volume rows.
            if (r.kind == CategoryRow::Kind::Category) {
                std::cout << "catégorie\t" << escapeControls(r.name) << "\n";
                continue;
            }
            std::cout << "volume\t" << escapeControls(r.name) << "\t" << escapeControls(r.label)
                      << "\t" << r.used << "\t" << r.free << "\t"
                      << FormatCount(r.files, "fichier", "fichiers") << "\t"
                      << FormatCount(r.pictures, "image", "images") << (r.marked ? "\tmarqué" : "")
                      << "\n";
        }
    }
    std::cout.flush();
    for (const CatalogProblem& p : ctx.catalog.problems())
        std::cerr << "orvanex-cli: " << escapeControls(p.path.string()) << ": " << p.error << "\n";
    return ctx.catalog.problems().empty() ? kExitOk : kExitBadFile;
}

// Every catalog command: opens the catalog, runs, gives the exit code.
template <typename F>
void onCatalog(CLI::App* cmd, const std::string& catalogOption, int& exitCode, F body) {
    cmd->callback([&catalogOption, &exitCode, body] {
        CatalogContext ctx;
        // When the catalog cannot be opened, ctx.failure becomes the exit code and body never
        // runs.
        exitCode = ctx.open(catalogOption) ? body(ctx) : ctx.failure;
    });
}

}  // namespace

void registerCatalogCommands(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    // Flags bind to these heap values by reference, so they must outlive this function until the
    // callbacks run.
    auto asJson = std::make_shared<bool>(false);
    auto* volumes = app.add_subcommand("volumes", "List the volumes of the catalog");
    volumes->add_flag("--json", *asJson,
                      "One JSON array: id, category, name, label, files, capacity, free");
    onCatalog(volumes, catalogOption, exitCode,
              [asJson](CatalogContext& ctx) { return listVolumes(ctx, *asJson); });

    auto* categories = app.add_subcommand("categories", "List the categories of the catalog");
    onCatalog(categories, catalogOption, exitCode, [](CatalogContext& ctx) {
        for (const fs::path& c : ctx.catalog.categories())
            std::cout << escapeControls(ctx.categoryName(c)) << "\n";
        return kExitOk;
    });

    // One argument vector is shared by every command below; each command's expected() count
    // decides how many entries it holds.
    auto args = std::make_shared<std::vector<std::string>>();
    auto forGood = std::make_shared<bool>(false);
    auto* category =
        app.add_subcommand("category", "Create, list, rename, move or delete a category");
    category->require_subcommand(1);
    auto* add = category->add_subcommand("add", "Create a category (PATH below the catalog root)");
    add->add_option("PATH", *args)->required()->expected(1);
    onCatalog(add, catalogOption, exitCode, [args](CatalogContext& ctx) {
        const fs::path path = ctx.categoryPath(args->at(0));
        std::error_code ec;
        // Creating a category is refused when the path is the root, an existing category, or a
        // directory already on disk that is not registered.
        if (path == ctx.catalog.root() || ctx.catalog.categoryPosition(path) ||
            fs::is_directory(path, ec)) {
            std::cerr << "orvanex-cli: the category " << args->at(0) << " already exists\n";
            return kExitNotFound;
        }
        // create_directories returns false when nothing was made, and ec may then hold no error,
        // so the message adds one only when it does.
        if (!fs::create_directories(path, ec)) {
            std::cerr << "orvanex-cli: cannot create the category " << args->at(0)
                      << (ec ? ": " + ec.message() : std::string()) << "\n";
            return kExitNotFound;
        }
        // Every folder made on the way is a category too.
        std::vector<fs::path> made;
        // The walk climbs from the new path to the first registered category or the root,
        // inserting at the front. With A already a category, "A/B/C" gives [A/B, A/B/C], so
        // parents are registered before children.
        for (fs::path p = path; p != ctx.catalog.root() && !ctx.catalog.categoryPosition(p);
             p = p.parent_path())
            made.insert(made.begin(), p);
        for (const fs::path& p : made) ctx.catalog.addCategory(p);
        return kExitOk;
    });
    auto* renameCat = category->add_subcommand("rename", "Rename or move a category");
    renameCat->add_option("OLD NEW", *args)->required()->expected(2);
    onCatalog(renameCat, catalogOption, exitCode, [args](CatalogContext& ctx) {
        const fs::path from = ctx.categoryPath(args->at(0)), to = ctx.categoryPath(args->at(1));
        // Only the source is checked here; whether the destination is acceptable is left to
        // renameCategory's boolean.
        if (!ctx.catalog.categoryPosition(from)) {
            std::cerr << "orvanex-cli: no category " << args->at(0) << "\n";
            return kExitNotFound;
        }
        return ctx.catalog.renameCategory(from, to) ? kExitOk : kExitNotFound;
    });
    auto* rmCat =
        category->add_subcommand("rm", "Delete a category with all it holds (to the trash)");
    rmCat->add_option("PATH", *args)->required()->expected(1);
    addTrashFlags(rmCat, *forGood);
    onCatalog(rmCat, catalogOption, exitCode, [args, forGood](CatalogContext& ctx) {
        const fs::path path = ctx.categoryPath(args->at(0));
        if (!ctx.catalog.categoryPosition(path)) {
            std::cerr << "orvanex-cli: no category " << args->at(0) << "\n";
            return kExitNotFound;
        }
        // The second argument is !forGood, so without --delete the category goes to the trash.
        if (!ctx.catalog.deleteCategory(path, !*forGood, false)) {
            std::cerr << "orvanex-cli: cannot delete " << path << "\n";
            return kExitNotFound;
        }
        return kExitOk;
    });

    auto* newCat = category->add_subcommand(
        "new",
        "Create a category as the catalog editor does (\"Nouvelle catégorie\", then "
        "\"Nouvelle catégorie 1\"...) under PARENT or the root; prints its name");
    newCat->add_option("PARENT", *args)->expected(0, 1);
    onCatalog(newCat, catalogOption, exitCode, [args](CatalogContext& ctx) {
        // Without PARENT the new category is created under the root.
        const auto parent = namedCategory(ctx, args->empty() ? std::string() : args->at(0));
        if (!parent) return kExitNotFound;
        std::string why;
        // An empty path means nothing was created, and why holds the reason.
        const fs::path made = createNewCategory(ctx.catalog, *parent, &why);
        if (made.empty()) {
            std::cerr << "orvanex-cli: cannot create a category: " << why << "\n";
            return kExitNotFound;
        }
        std::cout << escapeControls(ctx.categoryName(made)) << "\n";
        return kExitOk;
    });
    auto* mvCat = category->add_subcommand(
        "mv",
        "Move a category with its volumes and sub-categories under TARGET (\"\" for the "
        "root), as the catalog editor does");
    mvCat->add_option("CATEGORY TARGET", *args)->required()->expected(2);
    onCatalog(mvCat, catalogOption, exitCode, [args](CatalogContext& ctx) {
        const fs::path from = ctx.categoryPath(args->at(0));
        // The root cannot be moved, even though namedCategory would accept "" for it.
        if (from == ctx.catalog.root() || !ctx.catalog.categoryPosition(from)) {
            std::cerr << "orvanex-cli: no category " << escapeControls(args->at(0)) << "\n";
            return kExitNotFound;
        }
        const auto target = namedCategory(ctx, args->at(1));
        if (!target) return kExitNotFound;
        const CategoryMoveResult moved = moveCategory(ctx.catalog, from, *target);
        const std::string message = categoryMoveMessage(moved, from, *target);
        // The message is shown whenever it is non-empty, including alongside a successful move.
        if (!message.empty()) refuse(message);
        // Moved and MovedKeptOld print the category's new name, Unchanged succeeds silently, and
        // every other outcome is not found.
        switch (moved.outcome) {
            case CategoryMove::Moved:
            case CategoryMove::MovedKeptOld:
                std::cout << escapeControls(ctx.categoryName(moved.moved)) << "\n";
                return kExitOk;
            case CategoryMove::Unchanged: return kExitOk;
            default: return kExitNotFound;
        }
    });
    auto lsJson = std::make_shared<bool>(false);
    auto* lsCat = category->add_subcommand(
        "ls",
        "The sub-categories and volumes of CATEGORY (the root without it), as the catalog "
        "editor lists them");
    lsCat->add_option("CATEGORY", *args)->expected(0, 1);
    lsCat->add_flag("--json", *lsJson,
                    "One JSON object: info (name, count), rows (kind, name, label, used, free, "
                    "files, pictures, marked)");
    onCatalog(lsCat, catalogOption, exitCode, [args, lsJson](CatalogContext& ctx) {
        const auto shown = namedCategory(ctx, args->empty() ? std::string() : args->at(0));
        if (!shown) return kExitNotFound;
        return listCategory(ctx, *shown, *lsJson);
    });

    auto* rename = app.add_subcommand("rename", "Give a volume another name");
    rename->add_option("VOLUME NAME", *args)->required()->expected(2);
    onCatalog(rename, catalogOption, exitCode, [args](CatalogContext& ctx) {
        const auto id = ctx.findVolume(args->at(0));
        if (!id) return kExitNotFound;
        const std::string name = toStoredText(args->at(1));
        // The 1-to-31 check is made on the converted stored text, matching the room a volume name
        // has.
        if (name.empty() || name.size() > 31) {
            std::cerr << "orvanex-cli: a volume name has 1 to 31 characters\n";
            return kExitNotFound;
        }
        std::string why;
        if (ctx.catalog.renameVolume(*id, name, &why)) return kExitOk;
        std::cerr << "orvanex-cli: cannot rename the volume " << args->at(0) << ": " << why << "\n";
        // A failed rename is counted as a file problem (kExitBadFile), not a missing volume.
        return kExitBadFile;
    });

    auto* mv = app.add_subcommand("mv", "Move a volume to another category (\"\" for the root)");
    mv->add_option("VOLUME CATEGORY", *args)->required()->expected(2);
    onCatalog(mv, catalogOption, exitCode, [args](CatalogContext& ctx) {
        const auto id = ctx.findVolume(args->at(0));
        if (!id) return kExitNotFound;
        const fs::path to = ctx.categoryPath(args->at(1));
        // "" names the root, which is not a registered category, so it is allowed explicitly.
        if (to != ctx.catalog.root() && !ctx.catalog.categoryPosition(to)) {
            std::cerr << "orvanex-cli: no category " << args->at(1) << "\n";
            return kExitNotFound;
        }
        return ctx.catalog.moveVolume(*id, to) ? kExitOk : kExitBadFile;
    });

    auto* rm = app.add_subcommand("rm", "Delete a volume and its thumbnails (to the trash)");
    rm->add_option("VOLUME", *args)->required()->expected(1);
    addTrashFlags(rm, *forGood);
    onCatalog(rm, catalogOption, exitCode, [args, forGood](CatalogContext& ctx) {
        const auto id = ctx.findVolume(args->at(0));
        if (!id) return kExitNotFound;
        // !forGood is the trash choice, so without --delete the volume goes to the trash.
        if (!ctx.catalog.deleteVolume(*id, true, !*forGood, false)) {
            std::cerr << "orvanex-cli: cannot delete the volume " << args->at(0) << "\n";
            return kExitBadFile;
        }
        // Marks are saved after the deletion. If that save fails, the exit code is kExitBadFile
        // even though the volume is already gone.
        return ctx.saveMarks() ? kExitOk : kExitBadFile;
    });

    auto marksJson = std::make_shared<bool>(false);
    auto* marks = app.add_subcommand("marks", "Show the tree of marks with their number of uses");
    marks->add_flag("--json", *marksJson,
                    "One JSON object: marks (id, parent, name, path, slot, links), links (mark, "
                    "volume, key) in file order, favourites (the ten slots)");
    onCatalog(marks, catalogOption, exitCode, [marksJson](CatalogContext& ctx) {
        // A damaged file is said, never shown as a shorter tree.
        if (!ctx.marksReadWhole()) return kExitBadFile;
        if (*marksJson)
            printJson(marksAsJson(ctx.stores.marks(), ctx.settings.favouriteMarks));
        else
            printMarks(ctx.stores.marks());
        return kExitOk;
    });
}

}  // namespace orvanex::cli
