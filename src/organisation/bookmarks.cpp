/*
 * Keeps the bookmarks and their groups as two record lists, and reads and writes them together as
 * one file. Groups are fixed records found by identifier; a group's parent is another identifier,
 * or 0 for the top. A bookmark's group field holds such an identifier. load refuses groups that
 * fail to decode, repeat or loop, so the lookups below rely on group(i) decoding, and every walk
 * up the parents is capped by the group count. Each change sets changed_, which only load or a
 * successful save clears.
 */
#include "organisation/bookmarks.h"

#include <algorithm>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/io.h"
#include "organisation/marks.h"
#include "organisation/store_file.h"

namespace orvanex {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', '4', 'P', 'e', 'r', 's'};
constexpr int kBookmarkName = 24;

// The name follows the 8 bytes of identifier and parent, and the rest of the 264 bytes stays zero.
std::vector<uint8_t> encodeGroup(const BookmarkGroup& g) {
    std::vector<uint8_t> b(kGroupRecordSize, 0);
    storeLE32(b.data(), uint32_t(g.id));
    storeLE32(b.data() + 4, uint32_t(g.parent));
    std::memcpy(b.data() + 8, g.name.data(), g.name.storedSize());
    return b;
}

std::optional<BookmarkGroup> decodeGroup(const uint8_t* p, int32_t length) {
    BookmarkGroup g;
    // Nine bytes at least: the identifier, the parent and one byte for the name.
    if (!p || length < 9) return std::nullopt;
    g.id = int32_t(loadLE32(p));
    g.parent = int32_t(loadLE32(p + 4));
    if (!PString::parse(p + 8, size_t(length - 8), g.name)) return std::nullopt;
    return g;
}

std::optional<Bookmark> decodeBookmark(const uint8_t* p, int32_t length) {
    Bookmark b;
    // The two length bytes are not read. The name starts at offset 24 and needs at least one byte.
    if (!p || length < kBookmarkName + 1) return std::nullopt;
    b.kind = p[2];
    b.level = p[3];
    b.volume = int32_t(loadLE32(p + 4));
    b.itemKey = int32_t(loadLE32(p + 8));
    b.typeCode = loadLE32(p + 12);
    b.creator = loadLE32(p + 16);
    b.group = int32_t(loadLE32(p + 20));
    if (!PString::parse(p + kBookmarkName, size_t(length - kBookmarkName), b.name))
        return std::nullopt;
    return b;
}

}  // namespace

std::vector<uint8_t> BookmarkStore::encode(const Bookmark& b) {
    // Always even, so the list could be found again without its index.
    const size_t length = (b.name.storedSize() + kBookmarkName + 1) & ~size_t{1};
    std::vector<uint8_t> r(length, 0);
    storeLE16(r.data(), static_cast<uint16_t>(length));
    r[2] = b.kind;
    r[3] = b.level;
    storeLE32(r.data() + 4, uint32_t(b.volume));
    storeLE32(r.data() + 8, uint32_t(b.itemKey));
    storeLE32(r.data() + 12, b.typeCode);
    storeLE32(r.data() + 16, b.creator);
    storeLE32(r.data() + 20, uint32_t(b.group));
    std::memcpy(r.data() + kBookmarkName, b.name.data(), b.name.storedSize());
    return r;
}

// ---- Bookmarks ---------------------------------------------------------------------------

bool BookmarkStore::add(const ItemInfo& item, int32_t group, UserPrompt& prompt) {
    Bookmark b;
    b.kind = item.kindByte;
    b.level = item.state;
    b.volume = item.volumeId;
    // Kind 0 takes key -1, so duplicates of it match on the volume alone. Kinds 0 and 0x20 keep
    // type and creator at 0.
    b.itemKey = item.kind() == 0 ? -1 : item.itemKey;
    const bool file = item.kind() != 0 && item.kind() != 0x20;
    b.typeCode = file ? item.typeCode : 0;
    b.creator = file ? item.creator : 0;
    b.group = group;
    b.name = PString(item.displayName());
    // Only the first bookmark with the same volume and key prompts. Declining adds nothing and
    // leaves changed_ as it was.
    for (int32_t i = 1; i <= bookmarks_.count(); ++i) {
        const auto other = bookmark(i);
        if (other && other->volume == b.volume && other->itemKey == b.itemKey) {
            if (!prompt.ask("Ajout d'un signet...",
                            "Un signet identique existe déjà.\nVoulez-vous tout de même ajouter "
                            "celui-ci ?"))
                return false;
            break;
        }
    }
    const std::vector<uint8_t> bytes = encode(b);
    if (!bookmarks_.append(bytes.data(), int32_t(bytes.size()))) return false;
    changed_ = true;
    return true;
}

