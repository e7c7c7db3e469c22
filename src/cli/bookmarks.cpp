// orvanex-cli bookmarks and bookmark: the "Signets" bar's list and the organiser's groups.
// The bookmarks file is shared by every catalog; a file that did not read whole is never
// changed here (exit 2), so its bookmarks are not lost to the next save.
#include <iostream>
#include <nlohmann/json.hpp>

#include "browser/browser_model.h"
#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/shared_stores.h"
#include "organisation/marks.h"

namespace orvanex::cli {

namespace {

// Refusal text shared by the group commands: it is shown when createGroup returns 0, when
// renameGroup fails, and when moveGroup reports NameTaken.
constexpr std::string_view kGroupNameTaken = "Le nom du groupe existe déjà à ce niveau.";

// Answers yes to every question: `--yes`.
class YesPrompt final : public UserPrompt {
  public:
    // Every question, including the one add asks about an item that is already bookmarked, is
    // answered yes without being shown.
    bool ask(std::string_view, std::string_view) override { return true; }
    // Errors still go through refuse, so --yes silences questions but not refusals.
    void error(std::string_view, std::string_view text) override { refuse(text); }
};

// Opens the catalog and the bookmarks store; false with `exitCode` set when either cannot be used.
bool openStores(CatalogContext& ctx, const std::string& catalogOption, int& exitCode) {
    // The member pointer picks which of the CatalogStores files is opened as the shared store for
    // these commands.
    return openSharedStore(ctx, catalogOption, exitCode, &CatalogStores::bookmarksFile,
                           "bookmarks");
}

int saved(CatalogContext& ctx) {
    // Callers print their result (an index or an id) only when this returns kExitOk, so nothing is
    // printed for a change that was not written.
    return saveSharedStores(ctx, "the bookmarks");
}

// GROUP on the command line: an identifier, or the names from the top joined by "/" or "\"
// ("Travail/Photos"), compared without regard to case. "" is no group.
std::optional<int32_t> groupNamed(const BookmarkStore& store, const std::string& text) {
    // An empty text gives 0, not nullopt: 0 stands for "no group", which callers use as the top
    // level or as "out of any group".
    if (text.empty()) return 0;
    // Only digits and at most 9 of them, so stoi cannot overflow: 999999999 is below 2^31. An
    // all-digit text that is not a group id falls through to the name lookup, so a group named
    // "12" can still be found.
    if (text.find_first_not_of("0123456789") == std::string::npos && text.size() < 10) {
        const int32_t id = std::stoi(text);
        if (store.groupIndex(id) > 0) return id;
    }
    // The walk starts at the top (parent 0). Each part found becomes the parent that the next part
    // must sit under.
    int32_t parent = 0;
    size_t from = 0;
    // The loop runs while from <= size so the last segment is taken too. For "Travail/Photos", the
    // first part is 0..7 and from becomes 8. The second part ends at npos, clamped to 14, and from
    // becomes 15, which stops the loop.
    while (from <= text.size()) {
        const size_t end = std::min(text.find_first_of("/\\", from), text.size());
        // Each part is converted to the stored encoding before it is compared with the stored
        // names.
        const std::string part = toStoredText(text.substr(from, end - from));
        from = end + 1;
        // Empty parts from leading, trailing or doubled separators are skipped, so
        // "/Travail//Photos/" finds the same group as "Travail/Photos".
        if (part.empty()) continue;
        int32_t found = 0;
        // Linear scan over every group slot, skipping empty ones; the first group under `parent`
        // with a matching name wins.
        for (int32_t i = 1; i <= store.groupCount() && !found; ++i) {
            const auto g = store.group(i);
            if (g && g->parent == parent && sameNameIgnoringCase(g->name.view(), part))
                found = g->id;
        }
        // A single missing part fails the whole path.
        if (!found) return std::nullopt;
        parent = found;
    }
    // A text made only of separators, such as "/", ends with parent still 0 and is reported as no
    // group, unlike "", which means the top.
    if (parent == 0) return std::nullopt;
    return parent;
}

// groupNamed with an error message: it prints only for an unknown group and passes 0 through
// silently.
std::optional<int32_t> groupArgument(const BookmarkStore& store, const std::string& text) {
    const auto id = groupNamed(store, text);
    // Comparing the optional with 0 is true only when it holds 0. nullopt is not equal to 0, so an
    // unknown group goes on to the message.
    if (id == 0) return id;
    if (!id) std::cerr << "orvanex-cli: no bookmark group " << escapeControls(text) << "\n";
    return id;
}

// index is the 1-based position that `bookmarks` prints. An absent bookmark is reported here so
// that callers only need to return kExitNotFound.
std::optional<Bookmark> bookmarkArgument(const BookmarkStore& store, int32_t index) {
    auto b = store.bookmark(index);
    if (!b) std::cerr << "orvanex-cli: no bookmark " << index << "\n";
    return b;
}

// The type code's characters, as ItemInfo reads them from the volume's records.
std::string typeText(uint32_t code, uint8_t origin) {
    // A throwaway ItemInfo is built so the code goes through the same typeText decoding, with the
    // same origin, as items read from a volume.
    if (code == 0) return "";
    ItemInfo info;
    info.typeCode = code;
    info.origin = origin;
    return fromStoredText(info.typeText());
}

// The item's path inside its volume, names joined by "/"; empty for the volume itself.
std::optional<std::string> itemPath(VolumeReader& reader, int32_t key) {
    // A negative key stands for the volume itself, the same test goToBookmark makes before opening
    // the volume.
    if (key < 0) return std::string();
    const std::vector<int32_t> chain = keyChain(reader, key);
    // An empty chain means the key no longer leads anywhere in the volume; goToBookmark reports
    // this as an item no longer in its volume.
    if (chain.empty()) return std::nullopt;
    std::string path;
    for (const int32_t k : chain) {
        ItemInfo info;
        // If any link of the chain cannot be sought or decoded, the whole path fails rather than
        // coming back shortened.
        if (!reader.seek(k) || !decodeItemInfo(reader, info)) return std::nullopt;
        if (!path.empty()) path += '/';
        path += fromStoredText(info.displayName());
    }
    return path;
}

// A group's new name as stored: 1 to 255 characters, as the name box takes them.
std::optional<std::string> groupName(const std::string& text) {
    // The 1-to-255 check is made on the converted stored string, so the limit counts its size
    // after conversion.
    const std::string name = toStoredText(text);
    if (!name.empty() && name.size() <= 255) return name;
    std::cerr << "orvanex-cli: a group name has 1 to 255 characters\n";
    return std::nullopt;
}

// One shared Args is filled by the parser for whichever subcommand runs. Fields such as group and
// name are reused by several subcommands.
struct Args {
    bool json = false;
    bool yes = false;
    std::string volume, path, group, target, name;
    int32_t index = 0;
};

// Both groups and bookmarks are gathered as JSON first, and the text output reads back from those
// objects, so the two forms show the same data.
void listBookmarks(CatalogContext& ctx, bool json) {
    const BookmarkStore& store = ctx.stores.bookmarks();
    Json groups = Json::array(), bookmarks = Json::array();
    for (int32_t i = 1; i <= store.groupCount(); ++i) {
        const auto g = store.group(i);
        if (!g) continue;
        groups.push_back({{"id", g->id},
                          {"parent", g->parent},
                          {"name", fromStoredText(g->name.view())},
                          {"path", fromStoredPath(store.groupPath(g->id))}});
    }
    for (int32_t i = 1; i <= store.bookmarkCount(); ++i) {
        const auto b = store.bookmark(i);
        if (!b) continue;
        // findVolume returns 0 for a volume missing from this catalog. That 0 drives both the
        // origin fallback and "present": false.
        const int32_t position = ctx.catalog.findVolume(b->volume);
        // A volume no longer catalogued is taken for one of ours.
        const uint8_t origin =
            position ? ctx.catalog.descriptor(position).record.origin() : vf::kOriginOwn;
        bookmarks.push_back({{"index", i},
                             {"volume", b->volume},
                             {"key", b->itemKey},
                             {"kind", kindText(b->kind & 0x70)},
                             {"type", typeText(b->typeCode, origin)},
                             {"group", b->group},
                             {"name", fromStoredText(b->name.view())},
                             {"present", position != 0}});
    }
    if (json) {
        printJson({{"groups", groups}, {"bookmarks", bookmarks}});
        return;
    }
    // Text output lists the groups first, one "group<TAB>id<TAB>path" line each, then one line per
    // bookmark.
    for (const Json& g : groups)
        std::cout << "group\t" << g["id"].get<int>() << "\t"
                  << escapeControls(g["path"].get<std::string>()) << "\n";
    for (const Json& b : bookmarks) {
        const int32_t group = b["group"].get<int32_t>();
        // A bookmark with group 0 gets an empty group column. A bookmark whose volume is gone gets
        // "(absent)" in the last column.
        std::cout << b["index"].get<int>() << "\t" << escapeControls(b["name"].get<std::string>())
                  << "\t" << b["kind"].get<std::string>() << "\t"
                  << escapeControls(group ? fromStoredPath(store.groupPath(group)) : "") << "\t"
                  << (b["present"].get<bool>() ? "" : "(absent)") << "\n";
    }
}

// The group is resolved before the volume is opened, so a bad --group fails without reading any
// volume.
int addBookmark(CatalogContext& ctx, const std::string& catalogOption, const Args& a) {
    BookmarkStore& store = ctx.stores.bookmarks();
    int32_t group = 0;
    if (const auto g = groupArgument(store, a.group))
        group = *g;
    else
        return kExitNotFound;
    auto opened = ctx.openVolumeNamed(catalogOption, a.volume);
    if (!opened.reader) return opened.exitCode;
    const int32_t volume = *ctx.findVolume(a.volume);
    ItemInfo info;
    // Without PATH the volume itself is bookmarked, using its descriptor's information instead of
    // a record read from the volume.
    if (a.path.empty()) {
        info = volumeItemInfo(ctx.catalog.descriptor(ctx.catalog.findVolume(volume)));
    } else {
        const auto key = itemKeyAtPath(*opened.reader, a.path);
        // An unknown path, a failed seek and a failed decode all give the same "no item" message.
        if (!key || !opened.reader->seek(*key) || !decodeItemInfo(*opened.reader, info)) {
            std::cerr << "orvanex-cli: no item " << escapeControls(a.path) << " in the volume\n";
            return kExitNotFound;
        }
    }
    // volumeId is set after either branch, so the stored bookmark always carries the catalog's
    // volume id.
    info.volumeId = volume;
    YesPrompt yes;
    UserPrompt& prompt = a.yes ? static_cast<UserPrompt&>(yes) : ctx.prompt;
    // Any false result from add, including a question answered no, ends the command with nothing
    // saved.
    if (!store.add(info, group, prompt)) return kExitNotFound;
    const int code = saved(ctx);
    // Prints the bookmark count after the add, which the help text gives as the new bookmark's
    // index.
    if (code == kExitOk) std::cout << store.bookmarkCount() << "\n";
    return code;
}

// Read-only: reports where a bookmark leads and never saves.
int goToBookmark(CatalogContext& ctx, const Args& a) {
    const auto b = bookmarkArgument(ctx.stores.bookmarks(), a.index);
    if (!b) return kExitNotFound;
    const int32_t position = ctx.catalog.findVolume(b->volume);
    if (!position) {
        std::cerr << "orvanex-cli: the volume of bookmark " << a.index
                  << " is not in this catalog\n";
        return kExitNotFound;
    }
    const VolumeDescriptor& d = ctx.catalog.descriptor(position);
    // The path starts empty, so a bookmark of a whole volume (negative key) prints an empty path
    // without the volume being opened.
    std::optional<std::string> path = std::string();
    if (b->itemKey >= 0) {
        VolumeReadResult why;
        const auto reader = ctx.catalog.openVolumeChecked(b->volume, why);
        if (!reader) {
            std::cerr << "orvanex-cli: the volume " << b->volume << " cannot be read\n";
            // An unreadable volume gives kExitBadFile, kept apart from kExitNotFound for a missing
            // item.
            return kExitBadFile;
        }
        path = itemPath(*reader, b->itemKey);
        if (!path) {
            std::cerr << "orvanex-cli: the item of bookmark " << a.index
                      << " is no longer in its volume\n";
            return kExitNotFound;
        }
    }
    const std::string category = ctx.categoryName(d.category);
    if (a.json) {
        printJson(
            {{"volume", b->volume}, {"key", b->itemKey}, {"category", category}, {"path", *path}});
    } else {
        std::cout << escapeControls(fromStoredText(d.record.name().view())) << "\t"
                  << escapeControls(*path) << "\t" << escapeControls(category) << "\n";
    }
    return kExitOk;
}

}  // namespace

void registerBookmarks(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    // shared_ptr keeps Args alive after registration, because the callbacks only run once the
    // command line has been parsed.
    auto a = std::make_shared<Args>();
    // Each command opens the catalog and the bookmarks, then runs `body` on them.
    auto on = [&catalogOption, &exitCode](CLI::App* cmd, auto body) {
        cmd->callback([&catalogOption, &exitCode, body] {
            CatalogContext ctx;
            if (openStores(ctx, catalogOption, exitCode)) exitCode = body(ctx);
        });
    };

    auto* list = app.add_subcommand("bookmarks", "The bookmarks and their groups");
    list->add_flag("--json", a->json, "Print JSON");
    on(list, [a](CatalogContext& ctx) {
        listBookmarks(ctx, a->json);
        return kExitOk;
    });

    auto* bookmark = app.add_subcommand("bookmark", "Add, move, delete and follow bookmarks");
    bookmark->require_subcommand(1);

    auto* add = bookmark->add_subcommand(
        "add",
        "Bookmark a volume or an item of it (asks when it is bookmarked already); prints "
        "its index");
    add->add_option("VOLUME", a->volume)->required();
    add->add_option("PATH", a->path, "The item inside the volume; none: the volume");
    add->add_option("--group", a->group, "The group (id or names joined by /); none: no group");
    add->add_flag("--yes", a->yes, "Add it even when the same item is bookmarked already");
    on(add,
       [a, &catalogOption](CatalogContext& ctx) { return addBookmark(ctx, catalogOption, *a); });

    auto* rm = bookmark->add_subcommand("rm", "Delete a bookmark");
    rm->add_option("INDEX", a->index)->required();
    on(rm, [a](CatalogContext& ctx) {
        BookmarkStore& store = ctx.stores.bookmarks();
        // The index is checked before removal, so an absent bookmark neither changes nor saves the
        // file.
        if (!bookmarkArgument(store, a->index)) return kExitNotFound;
        store.removeBookmark(a->index);
        return saved(ctx);
    });

    auto* mv = bookmark->add_subcommand("mv", "Put a bookmark into a group (\"\": no group)");
    mv->add_option("INDEX", a->index)->required();
    mv->add_option("GROUP", a->group)->required();
    on(mv, [a](CatalogContext& ctx) {
        BookmarkStore& store = ctx.stores.bookmarks();
        const auto b = bookmarkArgument(store, a->index);
        if (!b) return kExitNotFound;
        // groupArgument turns "" into 0, so mv to "" takes the bookmark out of any group.
        const auto group = groupArgument(store, a->group);
        if (!group) return kExitNotFound;
        // Moving a bookmark to the group it is already in succeeds without rewriting the file.
        if (b->group == *group) return kExitOk;
        store.setBookmarkGroup(a->index, *group);
        return saved(ctx);
    });

    auto* go = bookmark->add_subcommand("go", "Where a bookmark leads: its volume, category, path");
    go->add_option("INDEX", a->index)->required();
    go->add_flag("--json", a->json, "Print JSON");
    on(go, [a](CatalogContext& ctx) { return goToBookmark(ctx, *a); });

    auto* group = bookmark->add_subcommand("group", "Create, rename, move and delete groups");
    group->require_subcommand(1);

    auto* gadd = group->add_subcommand("add", "Create a top-level group; prints its id");
    gadd->add_option("NAME", a->name)->required();
    on(gadd, [a](CatalogContext& ctx) {
        const auto name = groupName(a->name);
        if (!name) return kExitUsage;
        // createGroup returns 0 when the name is already taken at the top level.
        const int32_t id = ctx.stores.bookmarks().createGroup(*name);
        if (id == 0) {
            refuse(kGroupNameTaken);
            return kExitNotFound;
        }
        const int code = saved(ctx);
        if (code == kExitOk) std::cout << id << "\n";
        return code;
    });

    auto* grename = group->add_subcommand("rename", "Rename a group");
    grename->add_option("GROUP", a->group)->required();
    grename->add_option("NAME", a->name)->required();
    on(grename, [a](CatalogContext& ctx) {
        BookmarkStore& store = ctx.stores.bookmarks();
        // groupNamed is used directly because a group to act on cannot be 0: "" (no group) is
        // rejected with the same message as an unknown name.
        const auto id = groupNamed(store, a->group);
        if (!id || *id == 0) {
            std::cerr << "orvanex-cli: no bookmark group " << escapeControls(a->group) << "\n";
            return kExitNotFound;
        }
        const auto name = groupName(a->name);
        if (!name) return kExitUsage;
        if (!store.renameGroup(*id, *name)) {
            refuse(kGroupNameTaken);
            return kExitNotFound;
        }
        return saved(ctx);
    });

    auto* gmv = group->add_subcommand("mv", "Move a group into another (\"\": the top)");
    gmv->add_option("GROUP", a->group)->required();
    gmv->add_option("TARGET", a->target)->required();
    on(gmv, [a](CatalogContext& ctx) {
        BookmarkStore& store = ctx.stores.bookmarks();
        const auto id = groupNamed(store, a->group);
        if (!id || *id == 0) {
            std::cerr << "orvanex-cli: no bookmark group " << escapeControls(a->group) << "\n";
            return kExitNotFound;
        }
        // The target goes through groupArgument, so "" (0) moves the group to the top.
        const auto target = groupArgument(store, a->target);
        if (!target) return kExitNotFound;
        // Only Moved reaches the save. Both refusals return before anything is written.
        switch (store.moveGroup(*id, *target)) {
            case BookmarkStore::MoveResult::IntoItself:
                refuse(
                    "Impossible de déplacer ce groupe dans lui-même\nou un de ses sous-groupes.");
                return kExitNotFound;
            case BookmarkStore::MoveResult::NameTaken:
                refuse(kGroupNameTaken);
                return kExitNotFound;
            case BookmarkStore::MoveResult::Moved: break;
        }
        return saved(ctx);
    });

    auto* grm = group->add_subcommand(
        "rm", "Delete a group with its sub-groups and every bookmark in any of them");
    grm->add_option("GROUP", a->group)->required();
    on(grm, [a](CatalogContext& ctx) {
        BookmarkStore& store = ctx.stores.bookmarks();
        const auto id = groupNamed(store, a->group);
        if (!id || *id == 0) {
            std::cerr << "orvanex-cli: no bookmark group " << escapeControls(a->group) << "\n";
            return kExitNotFound;
        }
        // The store is changed before saving, so if the save fails the on-disk file is left as it
        // was.
        store.removeGroup(*id);
        return saved(ctx);
    });
}

}  // namespace orvanex::cli
