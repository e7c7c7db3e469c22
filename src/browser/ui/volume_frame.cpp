#include "browser/ui/volume_frame.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QInputDialog>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include "browser/element_display.h"
#include "catalog/text_codec.h"
#include "resources/commands.h"

namespace orvanex {

namespace {

// The sort commands and the sort types they choose, in menu order.
constexpr std::pair<int, int16_t> kSorts[] = {
    {cmd::kSortName, kSortName},   {cmd::kSortDate, kSortDate},   {cmd::kSortSize, kSortSize},
    {cmd::kSortType, kSortType},   {cmd::kSortEntry, kSortEntry}, {cmd::kSortFree, kSortFree},
    {cmd::kSortFiles, kSortFiles},
};

}  // namespace

CVolumeFrame::CVolumeFrame(Application& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      view_(new CVolumeView(app.catalog(), app.settings(), this)),
      summary_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Orvanex"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    buildInfoBar();
    layout->addWidget(infoBar_);
    layout->addWidget(view_, 1);
    setCentralWidget(central);
    statusBar()->addWidget(summary_, 1);
    buildMenus();
    connect(view_, &CVolumeView::changed, this, [this] {
        updateCommands();
        refreshInfoBar();
    });
    infoBar_->setVisible(app_.settings().infoBar != 0);
    place();
    app_.registerWindow(this);
    updateCommands();
    refreshInfoBar();
}

CVolumeFrame::~CVolumeFrame() {
    app_.unregisterWindow(this);
}

QAction* CVolumeFrame::add(QMenu* menu, int id, const QString& text, bool built) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    // Commands of parts of the program still to come are shown, greyed.
    action->setProperty("built", built);
    action->setEnabled(built);
    if (built) connect(action, &QAction::triggered, this, [this, id] { run(id); });
    commands_[id] = action;
    return action;
}

void CVolumeFrame::buildMenus() {
    QMenu* catalog = menuBar()->addMenu(QStringLiteral("&Catalogue"));
    add(catalog, cmd::kNewWindow, QStringLiteral("&Nouvelle fenêtre\tCtrl+N"));
    add(catalog, cmd::kAddVolume, QStringLiteral("&Ajouter un volume..."), false);
    add(catalog, cmd::kChangeCatalog, QStringLiteral("C&hanger de base..."), false);
    add(catalog, cmd::kImportCatalog, QStringLiteral("Importer une &base"), false);
    add(catalog, cmd::kExport, QStringLiteral("&Exporter la base..."), false);
    add(catalog, cmd::kPrint, QStringLiteral("&Imprimer...\tCtrl+P"), false);
    catalog->addSeparator();
    add(catalog, cmd::kPreferences, QStringLiteral("&Préférences"), false);
    catalog->addSeparator();
    add(catalog, cmd::kQuit, QStringLiteral("&Quitter"));

    QMenu* volume = menuBar()->addMenu(QStringLiteral("&Volume"));
    add(volume, cmd::kVolumeInformation, QStringLiteral("&Informations sur ce volume..."), false);
    add(volume, cmd::kRenameVolume, QStringLiteral("&Renommer ce volume..."));
    add(volume, cmd::kDeleteVolume, QStringLiteral("&Supprimer ce volume\tSuppr"));
    add(volume, cmd::kAddBookmark, QStringLiteral("&Ajouter aux signets"), false);

    QMenu* item = menuBar()->addMenu(QStringLiteral("&Elément"));
    add(item, cmd::kOpen, QStringLiteral("&Ouvrir"), false);
    QMenu* openWith = item->addMenu(QStringLiteral("Ouvrir &avec"));
    for (int n = 0; n < 4; ++n)
        add(openWith, cmd::kOpenWith1 + n, QStringLiteral("Application %1").arg(n + 1), false);
    add(openWith, cmd::kOpenWithOther, QStringLiteral("Autre..."), false);
    add(item, cmd::kInformationWindow, QStringLiteral("&Fenêtre d'informations..."), false);
    add(item, cmd::kEditMarks, QStringLiteral("Modifier les &marques..."), false);
    add(item, cmd::kEditComments, QStringLiteral("Modifier les &commentaires..."), false);
    add(item, cmd::kToggleMasked, QStringLiteral("&Masquer/Démasquer cet élément"), false);
    add(item, cmd::kFindItemDuplicates, QStringLiteral("... les doublons de cet élément"), false);

    QMenu* levels = menuBar()->addMenu(QStringLiteral("&Niveaux"));
    add(levels, cmd::kMainLevel, QStringLiteral("&Niveau principal"));
    add(levels, cmd::kPreviousLevel, QStringLiteral("Niveau &précédent"));
    add(levels, cmd::kNextLevel, QStringLiteral("Niveau sui&vant"));
    add(levels, cmd::kLastLevel, QStringLiteral("&Dernier niveau"));

    QMenu* sort = menuBar()->addMenu(QStringLiteral("&Tri"));
    const QString sortTexts[] = {QStringLiteral("Tri par &Nom"),
                                 QStringLiteral("Tri par &Date"),
                                 QStringLiteral("Tri par &Taille"),
                                 QStringLiteral("Tri par &Type"),
                                 QStringLiteral("Tri par &Ordre d'entrée"),
                                 QStringLiteral("Tri par &Espace disponible"),
                                 QStringLiteral("Tri par nombre de &Fichiers")};
    for (size_t i = 0; i < std::size(kSorts); ++i)
        add(sort, kSorts[i].first, sortTexts[i])->setCheckable(true);

    QMenu* search = menuBar()->addMenu(QStringLiteral("&Rechercher"));
    add(search, cmd::kFindFiles, QStringLiteral("&Rechercher dans la base...\tCtrl+F"), false);
    add(search, cmd::kFindAllDuplicates, QStringLiteral("Rechercher tous les &doublons"), false);
    add(search, cmd::kFindVolume, QStringLiteral("Rechercher un &volume..."), false);

    QMenu* windows = menuBar()->addMenu(QStringLiteral("Fe&nêtres"));
    add(windows, cmd::kPicturesWindow, QStringLiteral("Vignettes et &images"), false);
    add(windows, cmd::kFindWindow, QStringLiteral("&Recherche et résultats"), false);
    add(windows, cmd::kDuplicatesWindow, QStringLiteral("Recherche de &doublons"), false);
    add(windows, cmd::kVolumeSearchWindow, QStringLiteral("Recherche de &volumes"), false);
    add(windows, cmd::kApplicationsList, QStringLiteral("&Liste des applications"), false);
    add(windows, cmd::kCatalogEditor, QStringLiteral("&Edition du catalogue"), false);
    add(windows, cmd::kEditBookmarks, QStringLiteral("Edition des &signets"), false);
    add(windows, cmd::kMarksEditor, QStringLiteral("Edition des &marques"), false);
    windows->addSeparator();
    add(windows, cmd::kBookmarksBar, QStringLiteral("Liste des signets"), false);
    add(windows, cmd::kToolBar, QStringLiteral("&Barre d'outils"), false);
    add(windows, cmd::kStatusBar, QStringLiteral("Barre d'é&tat"))->setCheckable(true);
    add(windows, cmd::kInfoBar, QStringLiteral("Barre d'&informations"))->setCheckable(true);
    add(windows, cmd::kInfoPalette, QStringLiteral("&Palette d'informations"), false);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    add(help, cmd::kHelp, QStringLiteral("&Rubriques d'aide"), false);
    add(help, cmd::kAbout, QStringLiteral("&A propos de Orvanex 4..."), false);

    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CVolumeFrame::updateCommands);
}