std::optional<Bookmark> BookmarkStore::bookmark(int32_t index) const {
    return decodeBookmark(bookmarks_.pointer(index), bookmarks_.length(index));
}

bool BookmarkStore::removeBookmark(int32_t index) {
    if (!bookmarks_.removeRecord(index)) return false;
    changed_ = true;
    return true;
}

bool BookmarkStore::setBookmarkGroup(int32_t index, int32_t group) {
    uint8_t* p = bookmarks_.pointer(index);
    // The group field is rewritten in place at offset 20, so the record keeps its length. A record
    // shorter than 24 bytes cannot hold the field.
    if (!p || bookmarks_.length(index) < kBookmarkName) return false;
    storeLE32(p + 20, uint32_t(group));
    changed_ = true;
    return true;
}

// ---- Groups ------------------------------------------------------------------------------

std::optional<BookmarkGroup> BookmarkStore::group(int32_t index) const {
    return decodeGroup(groups_.pointer(index), groups_.length(index));
}

int32_t BookmarkStore::groupIndex(int32_t id) const {
    for (int32_t i = 1; i <= groups_.count(); ++i)
        if (group(i)->id == id) return i;
    return 0;
}

int32_t BookmarkStore::groupParent(int32_t id) const {
    const int32_t i = groupIndex(id);
    return i ? group(i)->parent : 0;
}

int BookmarkStore::groupDepth(int32_t id) const {
    int d = 0;
    // A top-level group gives 1 and identifier 0 gives 0. The cap of count plus one ends a walk
    // that a parent loop would make endless.
    for (int32_t g = id; g != 0 && d <= groups_.count(); g = groupParent(g)) ++d;
    return d;
}

std::string BookmarkStore::groupPath(int32_t id) const {
    std::string path;
    int steps = 0;
    // The walk stops at a missing parent, so a group under a vanished one gets a path that starts
    // at itself. Each step prepends, giving "\A\B" for B under A.
    for (int32_t i = groupIndex(id); i != 0 && steps++ <= groups_.count();
         i = groupIndex(group(i)->parent))
        path = "\\" + group(i)->name.str() + path;
    return path;
}

bool BookmarkStore::groupInside(int32_t g, int32_t h) const {
    int steps = 0;
    // g = 0 lies inside nothing, not even 0, so moveGroup always lets a group move to the top.
    for (int32_t x = g; x != 0 && steps++ <= groups_.count(); x = groupParent(x))
        if (x == h) return true;
    return false;
}

// except lets a rename or a move ignore the group's own record while its siblings under parent are
// checked.
bool BookmarkStore::nameTaken(std::string_view name, int32_t parent, int32_t except) const {
    for (int32_t i = 1; i <= groups_.count(); ++i) {
        const BookmarkGroup g = *group(i);
        if (g.id != except && g.parent == parent && sameNameIgnoringCase(g.name.view(), name))
            return true;
    }
    return false;
}

bool BookmarkStore::storeGroup(int32_t index, const BookmarkGroup& g) {
    const std::vector<uint8_t> bytes = encodeGroup(g);
    if (!groups_.set(index, bytes.data(), int32_t(bytes.size()))) return false;
    changed_ = true;
    return true;
}

int32_t BookmarkStore::createGroup(std::string_view name) {
    if (nameTaken(name, 0, 0)) return 0;
    BookmarkGroup g;
    // New groups go at the top, with an identifier one above the largest in use: 1 for an empty
    // store, 8 when 3 and 7 exist.
    for (int32_t i = 1; i <= groups_.count(); ++i) g.id = std::max(g.id, group(i)->id);
    g.id += 1;
    g.name = PString(name);
    const std::vector<uint8_t> bytes = encodeGroup(g);
    if (!groups_.append(bytes.data(), int32_t(bytes.size()))) return 0;
    changed_ = true;
    return g.id;
}

