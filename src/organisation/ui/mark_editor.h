// The marks editor: one window of the whole run in which the user creates, renames,
// deletes and moves the catalog's marks and binds them to Ctrl+digit. CMarkEditDoc holds
// the edits on the catalog's marks, CMarkEditView shows them as a tree, CMarkEditFrame
// carries the menu, the tool bar and the status bar.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/application.h"
#include "browser/ui/extended_views.h"

namespace orvanex {

class CToolBarEx;

// The edits the editor makes on the open catalog's marks. Every change reaches the other
// windows through the application's broadcasts, and the marks file is written after it,
// so that nothing is lost when the program ends badly.
class CMarkEditDoc {
  public:
    enum class Result { Done, Unchanged, Clash, Refused };

    explicit CMarkEditDoc(Application& app) : app_(app) {}

    MarkStore& marks() { return app_.marks(); }
    // A new mark under `parent` (0: the top) with the default name; its identifier.
    int32_t create(int32_t parent);
    // `name` is what the user typed (UTF-8). A sibling of the same name is a clash; the
    // mark itself is not, so a change of case alone renames it.
    Result rename(int32_t id, std::string_view name);
    // Under `parent` (0: the top); a child of that name already there is a clash.
    Result move(int32_t id, int32_t parent);
    bool remove(int32_t id);
    // Ctrl+digit: binds the mark to the slot, or unbinds it when it was there already.
    void toggleFavourite(int digit, int32_t id);
    // The label of a mark in the tree: its name, " - Ctrl+n" when it sits in slot n.
    QString label(int32_t id) const;
    QString name(int32_t id) const;
    // Writes the marks file when the marks changed. `report`: a file that cannot be written
    // is said every time (as "&Fermer" does); otherwise once, after the first edit.
    bool save(bool report);

  private:
    Application& app_;
    bool unsavedReported_ = false;
};

class CMarkEditView : public CTreeViewEx {
    Q_OBJECT
  public:
    static constexpr int kIdRole = Qt::UserRole;        // the mark's identifier, 0 the root
    static constexpr int kNameRole = Qt::UserRole + 1;  // its bare name, for editing

    CMarkEditView(CMarkEditDoc& doc, QWidget* parent = nullptr);

    // The root "Marques" and one item per mark, each under its parent, in name order.
    void rebuild();
    QTreeWidgetItem* root() const { return root_; }
    QTreeWidgetItem* itemOf(int32_t id) const;
    // The selected mark; 0 for the root or no selection.
    int32_t selectedMark() const;
    // The label again, after a change of name or of favourite slot.
    void relabel(int32_t id);
    // Puts the item at its place among its siblings, by name.
    void placeSorted(QTreeWidgetItem* item, QTreeWidgetItem* parent);
    QTreeWidgetItem* insertMark(int32_t id, QTreeWidgetItem* parent);
    // Takes the mark's item and those of its subtree out of the tree.
    void removeMark(int32_t id);
    bool editingLabel() const { return state() == QAbstractItemView::EditingState; }

    // Label editing ended with `text` on the item of `id` (handled after the edit field
    // has gone, so that a message shown meanwhile cannot end it a second time).
    std::function<void(int32_t id, const QString& text)> labelEdited;
    // A drop: the mark under the target (0: the top); true when it moved.
    std::function<bool(int32_t id, int32_t parent)> moveRequested;

  protected:
    bool canDrag(QTreeWidgetItem* item) override { return item && item != root_; }
    bool canDrop(QTreeWidgetItem*) override { return true; }
    QTreeWidgetItem* moveItem(QTreeWidgetItem* item, QTreeWidgetItem* target) override;

  private:
    QTreeWidgetItem* ensureItem(int32_t id, int depth);

    CMarkEditDoc& doc_;
    QTreeWidgetItem* root_ = nullptr;
    std::map<int32_t, QTreeWidgetItem*> items_;
};

class CMarkEditFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    explicit CMarkEditFrame(Application& app, QWidget* parent = nullptr);
    ~CMarkEditFrame() override;

    WindowKind kind() const override { return WindowKind::MarksEditor; }
    void receive(const AppMessage& message) override;

    CMarkEditView* view() const { return view_; }
    CMarkEditDoc& document() { return doc_; }
    QAction* command(int id) const;
    void run(int id);
    void updateCommands();
    CToolBarEx* toolBar() const { return toolBar_; }
    // True while the user types a new name: the Delete key belongs to the edit field.
    bool editingLabel() const { return view_->editingLabel(); }

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void newMark();
    void deleteMark();
    void applyLabel(int32_t id, const QString& text);
    bool moveMark(int32_t id, int32_t parent);
    void place();

    Application& app_;
    CMarkEditDoc doc_;
    CMarkEditView* view_;
    CToolBarEx* toolBar_ = nullptr;
    std::map<int, QAction*> commands_;
};

}  // namespace orvanex