QAction* CVolumeFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

bool CVolumeFrame::hasCurrent() const {
    return view_->model().level(0).current != 0;
}

void CVolumeFrame::updateCommands() {
    using LC = BrowserModel::LevelCommand;
    const BrowserModel& m = view_->model();
    const bool busy = app_.busy();
    auto enable = [this](int id, bool on) {
        if (QAction* a = command(id); a && a->property("built").toBool()) a->setEnabled(on);
    };
    enable(cmd::kQuit, !busy);
    enable(cmd::kRenameVolume, hasCurrent() && !busy);
    enable(cmd::kDeleteVolume, hasCurrent() && !busy);
    enable(cmd::kMainLevel, m.enabled(LC::Main));
    enable(cmd::kPreviousLevel, m.enabled(LC::Previous));
    enable(cmd::kNextLevel, m.enabled(LC::Next));
    enable(cmd::kLastLevel, m.enabled(LC::Last));
    for (const auto& [id, type] : kSorts) command(id)->setChecked(m.sortType() == type);
    command(cmd::kStatusBar)->setChecked(statusBar()->isVisible());
    command(cmd::kInfoBar)->setChecked(infoBar_->isVisible());
}

void CVolumeFrame::run(int id) {
    using LC = BrowserModel::LevelCommand;
    BrowserModel& m = view_->model();
    for (const auto& [sortId, type] : kSorts)
        if (id == sortId) {
            app_.settings().sortType = uint16_t(type);
            m.sortAll(type);
        }
    const LevelList& l0 = m.level(0);
    const int32_t volume = l0.current ? l0.elements[size_t(l0.current - 1)].key : 0;
    switch (id) {
        case cmd::kNewWindow: {
            auto* another = new CVolumeFrame(app_);
            another->setAttribute(Qt::WA_DeleteOnClose);
            another->show();
            break;
        }
        case cmd::kQuit: close(); break;
        case cmd::kMainLevel: m.run(LC::Main); break;
        case cmd::kPreviousLevel: m.run(LC::Previous); break;
        case cmd::kNextLevel: m.run(LC::Next); break;
        case cmd::kLastLevel: m.run(LC::Last); break;
        case cmd::kDeleteVolume:
            if (volume) app_.catalog().deleteVolume(volume, true, true, true);
            break;
        case cmd::kRenameVolume: {
            if (!volume) break;
            const int32_t pos = app_.catalog().findVolume(volume);
            const QString label = QString::fromStdString(
                fromStoredText(app_.catalog().descriptor(pos).record.label().str()));
            bool ok = false;
            const QString name = QInputDialog::getText(
                this, QStringLiteral("Renommer ce volume"),
                QStringLiteral("Nom d'origine : %1\nNouveau nom :").arg(label), QLineEdit::Normal,
                QString::fromStdString(
                    fromStoredText(app_.catalog().descriptor(pos).record.name().str())),
                &ok);
            if (ok && !name.isEmpty())
                app_.catalog().renameVolume(volume, toStoredText(name.left(31).toStdString()));
            break;
        }
        case cmd::kStatusBar: statusBar()->setVisible(!statusBar()->isVisible()); break;
        case cmd::kInfoBar:
            infoBar_->setVisible(!infoBar_->isVisible());
            app_.settings().infoBar = infoBar_->isVisible() ? 1 : 0;
            break;
        default: break;
    }
    view_->refresh();
    updateCommands();
    refreshInfoBar();
}

