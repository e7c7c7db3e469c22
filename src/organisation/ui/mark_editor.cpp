#include "organisation/ui/mark_editor.h"

#include "organisation/ui/marks_dialog.h"

#include <QCloseEvent>
#include <QCollator>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QValidator>

#include "browser/ui/tool_bar.h"
#include "catalog/encoding.h"
#include "catalog/text_codec.h"
#include "resources/commands.h"

namespace orvanex {

namespace {

constexpr size_t kMaxMarkName = 255;  // a PString holds no more

QString utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QIcon markIcon() {
    return QIcon(QStringLiteral(":/icons/mark.svg"));
}

// Names in the order the tree always showed them, the user's language's: without regard to
// case, accents where the language says so ("Œuvres" among the O), then as written, so
// that two names differing in case alone keep one order.
int compareMarkNames(const QString& a, const QString& b) {
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::French, QLocale::France));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    if (const int order = collator.compare(a, b)) return order;
    return a.compare(b);
}

// A stored name holds 255 bytes: longer text is refused as it is typed.
class MarkNameValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return toStoredText(input.toStdString()).size() <= kMaxMarkName ? Acceptable : Invalid;
    }
};

// The edit field of a label: never on the root, the bare name of a favourite (without its
// " - Ctrl+n"), and the text handed to the view instead of written into the item.
class MarkLabelDelegate : public QStyledItemDelegate {
  public:
    explicit MarkLabelDelegate(CMarkEditView* view) : QStyledItemDelegate(view), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        if (index.data(CMarkEditView::kIdRole).toInt() == 0) return nullptr;
        auto* edit = new QLineEdit(parent);
        edit->setValidator(new MarkNameValidator(edit));
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* edit = static_cast<QLineEdit*>(editor);
        edit->setText(index.data(CMarkEditView::kNameRole).toString());
        edit->selectAll();
    }
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        const int32_t id = index.data(CMarkEditView::kIdRole).toInt();
        const QString text = static_cast<QLineEdit*>(editor)->text();
        // After the edit field has closed: a message box shown while it is still open
        // takes its focus, which would end the edit again.
        QPointer<CMarkEditView> view(view_);
        QMetaObject::invokeMethod(
            view_,
            [view, id, text] {
                if (view && view->labelEdited) view->labelEdited(id, text);
            },
            Qt::QueuedConnection);
    }

  private:
    CMarkEditView* view_;
};

}  // namespace

// ---- Document ----------------------------------------------------------------------------

int32_t CMarkEditDoc::create(int32_t parent) {
    const int32_t id = marks().create(marks().newChildName(parent), parent).id;
    save(false);
    return id;
}

CMarkEditDoc::Result CMarkEditDoc::rename(int32_t id, std::string_view name) {
    const int32_t index = marks().indexOf(id);
    if (!index) return Result::Refused;
    const std::string stored(fitStoredText(toStoredText(name), kMaxMarkName));
    MarkRecord r = *marks().record(index);
    // The mark's own name, in another case or not, is no clash: it is the one renamed.
    if (const int32_t same = marks().indexOf(stored, r.parent); same && same != index)
        return Result::Clash;
    if (r.name.view() == stored) return Result::Unchanged;
    r.name = PString(stored);
    marks().replace(index, r);
    app_.broadcast({kMarkRenamed, id, 0, {}, {}});
    save(false);
    return Result::Done;
}

CMarkEditDoc::Result CMarkEditDoc::move(int32_t id, int32_t parent) {
    const int32_t index = marks().indexOf(id);
    if (!index || (parent != 0 && !marks().indexOf(parent))) return Result::Refused;
    // Into its own subtree the mark would hang from nothing.
    if (parent != 0 && marks().isAncestorOrSelf(id, parent)) return Result::Refused;
    const MarkRecord r = *marks().record(index);
    if (r.parent == parent) return Result::Unchanged;
    if (marks().indexOf(r.name.view(), parent)) return Result::Clash;
    marks().setParent(index, parent);
    // The mark and each mark of its subtree, the mark first. A tree that loaded is whole,
    // so the walk ends; the bound only guards against what it cannot be.
    std::vector<int32_t> moved = {id};
    for (size_t i = 0; i < moved.size() && moved.size() <= size_t(marks().count()); ++i)
        for (int32_t child : marks().children(moved[i])) moved.push_back(child);
    for (int32_t m : moved) app_.broadcast({kMarkMoved, m, 0, {}, {}});
    save(false);
    return Result::Done;
}

