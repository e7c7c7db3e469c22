// The catalog editor ("Edition du Catalogue", one for the whole run): the category tree on
// the left, the sub-categories and volumes of the chosen category on the right. Every
// change goes through the catalog (and the category edits of the core), which tells the
// other windows; this window keeps itself in step.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "app/application.h"
#include "browser/ui/extended_views.h"
#include "catalog_editor/category_edits.h"

namespace orvanex {

namespace cmd {
// The catalog editor's menu 158 and tool bar: never renumber them.
inline constexpr int kCloseCatalogEditor = 32801;
inline constexpr int kNewCategory = 32802;
inline constexpr int kDeleteCatalogItems = 32803;
inline constexpr int kRenameCatalogItem = 32804;
inline constexpr int kCatalogVolumeInformation = 32805;
inline constexpr int kCatalogVolumeMarks = 32806;
inline constexpr int kCatalogVolumeComments = 32807;
inline constexpr int kCatalogInfoPalette = 32835;
}  // namespace cmd

// The editor's own messages.
enum CatalogEditorMessage : uint32_t {
    kCategoryChosen = 0x414,    // a category was selected in the tree: fill the list
    kChooseCategory = 0x415,    // path: select that category in the tree
    kCategoryRetitled = 0x416,  // path: renamed, its information and its place again
};

class CToolBarEx;
class CCatalogFrame;

// The document holds nothing of its own: the catalog is the application's.
class CCatalogDoc {
  public:
    explicit CCatalogDoc(Application& app) : app_(app) {}
    Application& app() { return app_; }
    Catalog& catalog() { return app_.catalog(); }

  private:
    Application& app_;
};

class CCatalogView : public CTreeViewEx {
    Q_OBJECT
  public:
    static constexpr int kPathRole = Qt::UserRole;  // the folder's path (UTF-8)

    CCatalogView(CCatalogDoc& doc, QWidget* parent = nullptr);
    // The root (the catalog folder) and one item per category, nested, in name order.
    void rebuild();
    QTreeWidgetItem* root() const { return root_; }
    QTreeWidgetItem* itemFor(const std::filesystem::path& path) const;
    static std::filesystem::path pathOf(const QTreeWidgetItem* item);
    // The selected category; the root when none.
    std::filesystem::path selectedPath() const;
    bool rootSelected() const { return currentItem() == nullptr || currentItem() == root_; }
    void placeSorted(QTreeWidgetItem* item, QTreeWidgetItem* parent);
    bool editingLabel() const { return state() == QAbstractItemView::EditingState; }

    // A category dropped onto a target: its new path, or empty when it did not move.
    std::function<std::filesystem::path(const std::filesystem::path&, const std::filesystem::path&)>
        moveRequested;
    // Rows of the list dropped onto a category.
    std::function<void(const std::filesystem::path& target)> rowsDropped;
    // Label editing ended with a text on a category's item.
    std::function<void(const std::filesystem::path&, const QString&)> labelEdited;

  protected:
    bool canDrag(QTreeWidgetItem* item) override;
    bool canDrop(QTreeWidgetItem*) override { return true; }
    QTreeWidgetItem* moveItem(QTreeWidgetItem* item, QTreeWidgetItem* target) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QTreeWidgetItem* addItem(const std::filesystem::path& path);

    CCatalogDoc& doc_;
    QTreeWidgetItem* root_ = nullptr;
    std::map<std::filesystem::path, QTreeWidgetItem*> items_;
};

class CCatalogVolumeView : public CListViewEx {
    Q_OBJECT
  public:
    static constexpr int kRowRole = Qt::UserRole + 1;  // the row's index in rows()
    static constexpr const char* kMimeType = "application/x-orvanex-catalog-rows";

    CCatalogVolumeView(CCatalogDoc& doc, QWidget* parent = nullptr);
    // The rows of a category, in the current order, the selection kept where it can be.
    void fill(const std::filesystem::path& category);
    void refill() { fill(category_); }
    const std::filesystem::path& category() const { return category_; }
    const std::vector<CategoryRow>& rows() const { return rows_; }
    std::vector<CategoryRow> selectedRows() const;
    std::vector<int32_t> selectedVolumes() const;
    void sortBy(int column);
    bool editingLabel() const { return state() == QAbstractItemView::EditingState; }

    std::function<void(int32_t volume, const QString&)> volumeLabelEdited;
    std::function<void(const std::filesystem::path&, const QString&)> categoryLabelEdited;

  protected:
    void startDrag(Qt::DropActions actions) override;

  private:
    CCatalogDoc& doc_;
    std::filesystem::path category_;
    std::vector<CategoryRow> rows_;
    int sortColumn_ = 0;
    bool descending_ = false;
};

class CCatalogFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    explicit CCatalogFrame(Application& app, QWidget* parent = nullptr);
    ~CCatalogFrame() override;

    WindowKind kind() const override { return WindowKind::CatalogEditor; }
    void receive(const AppMessage& message) override;
    void setSummaryText(const std::string& text) override;

    CCatalogView* tree() const { return tree_; }
    CCatalogVolumeView* list() const { return list_; }
    QAction* command(int id) const;
    void run(int id);
    void updateCommands();
    // The texts of the information bar: "name", "volume", "size", "count".
    QString infoField(const char* name) const;
    // Commands of the whole application (the volume search, a change of catalog).
    std::function<void(int)> applicationCommand;

    // What the gestures come to, for the keys, the menus and the tests.
    void deleteFocused(bool forGood);
    bool renameCategory(const std::filesystem::path& category, const QString& name);
    void dropRowsOn(const std::filesystem::path& target);
    void showCategory(const std::filesystem::path& category);
    bool editingLabel() const;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildCommands();
    void newCategory();
    void renameSelected();
    std::filesystem::path moveCategoryTo(const std::filesystem::path& category,
                                         const std::filesystem::path& target);
    void renameVolume(int32_t volume, const QString& name);
    void editVolume(int id);
    void applyFavourite(int digit);
    void refreshInfoBar();
    void rebuildTree(const std::filesystem::path& keep);
    void place();
    bool listFocused() const;

    Application& app_;
    CCatalogDoc doc_;
    CCatalogView* tree_;
    CCatalogVolumeView* list_;
    CToolBarEx* toolBar_ = nullptr;
    QWidget* infoBar_ = nullptr;
    QLabel* infoIcon_ = nullptr;
    std::map<std::string, QLabel*> infoLabels_;
    QLabel* summary_ = nullptr;
    std::map<int, QAction*> commands_;
    bool listHadFocus_ = false;
};

// The editor of the run, brought to the front when it is open already (maximised at its
// first showing when CatalogMax says so).
CCatalogFrame* openCatalogEditor(Application& app, std::function<void(int)> applicationCommand);

}  // namespace orvanex
