/*
 * Builds the picture window's tree from the catalog: categories first, sorted so each parent
 * exists before its children, then each volume under its category's item (or at the top). Volumes
 * and folders start with a dummy child so they show an expander, and the real folders of the next
 * level are read from the volume file only when the item is expanded. Collapsing discards those
 * folders and puts the dummy back, so they are read again next time. `folderItem` uses
 * `enclosingFolders` to open the path down to a folder, and each change of the current item emits
 * `chosen`.
 */
#include "picture_windows/ui/picture_volume_view.h"

#include <QHeaderView>
#include <algorithm>

#include "browser/element_display.h"
#include "browser/ui/icon_cache.h"
#include "catalog/encoding.h"
#include "catalog/text_codec.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// Applies the display case to the stored text and then converts it for Qt.
QString shown(const std::string& stored) {
    return QString::fromStdString(fromStoredText(displayCase(stored)));
}

// The keys of the folders that hold `itemKey`, from the volume's top down; empty when the
// item lies at the top or cannot be reached.
std::vector<int32_t> enclosingFolders(VolumeReader& reader, int32_t itemKey) {
    // Walks the volume from its first item, keeping in `last[level-1]` the latest folder at each
    // level. Folder 3 at level 1, folder 7 at level 2 and item 9 at level 3 give {3, 7}; an item
    // at level 1 gives an empty list.
    std::vector<int32_t> last;  // the last folder seen at each level, 1-based by index
    if (!reader.seek(0)) return {};
    do {
        const int level = reader.level();
        if (reader.cursor() == itemKey) {
            last.resize(size_t(std::max(level - 1, 0)));
            return last;
        }
        if (reader.kind() == kKindFolder) {
            // Resizing to the folder's own level drops the deeper folders left over from an
            // earlier branch.
            last.resize(size_t(level));
            last[size_t(level - 1)] = reader.cursor();
        }
    } while (reader.next() && reader.cursor() <= itemKey);
    return {};
}

}  // namespace

CPictureVolumeView::CPictureVolumeView(Application& app, QWidget* parent)
    : CTreeViewEx(parent), app_(app) {
    setDraggingEnabled(false);
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemExpanded, this, &CPictureVolumeView::loadFolders);
    connect(this, &QTreeWidget::itemCollapsed, this, &CPictureVolumeView::collapsed);
    // Because the lambda ignores the arguments, every change of the current item emits `chosen`,
    // including a change to no item.
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit chosen(); });
    fill();
}

QString CPictureVolumeView::volumeLabel(const VolumeDescriptor& volume,
                                        const ThumbnailStores& stores) {
    std::string name = volume.record.name().str();
    // The names of foreign-origin volumes are converted from Mac Roman before display.
    if (volume.record.origin() == vf::kOriginForeign) name = macRomanForDisplay(name);
    const QString text = shown(name);
    StoreEntry entry;
    if (!stores.findStore(volume.id(), &entry))
        return QStringLiteral("%1 - aucune image").arg(text);
    // Counts of 0 and 1 both take the singular "image".
    return (entry.pictures < 2 ? QStringLiteral("%1 - %2 image") : QStringLiteral("%1 - %2 images"))
        .arg(text)
        .arg(entry.pictures);
}

void CPictureVolumeView::fill() {
    // The signals are blocked so that clearing and refilling do not emit `chosen` for each item.
    const QSignalBlocker quiet(this);
    clear();
    Catalog& catalog = app_.catalog();
    // Parents before their sub-categories: a shorter path comes first.
    std::vector<fs::path> categories = catalog.categories();
    std::sort(categories.begin(), categories.end(), [](const fs::path& a, const fs::path& b) {
        // Depth counts the path's elements, so "a/b" sorts before "a/b/c", and equal depths sort
        // by name.
        const auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
        if (depth(a) != depth(b)) return depth(a) < depth(b);
        return ComparePString(toStoredText(a.filename().string()),
                              toStoredText(b.filename().string())) < 0;
    });
    const QIcon categoryIcon(QStringLiteral(":/icons/folder-open.svg"));
    for (const fs::path& c : categories) {
        // `categoryItem` gives null for the root, so top-level categories go to the top of the
        // tree.
        QTreeWidgetItem* parent = categoryItem(c.parent_path());
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(fromStoredText(c.filename().string())));
        item->setIcon(0, categoryIcon);
        item->setData(0, kKindRole, kCategoryItem);
        item->setData(0, kPathRole, QString::fromStdString(c.string()));
        item->setData(0, kDataRole, 0);
    }
    // Volume positions run from 1 to `volumeCount`.
    for (int32_t p = 1; p <= catalog.volumeCount(); ++p) {
        const VolumeDescriptor& d = catalog.descriptor(p);
        addVolume(categoryItem(d.category), d);
    }
}