bool CMarkEditDoc::remove(int32_t id) {
    const int32_t index = marks().indexOf(id);
    if (!index) return false;
    if (app_.stores().marksFile().status == StoreStatus::Unreadable) {
        // Edited here but never written: nothing to keep in step on the volumes either.
        marks().remove(index, &app_.settings().favouriteMarks);
        save(false);
        return true;
    }
    // The items that carried only marks of the subtree lose their has-marks flag; the
    // marks file is saved there.
    AppItemListener listener(app_);
    Annotator annotator(app_.catalog(), app_.stores(), &listener);
    reportEdit(QStringLiteral("Suppression..."),
               annotator.deleteMark(index, &app_.settings().favouriteMarks), app_);
    return true;
}

void CMarkEditDoc::toggleFavourite(int digit, int32_t id) {
    if (marks().indexOf(id)) app_.favourites().toggle(digit, id);
}

QString CMarkEditDoc::name(int32_t id) const {
    const std::optional<MarkRecord> r = app_.marks().record(app_.marks().indexOf(id));
    return r ? utf8(fromStoredText(r->name.view())) : QString();
}

QString CMarkEditDoc::label(int32_t id) const {
    QString text = name(id);
    if (const int slot = app_.favourites().slotOf(id))
        text += QStringLiteral(" - Ctrl+%1").arg(slot - 1);
    return text;
}

bool CMarkEditDoc::save(bool report) {
    if (!marks().changed()) return true;
    // A marks file that could not be read is never written over: the user hears it once
    // while editing, not at every new name, and again when the editor closes.
    if (app_.stores().marksFile().status != StoreStatus::Loaded) {
        if (!report && unsavedReported_) return false;
        unsavedReported_ = true;
    }
    return app_.stores().saveMarks();
}

// ---- View --------------------------------------------------------------------------------

CMarkEditView::CMarkEditView(CMarkEditDoc& doc, QWidget* parent) : CTreeViewEx(parent), doc_(doc) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new MarkLabelDelegate(this));
}

void CMarkEditView::rebuild() {
    clear();
    items_.clear();
    root_ = new QTreeWidgetItem(this, {QStringLiteral("Marques")});
    root_->setData(0, kIdRole, 0);
    root_->setIcon(0, markIcon());
    MarkStore& marks = doc_.marks();
    for (int32_t i = 1; i <= marks.count(); ++i)
        if (const std::optional<MarkRecord> r = marks.record(i)) ensureItem(r->id, 0);
    root_->setExpanded(true);
}

QTreeWidgetItem* CMarkEditView::ensureItem(int32_t id, int depth) {
    if (const auto it = items_.find(id); it != items_.end()) return it->second;
    const std::optional<MarkRecord> r = doc_.marks().record(doc_.marks().indexOf(id));
    if (!r || depth > doc_.marks().count()) return root_;
    // Its ancestors first, wherever they stand in the list.
    QTreeWidgetItem* parent = r->parent == 0 ? root_ : ensureItem(r->parent, depth + 1);
    return insertMark(id, parent);
}

QTreeWidgetItem* CMarkEditView::insertMark(int32_t id, QTreeWidgetItem* parent) {
    auto* item = new QTreeWidgetItem;
    item->setData(0, kIdRole, id);
    item->setIcon(0, markIcon());
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(0, doc_.label(id));
    item->setData(0, kNameRole, doc_.name(id));
    placeSorted(item, parent ? parent : root_);
    items_[id] = item;
    return item;
}

void CMarkEditView::placeSorted(QTreeWidgetItem* item, QTreeWidgetItem* parent) {
    auto nameOf = [this](QTreeWidgetItem* i) { return doc_.name(i->data(0, kIdRole).toInt()); };
    const QString name = nameOf(item);
    int at = 0;
    while (at < parent->childCount() && compareMarkNames(nameOf(parent->child(at)), name) <= 0)
        ++at;
    parent->insertChild(at, item);
}

