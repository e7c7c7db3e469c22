// CPictureVolumeView: the picture window's tree of categories, volumes and folders. A
// volume's label tells how many pictures its thumbnail store holds; folders are read from
// the volume file only when their parent is opened.
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <filesystem>

#include "app/application.h"
#include "browser/ui/extended_views.h"

namespace orvanex {

class CPictureVolumeView : public CTreeViewEx {
    Q_OBJECT
  public:
    // What a tree item stands for (column 0, kKindRole); its data (kDataRole) is the
    // volume identifier of a volume, the item key of a folder, -1 for the dummy child.
    enum ItemKind { kCategoryItem = 0, kVolumeItem = 1, kFolderItem = 2, kDummyItem = 3 };
    static constexpr int kDataRole = Qt::UserRole;
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kPathRole = Qt::UserRole + 2;    // a category's folder
    static constexpr int kVolumeRole = Qt::UserRole + 3;  // the volume of a folder

    // The tree's choice as the grid is told of it.
    struct Choice {
        ItemKind kind = kCategoryItem;
        std::filesystem::path category;  // kCategoryItem; empty for no selection
        int32_t volume = 0;
        int32_t itemKey = -1;
    };

    explicit CPictureVolumeView(Application& app, QWidget* parent = nullptr);

    // Every category and volume of the catalog anew, folders closed.
    void fill();
    // "Nom - aucune image", "Nom - 1 image", "Nom - 12 images".
    static QString volumeLabel(const VolumeDescriptor& volume, const ThumbnailStores& stores);
    void relabelVolume(int32_t volume);
    void renameCategory(const std::filesystem::path& from, const std::filesystem::path& to);

    QTreeWidgetItem* volumeItem(int32_t volume) const;
    QTreeWidgetItem* categoryItem(const std::filesystem::path& path) const;
    // The item of a folder of the volume (opening the folders on the way); the volume's
    // item for the key -1 or for a key whose folder cannot be found.
    QTreeWidgetItem* folderItem(int32_t volume, int32_t folderKey);
    Choice choice() const;
    Choice choiceOf(const QTreeWidgetItem* item) const;

  signals:
    // The selected item changed (the frame tells the grid while the tree is visible).
    void chosen();

  protected:
    bool canDrag(QTreeWidgetItem*) override { return false; }
    bool canDrop(QTreeWidgetItem*) override { return false; }
    QTreeWidgetItem* moveItem(QTreeWidgetItem*, QTreeWidgetItem*) override { return nullptr; }

  private:
    QTreeWidgetItem* addVolume(QTreeWidgetItem* parent, const VolumeDescriptor& volume);
    void addDummy(QTreeWidgetItem* item);
    // Replaces the dummy child of a volume or folder by the folders of the next level.
    void loadFolders(QTreeWidgetItem* item);
    void collapsed(QTreeWidgetItem* item);

    Application& app_;
};

// The folder that holds an item of a volume, -1 when the item lies at the volume's top
// (or cannot be reached).
int32_t enclosingFolder(Catalog& catalog, int32_t volume, int32_t itemKey);

}  // namespace orvanex