QTreeWidgetItem* CPictureVolumeView::addVolume(QTreeWidgetItem* parent,
                                               const VolumeDescriptor& volume) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, volumeLabel(volume, app_.thumbnails()));
    item->setIcon(
        0, IconCache::shared().volume(volumeImage(
               volume.record.driveType(), volume.record.capacity(), volume.record.origin())));
    item->setData(0, kKindRole, kVolumeItem);
    item->setData(0, kDataRole, volume.id());
    item->setData(0, kVolumeRole, volume.id());
    // Whether it has folders is learnt when it is opened: reading every volume file to
    // draw a "+" would cost the whole catalog's load.
    addDummy(item);
    return item;
}

void CPictureVolumeView::addDummy(QTreeWidgetItem* item) {
    auto* dummy = new QTreeWidgetItem(item);
    dummy->setText(0, QStringLiteral("Folder"));
    dummy->setData(0, kKindRole, kDummyItem);
    // The dummy is marked by its kind alone; its data of -1 is not a real key.
    dummy->setData(0, kDataRole, -1);
}

void CPictureVolumeView::loadFolders(QTreeWidgetItem* item) {
    // Only an item whose first child is the dummy gets loaded, so expanding an item a second time
    // reads nothing.
    if (item->childCount() == 0 || item->child(0)->data(0, kKindRole).toInt() != kDummyItem) return;
    delete item->takeChild(0);
    const int32_t volume = item->data(0, kVolumeRole).toInt();
    const bool isVolume = item->data(0, kKindRole).toInt() == kVolumeItem;
    // The key -1 stands for a volume, which is read from its first item at level 0.
    const int32_t key = isVolume ? -1 : item->data(0, kDataRole).toInt();
    std::unique_ptr<VolumeReader> reader = app_.catalog().openVolume(volume);
    if (!reader) return;
    int folderLevel = 0;
    if (key >= 0) {
        // The seek has to land exactly on the folder's key; after that, `next` moves to the first
        // item inside the folder.
        if (!reader->seek(key) || reader->cursor() != key) return;
        folderLevel = reader->level();
        if (!reader->next()) return;
    } else if (!reader->seek(0)) {
        return;
    }
    struct Folder {
        int32_t key;
        std::string name;
        bool hasFolders = false;
    };
    std::vector<Folder> folders;
    do {
        const int level = reader->level();
        // A level at or above the folder's own level ends its subtree. Only folders one level down
        // become children, and a folder two levels down just marks the last child as having
        // folders, so that child gets a dummy.
        if (level <= folderLevel) break;
        if (reader->kind() != kKindFolder || level > folderLevel + 2) continue;
        if (level == folderLevel + 2) {
            if (!folders.empty()) folders.back().hasFolders = true;
            continue;
        }
        ItemInfo info;
        if (!decodeItemInfo(*reader, info)) break;  // the rest of a damaged volume is unknown
        folders.push_back({reader->cursor(), info.displayName()});
    } while (reader->next());
    // A stable sort keeps the walk order of folders whose names compare equal.
    std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
        return ComparePString(a.name, b.name) < 0;
    });
    const QPixmap icon = IconCache::shared().element(0);
    for (const Folder& f : folders) {
        auto* child = new QTreeWidgetItem(item);
        child->setText(0, shown(f.name));
        child->setIcon(0, icon);
        child->setData(0, kKindRole, kFolderItem);
        child->setData(0, kDataRole, f.key);
        child->setData(0, kVolumeRole, volume);
        if (f.hasFolders) addDummy(child);
    }
}

void CPictureVolumeView::collapsed(QTreeWidgetItem* item) {
    if (item->data(0, kKindRole).toInt() == kCategoryItem) return;
    // A selection inside goes to the closed item, whose folders are read again next time.
    for (QTreeWidgetItem* up = currentItem() ? currentItem()->parent() : nullptr; up;
         up = up->parent())
        if (up == item) {
            setCurrentItem(item);
            break;
        }
    if (item->childCount() == 0) return;
    // Deleting the children with signals blocked emits nothing more.
    const QSignalBlocker quiet(this);
    qDeleteAll(item->takeChildren());
    addDummy(item);
}