void CMarkEditView::removeMark(int32_t id) {
    QTreeWidgetItem* item = itemOf(id);
    if (!item) return;
    std::vector<QTreeWidgetItem*> pending = {item};
    while (!pending.empty()) {
        QTreeWidgetItem* i = pending.back();
        pending.pop_back();
        items_.erase(i->data(0, kIdRole).toInt());
        for (int c = 0; c < i->childCount(); ++c) pending.push_back(i->child(c));
    }
    delete item;
}

QTreeWidgetItem* CMarkEditView::itemOf(int32_t id) const {
    if (id == 0) return root_;
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

int32_t CMarkEditView::selectedMark() const {
    QTreeWidgetItem* item = currentItem();
    return item ? item->data(0, kIdRole).toInt() : 0;
}

void CMarkEditView::relabel(int32_t id) {
    if (QTreeWidgetItem* item = items_.count(id) ? items_.at(id) : nullptr) {
        item->setText(0, doc_.label(id));
        item->setData(0, kNameRole, doc_.name(id));
    }
}

QTreeWidgetItem* CMarkEditView::moveItem(QTreeWidgetItem* item, QTreeWidgetItem* target) {
    const int32_t id = item->data(0, kIdRole).toInt();
    if (!moveRequested || !moveRequested(id, target->data(0, kIdRole).toInt())) return nullptr;
    // The item takes its subtree along under the target, at its place by name.
    item->parent()->removeChild(item);
    placeSorted(item, target);
    target->setExpanded(true);
    setCurrentItem(target);
    scrollToItem(item);
    return item;
}

// ---- Frame -------------------------------------------------------------------------------

CMarkEditFrame::CMarkEditFrame(Application& app, QWidget* parent)
    : QMainWindow(parent), app_(app), doc_(app), view_(new CMarkEditView(doc_, this)) {
    setWindowTitle(QStringLiteral("Edition des Marques"));
    setWindowIcon(markIcon());
    setCentralWidget(view_);

    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Marques"));
    toolBar_ = new CToolBarEx(QStringLiteral("Barre d'outils"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // The status-bar text before "\n", the tooltip after it.
    const struct {
        int id;
        const char* text;
        const char* icon;
        const char* tip;
    } commands[] = {
        {cmd::kNewMark, "&Nouvelle marque", "mark-new", "Crée une marque\nNouvelle marque"},
        {cmd::kRenameMark, "&Renommer", "mark-rename", "Renomme la marque\nRenommer"},
        {cmd::kDeleteMark, "&Supprimer\tSuppr", "mark-delete",
         "Supprime la marque et ses sous-marques\nSupprimer"},
        {cmd::kCloseMarksEditor, "&Fermer", "close",
         "Enregistre les marques et ferme la fenêtre\nFermer"},
    };
    for (const auto& c : commands) {
        if (c.id == cmd::kCloseMarksEditor) {
            menu->addSeparator();
            toolBar_->addSeparator();
        }
        QAction* action = menu->addAction(QString::fromUtf8(c.text));
        action->setData(c.id);
        const QString tip = QString::fromUtf8(c.tip);
        action->setStatusTip(tip.section(QLatin1Char('\n'), 0, 0));
        action->setToolTip(tip.section(QLatin1Char('\n'), 1));
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(c.icon))));
        connect(action, &QAction::triggered, this, [this, id = c.id] { run(id); });
        toolBar_->addAction(action);
        commands_[c.id] = action;
    }
    connect(menu, &QMenu::aboutToShow, this, &CMarkEditFrame::updateCommands);
    statusBar()->addWidget(new QLabel(QStringLiteral("Prêt"), this), 1);

    view_->labelEdited = [this](int32_t id, const QString& text) { applyLabel(id, text); };
    view_->moveRequested = [this](int32_t id, int32_t to) { return moveMark(id, to); };
    connect(view_, &QTreeWidget::currentItemChanged, this, &CMarkEditFrame::updateCommands);
    view_->rebuild();
    view_->setCurrentItem(view_->root());
    place();
    app_.registerWindow(this);
    updateCommands();
}

CMarkEditFrame::~CMarkEditFrame() {
    app_.unregisterWindow(this);
    // The tree goes before the document it shows.
    view_->disconnect(this);
    delete view_;
}