bool BookmarkStore::renameGroup(int32_t id, std::string_view name) {
    const int32_t index = groupIndex(id);
    if (!index) return false;
    BookmarkGroup g = *group(index);
    if (nameTaken(name, g.parent, id)) return false;
    g.name = PString(name);
    return storeGroup(index, g);
}

BookmarkStore::MoveResult BookmarkStore::moveGroup(int32_t id, int32_t newParent) {
    const int32_t index = groupIndex(id);
    // An unknown identifier is also reported as IntoItself. Moving a group under itself, or under
    // any group inside it, is refused.
    if (!index || groupInside(newParent, id)) return MoveResult::IntoItself;
    BookmarkGroup g = *group(index);
    // Staying under the same parent writes nothing and skips the name check.
    if (g.parent == newParent) return MoveResult::Moved;
    if (nameTaken(g.name.view(), newParent, id)) return MoveResult::NameTaken;
    g.parent = newParent;
    storeGroup(index, g);
    return MoveResult::Moved;
}

void BookmarkStore::removeGroup(int32_t id) {
    // The group and everything below it; a damaged file may link groups in a circle, so
    // each group is taken once.
    std::vector<int32_t> doomed = {id};
    // doomed grows while it is walked: each pass adds the children of doomed[k], and the find
    // keeps a loop from adding a group twice.
    for (size_t k = 0; k < doomed.size(); ++k)
        for (int32_t i = 1; i <= groups_.count(); ++i) {
            const BookmarkGroup g = *group(i);
            if (g.parent == doomed[k] &&
                std::find(doomed.begin(), doomed.end(), g.id) == doomed.end())
                doomed.push_back(g.id);
        }
    for (int32_t g : doomed) {
        if (const int32_t index = groupIndex(g)) groups_.removeRecord(index);
        // The walk runs backwards, so removing a record does not shift the indexes still to visit.
        for (int32_t i = bookmarks_.count(); i >= 1; --i)
            if (bookmark(i)->group == g) bookmarks_.removeRecord(i);
    }
    changed_ = true;
}

// ---- File --------------------------------------------------------------------------------

bool BookmarkStore::load(const std::filesystem::path& file) {
    groups_.clear();
    bookmarks_.clear();
    changed_ = false;
    FileSource source;
    // A file that does not exist is not an error; one that exists but will not open is.
    if (!source.open(file)) return !std::filesystem::exists(file);
    return load(source);
}

bool BookmarkStore::load(ByteSource& source) {
    groups_.clear();
    bookmarks_.clear();
    changed_ = false;
    char magic[8];
    bool ok = source.readExact(magic, 8) && std::memcmp(magic, kMagic, 8) == 0 &&
              groups_.read(source, true) && bookmarks_.read(source, true) &&
              source.remaining() == 0;
    std::vector<std::pair<int32_t, int32_t>> tree;
    for (int32_t i = 1; ok && i <= groups_.count(); ++i) {
        const std::optional<BookmarkGroup> g = group(i);
        ok = g.has_value();
        if (ok) tree.emplace_back(g->id, g->parent);
    }
    // Groups that repeat or climb in a circle would make every walk of them endless.
    ok = ok && isWholeTree(tree);
    for (int32_t i = 1; ok && i <= bookmarks_.count(); ++i) ok = bookmark(i).has_value();
    // All or nothing: a file that reads only in part leaves both lists empty.
    if (!ok) {
        groups_.clear();
        bookmarks_.clear();
    }
    return ok;
}

bool BookmarkStore::save(const std::filesystem::path& file) {
    AtomicFileWriter writer;
    const bool ok = writer.open(file) && writer.write(kMagic, 8) &&
                    groups_.write(writer, true) >= 0 && bookmarks_.write(writer, true) >= 0 &&
                    writer.commit();
    // changed_ stays set when any step fails, so a later save tries again.
    if (ok) changed_ = false;
    return ok;
}

}  // namespace orvanex