void CPictureVolumeView::relabelVolume(int32_t volume) {
    const int32_t position = app_.catalog().findVolume(volume);
    // A position of 0 means the catalog no longer has the volume.
    if (QTreeWidgetItem* item = volumeItem(volume); item && position)
        item->setText(0, volumeLabel(app_.catalog().descriptor(position), app_.thumbnails()));
}

void CPictureVolumeView::renameCategory(const fs::path& from, const fs::path& to) {
    QTreeWidgetItem* item = categoryItem(from);
    if (!item) return;
    item->setText(0, QString::fromStdString(fromStoredText(to.filename().string())));
    // Its sub-categories moved with it.
    const QString old = QString::fromStdString(from.string());
    // The iterator keeps going past the item's subtree, so the walk breaks at the first later item
    // whose path is not inside `from`.
    for (QTreeWidgetItemIterator it(item); *it; ++it) {
        QTreeWidgetItem* i = *it;
        if (i != item &&
            !isInsideOrSame(fs::path(i->data(0, kPathRole).toString().toStdString()), from))
            break;
        if (i->data(0, kKindRole).toInt() != kCategoryItem) continue;
        const QString path = i->data(0, kPathRole).toString();
        // The old prefix is swapped for the new one: with "/c/A" renamed to "/c/B", "/c/A/x"
        // becomes "/c/B/x".
        i->setData(0, kPathRole, QString::fromStdString(to.string()) + path.mid(old.size()));
    }
}

QTreeWidgetItem* CPictureVolumeView::volumeItem(int32_t volume) const {
    // Searches every item in the tree, and volumes are always present whether or not they have
    // been expanded.
    for (QTreeWidgetItemIterator it(const_cast<CPictureVolumeView*>(this)); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == kVolumeItem &&
            (*it)->data(0, kDataRole).toInt() == volume)
            return *it;
    return nullptr;
}

QTreeWidgetItem* CPictureVolumeView::categoryItem(const fs::path& path) const {
    // An empty path and the catalog root both mean the top level and give null.
    if (path.empty() || path == app_.catalog().root()) return nullptr;
    const QString wanted = QString::fromStdString(path.string());
    for (QTreeWidgetItemIterator it(const_cast<CPictureVolumeView*>(this)); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == kCategoryItem &&
            (*it)->data(0, kPathRole).toString() == wanted)
            return *it;
    return nullptr;
}

QTreeWidgetItem* CPictureVolumeView::folderItem(int32_t volume, int32_t folderKey) {
    QTreeWidgetItem* item = volumeItem(volume);
    if (!item || folderKey < 0) return item;
    std::unique_ptr<VolumeReader> reader = app_.catalog().openVolume(volume);
    if (!reader) return item;
    // The enclosing folders followed by the key itself: for key 9 inside {3, 7}, the volume is
    // loaded and 3 is found, then 3 is loaded and 7 is found, then 7 is loaded and 9 is found. If
    // a key is missing, the deepest item reached is returned.
    std::vector<int32_t> path = enclosingFolders(*reader, folderKey);
    path.push_back(folderKey);
    for (int32_t key : path) {
        loadFolders(item);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i)
            if (item->child(i)->data(0, kDataRole).toInt() == key) next = item->child(i);
        if (!next) return item;
        item = next;
    }
    return item;
}

CPictureVolumeView::Choice CPictureVolumeView::choiceOf(const QTreeWidgetItem* item) const {
    Choice c;
    // With no item, the default Choice is a category with an empty path.
    if (!item) return c;
    c.kind = ItemKind(item->data(0, kKindRole).toInt());
    switch (c.kind) {
        case kCategoryItem: c.category = item->data(0, kPathRole).toString().toStdString(); break;
        case kVolumeItem: c.volume = item->data(0, kDataRole).toInt(); break;
        case kFolderItem:
            c.volume = item->data(0, kVolumeRole).toInt();
            c.itemKey = item->data(0, kDataRole).toInt();
            break;
        // A dummy child counts as a category with an empty path.
        case kDummyItem: c.kind = kCategoryItem; break;
    }
    return c;
}

CPictureVolumeView::Choice CPictureVolumeView::choice() const {
    return choiceOf(currentItem());
}

// The folder that holds an item, for `SelectPictureItem`: -1 when it lies at the top.
int32_t enclosingFolder(Catalog& catalog, int32_t volume, int32_t itemKey) {
    std::unique_ptr<VolumeReader> reader = catalog.openVolume(volume);
    if (!reader) return -1;
    const std::vector<int32_t> path = enclosingFolders(*reader, itemKey);
    // The innermost enclosing folder is the last element of the path.
    return path.empty() ? -1 : path.back();
}

}  // namespace orvanex