QAction* CMarkEditFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CMarkEditFrame::updateCommands() {
    const bool mark = view_->selectedMark() != 0;
    command(cmd::kRenameMark)->setEnabled(mark);
    command(cmd::kDeleteMark)->setEnabled(mark);
}

void CMarkEditFrame::run(int id) {
    switch (id) {
        case cmd::kNewMark: newMark(); break;
        case cmd::kRenameMark:
            if (view_->selectedMark()) view_->editItem(view_->currentItem());
            break;
        case cmd::kDeleteMark: deleteMark(); break;
        case cmd::kCloseMarksEditor:
            doc_.save(true);
            close();
            return;
        default: return;
    }
    updateCommands();
}

void CMarkEditFrame::newMark() {
    const int32_t parentId = view_->selectedMark();
    QTreeWidgetItem* parent = view_->itemOf(parentId);
    const int32_t id = doc_.create(parentId);
    QTreeWidgetItem* item = view_->insertMark(id, parent);
    parent->setExpanded(true);
    view_->scrollToItem(item);
    view_->setCurrentItem(item);
    view_->editItem(item);
}

void CMarkEditFrame::deleteMark() {
    const int32_t id = view_->selectedMark();
    if (!id || !app_.prompt().ask("Suppression...",
                                  "Etes-vous sûr de vouloir définitivement supprimer les "
                                  "éléments sélectionnés?"))
        return;
    if (doc_.remove(id)) view_->removeMark(id);
}

void CMarkEditFrame::applyLabel(int32_t id, const QString& text) {
    // An empty name would leave a mark nobody can see or name: taken as a cancelled edit.
    if (text.isEmpty()) return;
    switch (doc_.rename(id, text.toStdString())) {
        case CMarkEditDoc::Result::Clash:
            app_.prompt().error("Renommer une marque",
                                "Impossible de renommer la marque.\nUne marque portant le même "
                                "nom existe déjà à ce niveau.");
            return;
        case CMarkEditDoc::Result::Done: {
            view_->relabel(id);
            // Its new place among its siblings.
            QTreeWidgetItem* item = view_->itemOf(id);
            QTreeWidgetItem* parent = item->parent();
            parent->removeChild(item);
            view_->placeSorted(item, parent);
            view_->setCurrentItem(item);
            view_->scrollToItem(item);
            return;
        }
        default: return;
    }
}

bool CMarkEditFrame::moveMark(int32_t id, int32_t parent) {
    const CMarkEditDoc::Result result = doc_.move(id, parent);
    if (result == CMarkEditDoc::Result::Clash)
        app_.prompt().error("Déplacement d'une marque",
                            "Impossible de déplacer la marque.\nUne marque portant le même nom "
                            "existe déjà à ce niveau.");
    return result == CMarkEditDoc::Result::Done;
}

void CMarkEditFrame::receive(const AppMessage& message) {
    switch (message.id) {
        case kApplyFavouriteMark:
            // The selected mark takes the slot (nothing on the root).
            if (const int32_t id = view_->selectedMark())
                doc_.toggleFavourite(int(message.wParam), id);
            break;
        case kFavouriteMarkSet:
        case kFavouriteMarkCleared: view_->relabel(int32_t(message.wParam)); break;
        case kCatalogReloaded:
            // Another catalog, other marks. The same catalog read again keeps its marks.
            if (message.wParam == 1) {
                view_->rebuild();
                view_->setCurrentItem(view_->root());
            }
            break;
        default: break;
    }
    updateCommands();
}

void CMarkEditFrame::place() {
    const WindowRect& r = app_.settings().markPos;
    const int width = r.right - r.left, height = r.bottom - r.top;
    setGeometry(r.left, r.top, width > 0 ? width : 200, height > 0 ? height : 300);
}

void CMarkEditFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) app_.setActiveFrame(this);
    QMainWindow::changeEvent(event);
}

void CMarkEditFrame::closeEvent(QCloseEvent* event) {
    doc_.save(false);
    const QRect g = normalGeometry();
    app_.settings().markPos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    QMainWindow::closeEvent(event);
}

}  // namespace orvanex
