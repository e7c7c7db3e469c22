// The "Signets" bar of a browser window and the dialogs that organise the bookmarks:
// "Organiser les signets", the group name box and the choice of a group.
#pragma once

#include <QDialog>
#include <QDockWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/application.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvanex {

// Told to every window once the bookmarks or their groups changed.
inline constexpr uint32_t kBookmarksChanged = 0x430;
// Sends it to every browser window: their bars list the store as it now stands.
void tellBookmarkBars(Application& app);

class CBookmarksBar : public QDockWidget {
    Q_OBJECT
  public:
    explicit CBookmarksBar(Application& app, QWidget* parent = nullptr);

    // The group box's entry: kAllBookmarks, kUngroupedBookmarks or a group identifier.
    int32_t entry() const;
    // Chooses an entry of the group box (its list follows); false when there is none such.
    bool chooseEntry(int32_t entry);
    // The group box and the list made again from the store, the entry kept by its text.
    void refill();
    QComboBox* groupBox() const { return groups_; }
    QListWidget* list() const { return list_; }
    // The store's index of the bookmark on that row of the list; 0 for none.
    int32_t bookmarkAt(int row) const;

  signals:
    // A bookmark was chosen: the browser shows its volume (key -1) or item.
    void bookmarkChosen(int32_t volume, int32_t itemKey);

  private:
    void fillList();
    Application& app_;
    QComboBox* groups_;
    QListWidget* list_;
};

// Dialog 172: a group's name, 1 to 255 characters.
class CBookmarkGroupNameDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CBookmarkGroupNameDialog(const QString& name, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    std::string storedName() const;

  private:
    QLineEdit* edit_;
};

// Dialog 173 "Choix d'un groupe de signets...": the root "Signets" stands for no group.
class CBookmarkGroupChooser : public QDialog {
    Q_OBJECT
  public:
    CBookmarkGroupChooser(const BookmarkStore& store, QWidget* parent = nullptr);
    QTreeWidget* tree() const { return tree_; }
    // The chosen group (0: "Signets"); -1 while nothing is selected.
    int32_t chosen() const;

  private:
    QTreeWidget* tree_;
    QPushButton* ok_;
};

// Dialog 171 "Organiser les signets".
class CBookmarkOrganiser : public QDialog {
    Q_OBJECT
  public:
    explicit CBookmarkOrganiser(Application& app, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return tree_; }
    QPushButton* button(int control) const;
    // Selects the row of a group (id > 0) or of a bookmark (index < 0: -index).
    bool select(int32_t groupId, int32_t bookmarkIndex = 0);
    void createGroup();
    void renameGroup();
    void removeSelected();
    void moveSelected();
    // Stand-ins for the name box and the group choice (tests); empty: the dialogs.
    std::function<std::optional<std::string>(const QString& name)> askName;
    std::function<std::optional<int32_t>()> askGroup;

  private:
    void fill(int32_t selectGroup, int32_t selectBookmark);
    void openBranch(QTreeWidgetItem* item);
    void updateButtons();
    void changed(int32_t selectGroup, int32_t selectBookmark);
    std::optional<std::string> nameFor(const QString& name);
    Application& app_;
    QTreeWidget* tree_;
    QPushButton *create_, *rename_, *move_, *remove_;
};

}  // namespace orvanex