void CVolumeFrame::receive(const AppMessage& message) {
    view_->model().receive(message);
    view_->refresh();
    updateCommands();
    refreshInfoBar();
}

void CVolumeFrame::buildInfoBar() {
    infoBar_ = new QWidget(this);
    auto* grid = new QGridLayout(infoBar_);
    grid->setContentsMargins(6, 2, 6, 2);
    const std::pair<const char*, const char*> fields[] = {
        {"name", nullptr},        {"volume", "Volume :"},       {"size", "Taille :"},
        {"type", "Type :"},       {"modified", "Modifié le :"}, {"created", "Créé le :"},
        {"version", "Version :"},
    };
    int column = 0;
    for (const auto& [name, title] : fields) {
        if (title) {
            auto* caption = new QLabel(QString::fromUtf8(title), infoBar_);
            caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            grid->addWidget(caption, 0, column++);
        }
        auto* value = new QLabel(infoBar_);
        value->setObjectName(QString::fromLatin1(name));
        grid->addWidget(value, 0, column++);
    }
    grid->setColumnStretch(0, 1);
}

QString CVolumeFrame::infoField(const char* name) const {
    const auto* label = infoBar_->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

void CVolumeFrame::refreshInfoBar() {
    const BrowserModel& m = view_->model();
    const int deepest = m.deepestLevel();
    const LevelList& l = m.level(deepest);
    const ItemInfo* info = l.current ? &l.elements[size_t(l.current - 1)].info : nullptr;
    std::optional<VolumeRecord> volume;
    if (const LevelList& l0 = m.level(0); l0.current) {
        const int32_t pos = app_.catalog().findVolume(l0.elements[size_t(l0.current - 1)].key);
        if (pos) volume = app_.catalog().descriptor(pos).record;
    }
    const InfoBarTexts t = infoBarTexts(info, volume ? &*volume : nullptr);
    auto set = [this, &t](const char* name, const std::string& text) {
        const bool shown = !t.empty || std::string_view(name) == "name";
        if (auto* label = infoBar_->findChild<QLabel*>(QString::fromLatin1(name))) {
            label->setText(QString::fromStdString(text));
            label->setVisible(shown);
        }
        if (auto* caption =
                infoBar_->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Caption")))
            caption->setVisible(shown);
    };
    set("name", t.name);
    set("volume", t.volume);
    set("size", t.size);
    set("type", t.type);
    set("modified", t.modified);
    set("created", t.created);
    set("version", t.version);
}

void CVolumeFrame::place() {
    // The first window takes the stored rectangle, or 630 x 450 centred; a further one the
    // active browser's size, moved right and down.
    const WindowRect& r = app_.settings().browserPos;
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    AppWindow* active = app_.activeFrame();
    if (auto* other = dynamic_cast<CVolumeFrame*>(active); other && other != this) {
        setGeometry(other->geometry().translated(30, 30));
    } else if (!r.empty() &&
               QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).intersects(work)) {
        setGeometry(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    } else {
        const QSize size(std::min(630, work.width()), std::min(450, work.height()));
        setGeometry(QRect(work.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
}

void CVolumeFrame::closeEvent(QCloseEvent* event) {
    // Placement and bars are kept for the next start.
    const QRect g = normalGeometry();
    app_.settings().browserPos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    app_.settings().browserMax = isMaximized() ? 1 : 0;
    app_.settings().infoBar = infoBar_->isVisible() ? 1 : 0;
    app_.settings().statusBar = statusBar()->isVisible() ? 1 : 0;
    QMainWindow::closeEvent(event);
}

void CVolumeFrame::setSummaryText(const std::string& text) {
    summary_->setText(QString::fromStdString(text));
}

void CVolumeFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) app_.setActiveFrame(this);
    QMainWindow::changeEvent(event);
}

}  // namespace orvanex
