/*
 * Builds one main window per catalog item, identified by a volume and an item key: a grid of
 * particulars, the mark check list and the comment editor side by side, and a save button. open
 * creates the window and calls load, which reads the item through a volume reader, fills the
 * labels by object name, puts a picture pane in place of the particulars for a document whose
 * thumbnail header is indexed, builds the marks model and loads the comment. Clicks in the check
 * list toggle lines of that model. save writes the comment first and then the marks through an
 * Annotator, and rebuilds the model from the stored marks. picturePaneTexts turns a thumbnail
 * header into the pane's texts.
 */
#include "browser/ui/info_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "browser/element_display.h"
#include "browser/ui/fitted_widgets.h"
#include "browser/ui/icon_cache.h"
#include "catalog/text_codec.h"
#include "organisation/comments.h"
#include "organisation/ui/mark_check_list.h"
#include "organisation/ui/marks_dialog.h"
#include "picture_windows/picture_list.h"
#include "picture_windows/ui/thumbnail_pane.h"

namespace orvanex {

// Builds the widgets only; model_ stays null until load, which open calls before the window is
// shown.
CInfoWindow::CInfoWindow(Application& app, ItemPair pair)
    : app_(app),
      pair_(pair),
      marks_(new CMarkCheckList(this)),
      comment_(new QPlainTextEdit(this)),
      save_(new QPushButton(QStringLiteral("Enregistrer"), this)) {
    setWindowIcon(QIcon(QStringLiteral(":/icons/information.svg")));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    itemPane_ = new QWidget(central);
    auto* grid = new QGridLayout(itemPane_);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(central);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(32, 32);
    // The icon spans rows 0 and 1, level with the name and size.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    // The name row has no title, so its value spans columns 1 and 2; every other row has its title
    // in column 1 and its value in column 2.
    const struct {
        const char* name;
        const char* title;
    } fields[] = {{"name", nullptr},
                  {"size", "Taille :"},
                  {"type", "Type :"},
                  {"modified", "Modifié le :"},
                  {"created", "Créé le :"}};
    int row = 0;
    for (const auto& f : fields) {
        if (f.title) grid->addWidget(new QLabel(QString::fromUtf8(f.title), central), row, 1);
        auto* value = new ShortenedLabel(central);
        value->setObjectName(QString::fromLatin1(f.name));
        value->setMinimumWidth(120);
        grid->addWidget(value, row, f.title ? 2 : 1, 1, f.title ? 1 : 2);
        ++row;
    }
    // Column 2, the values, takes any extra width.
    grid->setColumnStretch(2, 1);
    layout->addWidget(itemPane_);
    // The two lists share the width.
    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Marques :"), central));
    left->addWidget(marks_, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Commentaires :"), central));
    comment_->setObjectName(QStringLiteral("comment"));
    right->addWidget(comment_, 1);
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    layout->addLayout(lists, 1);
    save_->setDefault(true);
    layout->addWidget(save_, 0, Qt::AlignHCenter);
    setCentralWidget(central);
    // statusBar() creates the bar now, so the minimum size measured below includes it.
    statusBar();
    // r is the clicked line; the box then shows whatever state the model gives after toggling.
    marks_->boxClicked = [this](int r) {
        model_->toggle(size_t(r));
        marks_->setState(r, model_->lines()[size_t(r)].state);
    };
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // Never smaller than its content.
    setMinimumSize(minimumSizeHint());
    resize(460, 340);
    app_.registerWindow(this);
}

CInfoWindow::~CInfoWindow() {
    app_.unregisterWindow(this);
}

CInfoWindow* CInfoWindow::find(Application& app, ItemPair pair) {
    for (AppWindow* w : app.windows())
        if (auto* window = dynamic_cast<CInfoWindow*>(w); window && window->pair() == pair)
            return window;
    return nullptr;
}

CInfoWindow* CInfoWindow::open(Application& app, ItemPair pair) {
    if (CInfoWindow* window = find(app, pair)) {
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    auto* window = new CInfoWindow(app, pair);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A failed load deletes the window before it is ever shown; the destructor unregisters it.
    if (!window->load()) {
        delete window;
        return nullptr;
    }
    window->show();
    window->activateWindow();
    return window;
}

bool CInfoWindow::load() {
    std::unique_ptr<VolumeReader> reader = app_.catalog().openVolume(pair_.first);
    ItemInfo info;
    // Short-circuits in order: no reader for the volume, no item at that key, or a record that
    // does not decode.
    if (!reader || !reader->seek(pair_.second) || !decodeItemInfo(*reader, info)) return false;
    info.volumeId = pair_.first;
    info.itemKey = pair_.second;
    const InfoBarTexts t = infoBarTexts(&info, nullptr);
    auto set = [this](const char* name, const std::string& text) {
        // The names passed below are those created in the constructor, so the lookup finds a
        // label.
        findChild<QLabel*>(QString::fromLatin1(name))->setText(QString::fromStdString(text));
    };
    set("name", t.name);
    set("size", t.size);
    set("type", t.type);
    set("modified", t.modified);
    set("created", t.created);
    findChild<QLabel*>(QStringLiteral("icon"))
        ->setPixmap(IconCache::shared().forElement(info, elementDisplay(info, false)));
    setWindowTitle(QStringLiteral("Infos : ") + QString::fromStdString(t.name));
    // Only a document whose header is indexed among the thumbnails gets the picture pane.
    if (info.kind() == kKindDocument)
        if (const auto header = indexedHeader(app_.thumbnails(), {pair_.first, pair_.second}))
            showPicturePane(info, *header);
    // The model starts from the item's present marks; each line's start state is what save
    // compares with.
    model_ = std::make_unique<MarksDialogModel>(app_.marks(), Selection{pair_});
    marks_->setLines(model_->lines());
    const std::optional<ItemComment> c = readComment(*reader, pair_.second);
    comment_->setPlainText(QString::fromStdString(commentForDisplay(c ? c->text : std::string())));
    // Cleared after filling, so save sees only the user's own edits.
    comment_->document()->setModified(false);
    return true;
}

PicturePaneTexts picturePaneTexts(const ItemInfo& item, const ThumbnailHeader& h) {
    PicturePaneTexts t;
    t.format = QString::fromStdString(fromStoredText(item.typeText()));
    const uint64_t size = item.sizeBytes();
    // Integer division truncates: 1023 gives "1023", 5000 gives "4K", 10484736 gives "10239K", and
    // 10485760 (10240 K) gives "10M".
    t.file = size <= 1023           ? QString::number(size)
             : size / 1024 <= 10239 ? QStringLiteral("%1K").arg(size / 1024)
                                    : QStringLiteral("%1M").arg(size / 1048576);
    const QString dash = QStringLiteral("-");
    t.image =
        h.width || h.height ? QStringLiteral("%1x%2 pixels").arg(h.width).arg(h.height) : dash;
    t.colours = h.depth ? QStringLiteral("%1 bits/pixel").arg(h.depth) : dash;
    // A missing horizontal or vertical resolution is shown as "-" in its place.
    t.resolution = h.hres && h.vres ? QStringLiteral("%1x%2 dpi").arg(h.hres).arg(h.vres)
                   : h.hres         ? QStringLiteral("%1x- dpi").arg(h.hres)
                   : h.vres         ? QStringLiteral("-x%1 dpi").arg(h.vres)
                                    : dash;
    return t;
}

void CInfoWindow::showPicturePane(const ItemInfo& info, const ThumbnailHeader& header) {
    // Dialog 288 in place of the particulars: the icon and the name, the thumbnail, and
    // what the store says of the picture.
    auto* pane = new QWidget(itemPane_->parentWidget());
    pane->setObjectName(QStringLiteral("picturePane"));
    auto* grid = new QGridLayout(pane);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(pane);
    icon->setObjectName(QStringLiteral("pictureIcon"));
    icon->setPixmap(IconCache::shared().forElement(info, elementDisplay(info, false)));
    grid->addWidget(icon, 0, 0);
    auto* name =
        new ShortenedLabel(QString::fromStdString(infoBarTexts(&info, nullptr).name), pane);
    name->setObjectName(QStringLiteral("pictureName"));
    grid->addWidget(name, 0, 1, 1, 3);
    thumbnail_ = new CThumbnailPane(pane);
    StoreEntry entry;
    // The thumbnail is set only when the volume's store is found; otherwise the pane is left
    // empty.
    if (app_.thumbnails().findStore(pair_.first, &entry))
        thumbnail_->setRecord(app_.thumbnails().loadThumbnail(entry, pair_.second));
    // Spans rows 1 to 5 and columns 0 and 1, beside the five text rows.
    grid->addWidget(thumbnail_, 1, 0, 5, 2);
    const PicturePaneTexts t = picturePaneTexts(info, header);
    const std::pair<const char*, const QString*> rows[] = {{"Format :", &t.format},
                                                           {"Fichier :", &t.file},
                                                           {"Image :", &t.image},
                                                           {"Couleurs :", &t.colours},
                                                           {"Résolution :", &t.resolution}};
    // Indexed by row - 1, in the same order as rows.
    const char* names[] = {"format", "file", "image", "colours", "resolution"};
    int row = 1;
    for (const auto& [title, value] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(title), pane), row, 2);
        auto* label = new QLabel(*value, pane);
        label->setObjectName(QString::fromLatin1(names[row - 1]));
        grid->addWidget(label, row, 3);
        ++row;
    }
    grid->setColumnStretch(3, 1);
    // The central widget's layout is the QVBoxLayout built in the constructor, which makes this
    // cast valid.
    auto* layout = static_cast<QVBoxLayout*>(itemPane_->parentWidget()->layout());
    layout->insertWidget(layout->indexOf(itemPane_), pane);
    itemPane_->hide();
}

QString CInfoWindow::field(const char* name) const {
    const auto* label = findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

bool CInfoWindow::save() {
    AppItemListener listener(app_);
    Annotator annotator(app_.catalog(), app_.stores(), &listener);
    const QString title = QStringLiteral("Enregistrer");
    // The comment is written only when edited, and before the marks, so a later mark failure
    // leaves it saved.
    if (comment_->document()->isModified()) {
        // On failure the typed text stays in the box, to try again.
        if (!reportEdit(title, annotator.setComment(pair_, comment_->toPlainText().toStdString()),
                        app_))
            return false;
        comment_->document()->setModified(false);
    }
    bool changed = false;
    // A change is any line whose state differs from its start.
    for (const MarkLine& l : model_->lines()) changed = changed || l.state != l.start;
    if (changed) {
        if (!reportEdit(title,
                        annotator.changeLinks({pair_}, [this](MarkStore& s) { model_->apply(s); }),
                        app_)) {
            // The links were put back: the lines show them again.
            model_ = std::make_unique<MarksDialogModel>(app_.marks(), Selection{pair_});
            marks_->setLines(model_->lines());
            return false;
        }
        // Rebuilding makes the start states equal the saved ones, so the next save writes no marks
        // unless a line changes again.
        model_ = std::make_unique<MarksDialogModel>(app_.marks(), Selection{pair_});
        marks_->setLines(model_->lines());
    }
    statusBar()->showMessage(QStringLiteral("Les informations de l'élément sont enregistrées."));
    return true;
}

}  // namespace orvanex
