/*
 * A picture search window: the tabs of its form are read into a PictureSearchCriteria, a
 * PictureSearchWalk over the catalog collects FoundPicture results under a progress box, and a
 * CFindPictureView grid shows those the thumbnail store's index still lists. The last criteria
 * searched are kept in criteria_ and written to the settings. Print and save work from criteria_
 * and the view's results, and a load fills both back. The window first takes the fixed size of its
 * form. On the first non-empty result it grows downwards once and gains a status bar. It follows
 * the active picture window to offer a search within its chosen volume or folder, and it passes a
 * chosen result to a picture window and to the browser.
 */
#include "picture_windows/ui/find_picture_frame.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <limits>

#include "browser/ui/volume_frame.h"
#include "catalog/text_codec.h"
#include "organisation/ui/mark_check_list.h"
#include "output/ui/print_dialog.h"
#include "picture_windows/picture_commands.h"
#include "picture_windows/ui/picture_frame.h"
#include "resources/commands.h"
#include "search/saved_picture_search.h"

namespace orvanex {

namespace {

namespace fs = std::filesystem;

// The length is passed along with the data, so a view that is not null-terminated converts
// correctly.
QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Text in the catalog's stored encoding: it is converted to UTF-8 by fromStoredText first, then to
// a QString.
QString stored(std::string_view text) {
    return qt(fromStoredText(text));
}

// The texts of "Avancé", one row per pair of bounds, with the unit after the maximum.
struct BoundRow {
    const char* label;
    const char* unit;
};
// Row r places its minimum in bounds_[2r] and its maximum in bounds_[2r+1], the same pairing as
// kBoundFields. Row 2, the colours, is therefore depthMin and depthMax.
constexpr BoundRow kBoundRows[] = {
    {"Largeur comprise entre :", "(pixels)"},       {"Hauteur comprise entre :", "(pixels)"},
    {"Couleurs comprises entre:", "(1 à 32 bits)"}, {"Résolution horizontale entre :", "(dpi)"},
    {"Résolution verticale entre :", "(dpi)"},
};

// The criteria's bound fields in the order of the form's edits.
int32_t PictureSearchCriteria::*const kBoundFields[] = {
    &PictureSearchCriteria::widthMin,  &PictureSearchCriteria::widthMax,
    &PictureSearchCriteria::heightMin, &PictureSearchCriteria::heightMax,
    &PictureSearchCriteria::depthMin,  &PictureSearchCriteria::depthMax,
    &PictureSearchCriteria::xResMin,   &PictureSearchCriteria::xResMax,
    &PictureSearchCriteria::yResMin,   &PictureSearchCriteria::yResMax,
};

// The status bar under the results: one pane, 20 pixels high.
constexpr int kStatusHeight = 20;
// Rows of results the window shows when it first grows: two cards of size 2 with infos.
constexpr int kFirstRows = 2;

// The walk never moves a file to the trash: its own store reader needs none.
struct NoTrash : FileTrash {
    // Always reports that nothing was moved.
    bool moveToTrash(const fs::path&) override { return false; }
};

QFrame* separator(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// ---- The results view -----------------------------------------------------------------------

CFindPictureView::CFindPictureView(Application& app, QWidget* parent) : CPictureView(app, parent) {
    // The results always use card size kSizeIndex with infos shown. growForResults measures its
    // rows with cellGeometry(kSizeIndex, true), so these settings and that measure must agree.
    setObjectName(QStringLiteral("results"));
    setSizeIndex(kSizeIndex);
    setShowInfos(true);
    setProportional(false);
}

// The result's unsigned volume id is narrowed to int32_t. list_ must be assigned before
// installList, because buildList reads it.
void CFindPictureView::setResults(const std::vector<FoundPicture>& results) {
    PictureList list;
    list.pictures.reserve(results.size());
    for (const FoundPicture& f : results) list.pictures.push_back({int32_t(f.volumeId), f.itemKey});
    list_ = std::move(list);
    installList(buildList());
}

// The reverse of setResults, with each volume turned back into an unsigned id; the saved search
// stores these.
std::vector<FoundPicture> CFindPictureView::results() const {
    std::vector<FoundPicture> out;
    out.reserve(list_.pictures.size());
    for (const GridPicture& p : list_.pictures) out.push_back({uint32_t(p.volume), p.itemKey});
    return out;
}

// Keeps, in their order, only the pictures whose store index gives a header, so a picture missing
// from the stores drops out of the grid. Every kept header is offered to the reference, which
// itself refuses read errors and duplicates; such pictures still stay in the grid.
PictureList CFindPictureView::buildList() {
    PictureList kept;
    for (const GridPicture& p : list_.pictures) {
        const auto header = indexedHeader(app_.thumbnails(), p);
        if (!header) continue;
        kept.pictures.push_back(p);
        kept.reference.offer(*header);
    }
    return kept;
}

void CFindPictureView::cellActivated(const GridPicture& picture) {
    // The key comes first, then the volume, as resultChosen's handler takes them.
    emit resultChosen(picture.itemKey, picture.volume);
}

// Offers a menu only when at least one cell is selected, that is, when some selection byte is
// non-zero.
bool CFindPictureView::offersContextMenu() const {
    const std::vector<uint8_t>& bits = grid_.selectionBits();
    return std::any_of(bits.begin(), bits.end(), [](uint8_t b) { return b != 0; });
}

// ---- The window -----------------------------------------------------------------------------

CFindPictureFrame::CFindPictureFrame(Application& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      tabs_(new QTabWidget(this)),
      pattern_(new QLineEdit(this)),
      mode_(new QComboBox(this)),
      ignoreCase_(new QCheckBox(QStringLiteral("Ignorer MAJ/min/accents"), this)),
      category_(new QComboBox(this)),
      volume_(new QComboBox(this)),
      inSelection_(new QCheckBox(this)),
      thumbnailOnly_(new QCheckBox(QStringLiteral("Fichiers avec vue réduite seuls"), this)),
      errorsOnly_(new QCheckBox(QStringLiteral("Fichiers non reconnus (erreurs)"), this)),
      sizeMin_(new QLineEdit(this)),
      sizeMax_(new QLineEdit(this)),
      comment_(new QPlainTextEdit(this)),
      simple_(new QRadioButton(QStringLiteral("Recherche simple"), this)),
      advanced_(new QRadioButton(QStringLiteral("Recherche avancée"), this)),
      initialise_(new QPushButton(QStringLiteral("&Initialiser"), this)),
      searchButton_(new QPushButton(QStringLiteral("Rechercher"), this)),
      lowerLine_(nullptr),
      view_(new CFindPictureView(app, this)) {
    setWindowTitle(qt(kPictureSearchCaption));
    setWindowIcon(QIcon(QStringLiteral(":/icons/find.svg")));
    // Closing destroys the window, and the destructor then unregisters it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The edits must exist before buildForm, whose pages place them into their grids.
    for (auto& b : bounds_) b = new QLineEdit(this);
    for (auto& d : dates_) d = new QLineEdit(this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildForm());
    // Created here rather than in the initialiser list, because it needs the central widget as its
    // parent.
    lowerLine_ = separator(central, "line1038");
    layout->addWidget(lowerLine_);
    // The view takes all extra height (stretch 1), so growing the window only enlarges the grid.
    layout->addWidget(view_, 1);
    // The form alone until a search finds something.
    lowerLine_->hide();
    view_->hide();
    setCentralWidget(central);

    commands_ = addResultMenu(
        menuBar(), [this](int id) { run(id); }, false);
    connect(view_, &CFindPictureView::resultChosen, this, &CFindPictureFrame::resultChosen);
    // A removal from the stores cuts the list: the count follows.
    connect(view_, &CPictureView::listInstalled, this, [this](int count) {
        updateStatus(count);
        for (int id : {cmd::kPrintResult, cmd::kSaveSearch})
            if (QAction* a = command(id)) a->setEnabled(count != 0);
    });

    // The category and volume lists must be filled before fillForm, which selects entries in them.
    fillCategories();
    refillMarkList(marks_, app_.marks());
    // Both commands stay disabled until a search finds something.
    for (int id : {cmd::kPrintResult, cmd::kSaveSearch})
        if (QAction* a = command(id)) a->setEnabled(false);

    // The window fits the form exactly, with every tab in it so that the advanced mode
    // fits too, and that size is its least.
    adjustSize();
    formSize_ = size();
    setFixedSize(formSize_);
    // The form opens on the last criteria kept in the settings.
    criteria_ = fromSettings(app_.settings().searchPicture);
    fillForm(criteria_);
    placeSearchWindow(this, app_.settings().findPicturePos);
    pattern_->setFocus();
    // Paired with unregisterWindow in the destructor.
    app_.registerWindow(this);
}

CFindPictureFrame::~CFindPictureFrame() {
    app_.unregisterWindow(this);
}

QWidget* CFindPictureFrame::buildForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("form268"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(6, 6, 6, 6);

    // The name-and-place page is the one tab the simple mode keeps.
    QWidget* name =
        buildNamePlacePage(this, {mode_, pattern_, ignoreCase_, category_, volume_, inSelection_});
    // A new category refills the volume list for it.
    connect(category_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { fillVolumeList(volume_, category_, app_.catalog()); });
    tabs_->addTab(name, QStringLiteral("Nom et emplacement"));
    // These pages are kept in advancedPages_ so that setSimpleMode can hide or show them as a
    // group.
    advancedPages_ = {{buildTypePage(), QStringLiteral("Type")},
                      {buildAdvancedPage(), QStringLiteral("Avancé")},
                      {buildSizeDatePage(), QStringLiteral("Taille et dates")},
                      {orvanex::buildCommentPage(this, comment_), QStringLiteral("Commentaires")},
                      {orvanex::buildMarksPage(this, marks_), QStringLiteral("Marques")}};
    // Six titles in a row: the form is made wide enough for them rather than scrolled.
    tabs_->setUsesScrollButtons(false);
    // Every tab is laid out once, so that the form's size fits the tallest of them.
    for (const auto& [page, title] : advancedPages_) tabs_->addTab(page, title);
    layout->addWidget(tabs_);
    layout->addWidget(separator(form, "line1015"));

    auto* buttons = new QHBoxLayout;
    simple_->setObjectName(QStringLiteral("simple"));
    advanced_->setObjectName(QStringLiteral("advanced"));
    buttons->addWidget(simple_);
    buttons->addWidget(advanced_);
    buttons->addStretch(1);
    buttons->addWidget(initialise_);
    buttons->addWidget(searchButton_);
    // Default and auto-default: Enter pressed anywhere in the form triggers the search.
    searchButton_->setDefault(true);
    searchButton_->setAutoDefault(true);
    layout->addLayout(buttons);

    // The group makes the two radios exclusive.
    auto* group = new QButtonGroup(this);
    group->addButton(simple_);
    group->addButton(advanced_);
    // Only simple_ is connected: checking advanced_ unchecks simple_, so this one handler sees
    // both changes.
    connect(simple_, &QRadioButton::toggled, this, [this](bool on) { setSimpleMode(on); });
    connect(initialise_, &QPushButton::clicked, this, &CFindPictureFrame::initialise);
    connect(searchButton_, &QPushButton::clicked, this, &CFindPictureFrame::search);
    // Enter in a field starts the search, as the form's default button always did.
    for (QLineEdit* edit : {pattern_, sizeMin_, sizeMax_})
        connect(edit, &QLineEdit::returnPressed, this, &CFindPictureFrame::search);
    for (QLineEdit* edit : bounds_)
        connect(edit, &QLineEdit::returnPressed, this, &CFindPictureFrame::search);
    for (QLineEdit* edit : dates_)
        connect(edit, &QLineEdit::returnPressed, this, &CFindPictureFrame::search);
    return form;
}

QWidget* CFindPictureFrame::buildTypePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Type de l'image"), page);
    auto* grid = new QGridLayout(group);
    // Six rows of two, in the order the boxes were always shown.
    for (size_t i = 0; i < kFormatBoxes.size(); ++i) {
        auto* box = new QCheckBox(qt(kFormatBoxes[i].text), group);
        box->setObjectName(QStringLiteral("format") + qt(kFormatBoxes[i].text));
        // Keyed by the box identifier, not by i, because fillForm and readForm index formatFlags
        // by that identifier.
        formats_[kFormatBoxes[i].box] = box;
        grid->addWidget(box, int(i / 2), int(i % 2));
    }
    layout->addWidget(group);
    thumbnailOnly_->setObjectName(QStringLiteral("thumbnailOnly"));
    errorsOnly_->setObjectName(QStringLiteral("errorsOnly"));
    layout->addWidget(thumbnailOnly_);
    layout->addWidget(errorsOnly_);
    layout->addStretch(1);
    return page;
}

QWidget* CFindPictureFrame::buildAdvancedPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    // Each row holds a label, the minimum, "et :", the maximum and the unit, in columns 0 to 4.
    for (int row = 0; row < int(std::size(kBoundRows)); ++row) {
        grid->addWidget(new QLabel(QString::fromUtf8(kBoundRows[row].label), page), row, 0);
        grid->addWidget(bounds_[size_t(2 * row)], row, 1);
        grid->addWidget(new QLabel(QStringLiteral("et :"), page), row, 2);
        grid->addWidget(bounds_[size_t(2 * row + 1)], row, 3);
        grid->addWidget(new QLabel(QString::fromUtf8(kBoundRows[row].unit), page), row, 4);
    }
    for (size_t i = 0; i < bounds_.size(); ++i)
        bounds_[i]->setObjectName(QStringLiteral("bound%1").arg(i));
    // The stretch below the last row keeps the rows at the top of the page.
    grid->setRowStretch(int(std::size(kBoundRows)), 1);
    return page;
}

QWidget* CFindPictureFrame::buildSizeDatePage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Taille (en Ko) comprise entre :"), page), 0, 0);
    grid->addWidget(sizeMin_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("et :"), page), 0, 2);
    grid->addWidget(sizeMax_, 0, 3);
    sizeMin_->setObjectName(QStringLiteral("sizeMin"));
    sizeMax_->setObjectName(QStringLiteral("sizeMax"));
    const char* const labels[] = {"Date de modification depuis le :", "jusqu'au :",
                                  "Date de création depuis le :", "jusqu'au :"};
    // The four dates go two to a row from row 1: i = 3 puts its label in row 2, column 2, and its
    // edit in column 3. The order (modified from, to, created from, to) is the one fillForm and
    // readForm use.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), page), 1 + i / 2, (i % 2) * 2);
        dates_[size_t(i)]->setPlaceholderText(QStringLiteral("jj/mm/aa"));
        grid->addWidget(dates_[size_t(i)], 1 + i / 2, (i % 2) * 2 + 1);
    }
    grid->setRowStretch(3, 1);
    return page;
}

// nullptr for a box identifier the type page did not create.
QCheckBox* CFindPictureFrame::formatBox(int box) const {
    const auto it = formats_.find(box);
    return it == formats_.end() ? nullptr : it->second;
}

void CFindPictureFrame::setSimpleMode(bool simple) {
    showAdvancedTabs(tabs_, advancedPages_, simple);
}

void CFindPictureFrame::fillCategories() {
    fillCategoryList(category_, app_.catalog());
    // The volume list depends on the chosen category, so it is filled after it.
    fillVolumeList(volume_, category_, app_.catalog());
}

void CFindPictureFrame::fillForm(const PictureSearchCriteria& c) {
    pattern_->setText(stored(c.namePattern.view()));
    // A name mode outside the combo's range falls back to entry 0.
    mode_->setCurrentIndex(c.nameMode < kNameMatchModeCount ? c.nameMode : 0);
    ignoreCase_->setChecked(c.ignoreCase != 0);
    for (const auto& [box, check] : formats_) check->setChecked(c.formatFlags[size_t(box)] != 0);
    thumbnailOnly_->setChecked(c.thumbnailOnly != 0);
    errorsOnly_->setChecked(c.errorsOnly != 0);
    for (size_t i = 0; i < bounds_.size(); ++i)
        bounds_[i]->setText(formNumberText(uint32_t(std::max(0, c.*kBoundFields[i]))));
    sizeMin_->setText(formNumberText(c.sizeMinKB));
    sizeMax_->setText(formNumberText(c.sizeMaxKB));
    dates_[0]->setText(formDayText(c.modifiedFrom));
    dates_[1]->setText(formDayText(c.modifiedTo));
    dates_[2]->setText(formDayText(c.createdFrom));
    dates_[3]->setText(formDayText(c.createdTo));
    // No comment text means an empty field.
    comment_->setPlainText(c.commentText ? stored(*c.commentText) : QString());
    tickMarks(marks_, c.markIds);
    // The category comes first, then the volume list for it. A volume id that is not found gives
    // findData -1, which is clamped to entry 0; an id of 0 leaves the list's default.
    category_->setCurrentIndex(categoryEntryOf(c.categoryPath, category_, app_.catalog()));
    fillVolumeList(volume_, category_, app_.catalog());
    if (c.volumeId) volume_->setCurrentIndex(std::max(0, volume_->findData(c.volumeId)));
    // Both radios are set explicitly, and setSimpleMode is called directly, because toggled does
    // not fire when simple_ is already in that state.
    simple_->setChecked(c.simpleMode != 0);
    advanced_->setChecked(c.simpleMode == 0);
    setSimpleMode(c.simpleMode != 0);
}

PictureSearchCriteria CFindPictureFrame::readForm() const {
    // The fields both forms have follow the file search form's rules.
    FileSearchForm f;
    f.simpleMode = simple_->isChecked();
    f.nameMode = uint8_t(std::max(0, mode_->currentIndex()));
    f.ignoreCase = ignoreCase_->isChecked();
    f.pattern = pattern_->text().toStdString();
    f.sizeMin = sizeMin_->text().toStdString();
    f.sizeMax = sizeMax_->text().toStdString();
    f.modifiedFrom = dates_[0]->text().toStdString();
    f.modifiedTo = dates_[1]->text().toStdString();
    f.createdFrom = dates_[2]->text().toStdString();
    f.createdTo = dates_[3]->text().toStdString();
    f.comment = comment_->toPlainText().toStdString();
    f.tickedMarks = tickedMarks(marks_);
    // The selection counts only when the box is ticked, is enabled, and a selection exists.
    if (inSelection_->isChecked() && inSelection_->isEnabled() && selection_) {
        f.inSelection = true;
        f.selectionVolumeId = uint32_t(selection_->volume);
        f.selectionItemKey = selection_->itemKey;
    }
    f.volumeId = volume_->currentData().toUInt();
    f.categoryEntry = std::max(0, category_->currentIndex());
    f.categoryPath = category_->currentData().toString().toStdString();

    // Starts from the kept criteria; takeSharedFields then brings in the fields both forms share,
    // converted with the current time.
    PictureSearchCriteria c = criteria_;
    takeSharedFields(c, criteriaFromForm(f, int64_t(std::time(nullptr))));
    for (const auto& [box, check] : formats_) c.formatFlags[size_t(box)] = check->isChecked();
    c.thumbnailOnly = thumbnailOnly_->isChecked();
    c.errorsOnly = errorsOnly_->isChecked();
    // Each bound: its leading decimal digits, else 0; the field is signed.
    for (size_t i = 0; i < bounds_.size(); ++i)
        c.*kBoundFields[i] =
            int32_t(std::min<uint32_t>(kilobytesFromTyped(bounds_[i]->text().toStdString()),
                                       uint32_t(std::numeric_limits<int32_t>::max())));
    c.noteFormats();
    return c;
}

void CFindPictureFrame::setPictureWindow(CPictureFrame* window) {
    pictureWindow_ = window;
    refreshSelection();
}

void CFindPictureFrame::refreshSelection() {
    // Cleared first: without an eligible volume or folder, the box ends up with no text, disabled
    // and unticked.
    selection_.reset();
    QString name;
    if (CPictureFrame* w = pictureWindow_) {
        // A volume or a folder of the tree; a category gives no element to search in.
        const CPictureVolumeView::Choice c = w->volumeTree()->choice();
        const QTreeWidgetItem* item = w->volumeTree()->currentItem();
        // A position of 0 is taken as a volume the catalog does not hold.
        const int32_t position = app_.catalog().findVolume(c.volume);
        if (item && position &&
            (c.kind == CPictureVolumeView::kVolumeItem ||
             c.kind == CPictureVolumeView::kFolderItem)) {
            // A whole volume uses item key -1, the same convention as a folder list's volume top.
            selection_ =
                Selected{c.volume, c.kind == CPictureVolumeView::kVolumeItem ? -1 : c.itemKey};
            if (c.kind == CPictureVolumeView::kFolderItem) {
                name = item->text(0);
            } else {
                const VolumeRecord& r = app_.catalog().descriptor(position).record;
                // The name of a foreign-origin volume goes through macRomanForDisplay; any other
                // volume's name is used as stored, and both then go through displayCase.
                name = stored(displayCase(r.origin() == vf::kOriginForeign
                                              ? macRomanForDisplay(r.name().view())
                                              : r.name().str()));
            }
        }
    }
    inSelection_->setText(name);
    inSelection_->setEnabled(selection_.has_value());
    if (!selection_) inSelection_->setChecked(false);
}

void CFindPictureFrame::searchFor(const PictureSearchCriteria& criteria) {
    fillForm(criteria);
    search();
}

void CFindPictureFrame::search() {
    // Refreshed first, so that a search within a selection uses the tree's current choice.
    refreshSelection();
    PictureSearchCriteria c = readForm();
    // Written before the walk with the criteria as read, and again after it once the volume and
    // category path are added.
    app_.settings().searchPicture = toSettings(c);

    // The worker reads the stores through a reader of its own: the windows keep drawing
    // their thumbnails through the application's while the box is up.
    NoTrash noTrash;
    // This store reader is given NoTrash and the same stores as the application's reader.
    ThumbnailStores stores(noTrash);
    stores.readSameStoresAs(app_.thumbnails());
    std::vector<FoundPicture> found;
    // The masked setting is passed as a flag of its own, separate from the criteria.
    PictureSearchWalk walk(app_.catalog(), stores, &app_.marks(), c, app_.settings().masked != 0);
    app_.searchStarted();
    {
        CSearchProgressBox box(this);
        box.setWindowTitle(QStringLiteral("Recherche en cours..."));
        box.run(walk, found, searchRunning);
    }

    // The stored criteria say what the two lists show.
    c.volumeId = volume_->currentData().toUInt();
    c.categoryPath = categoryEntryText(category_, app_.catalog());
    criteria_ = c;
    app_.settings().searchPicture = toSettings(criteria_);
    showResults(found);
    app_.searchEnded();
}

void CFindPictureFrame::showResults(const std::vector<FoundPicture>& found) {
    view_->setResults(found);
    const bool any = view_->list().count() != 0;
    for (int id : {cmd::kPrintResult, cmd::kSaveSearch})
        if (QAction* a = command(id)) a->setEnabled(any);
    // The window grows only once, on the first non-empty result. Later empty results leave it
    // grown.
    if (any && !grown_) growForResults();
    // Before the first growth status_ is null, so updateStatus does nothing.
    updateStatus(view_->list().count());
}

void CFindPictureFrame::growForResults() {
    grown_ = true;
    lowerLine_->show();
    view_->show();
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("status"));
    bar->setSizeGripEnabled(true);
    bar->setFixedHeight(kStatusHeight);
    status_ = new QLabel(bar);
    status_->setObjectName(QStringLiteral("found"));
    bar->addWidget(status_, 1);
    setStatusBar(bar);

    // Downwards by two rows of cards, the line and the status bar, as far as the screen
    // lets it; the window's least height grows by as much.
    const CellGeometry cell = cellGeometry(CFindPictureView::kSizeIndex, true);
    // For example, a cell 100 pixels high, a 3-pixel line and a frame width of 1 give 2 × 100 + 3
    // + 20 + 2 = 225 pixels.
    int grow = kFirstRows * cell.height + lowerLine_->sizeHint().height() + kStatusHeight +
               2 * view_->frameWidth();
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        const int frame = frameGeometry().height() - height();
        // frame is the height the window decoration adds. The growth is capped so that the
        // decorated window fits the available screen height.
        grow = std::min(grow, area.height() - frame - formSize_.height());
        // How far the grown window's bottom would pass the screen's bottom edge. The window moves
        // up by that much, but never above the area's top.
        const int overflow =
            frameGeometry().top() + frame + formSize_.height() + grow - area.bottom() - 1;
        if (overflow > 0) move(x(), std::max(area.top(), y() - overflow));
    }
    // A form already taller than the screen would make the growth negative; it is clamped to 0.
    grow = std::max(grow, 0);
    setMinimumSize(formSize_.width(), formSize_.height() + grow);
    // This lifts the fixed size set in the constructor, so the window can now be resized above its
    // new minimum.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(width(), formSize_.height() + grow);
}

void CFindPictureFrame::updateStatus(int count) {
    // A negative count shows as 0.
    if (status_) status_->setText(foundCountText(size_t(std::max(count, 0))));
}

QString CFindPictureFrame::statusText() const {
    return status_ ? status_->text() : QString();
}

void CFindPictureFrame::resultChosen(int32_t itemKey, int32_t volume) {
    // The picture window follows the list: it shows the result's folder and selects its
    // cell. The browser goes to the item.
    CPictureFrame* pictures = pictureWindow_;
    if (!pictures) pictures = dynamic_cast<CPictureFrame*>(app_.activeFrame());
    if (pictures) pictures->receive({kSelectPictureItem, itemKey, volume, {}, {}});
    if (tellBrowser) tellBrowser({kGoToItem, itemKey, volume, {}, {}});
}

void CFindPictureFrame::initialise() {
    // The name mode, case option, volume and simple/advanced choice are left as they are.
    for (QLineEdit* edit : {pattern_, sizeMin_, sizeMax_}) edit->clear();
    for (QLineEdit* edit : bounds_) edit->clear();
    for (QLineEdit* edit : dates_) edit->clear();
    comment_->clear();
    for (const auto& [box, check] : formats_) check->setChecked(false);
    thumbnailOnly_->setChecked(false);
    errorsOnly_->setChecked(false);
    inSelection_->setChecked(false);
    // Going back to entry 0 refills the volume list through the category connection, but only if
    // the index actually changes.
    category_->setCurrentIndex(0);
    // The stored mark ids are cleared together with the ticks.
    criteria_.markIds.reset();
    tickMarks(marks_, std::nullopt);
}

QAction* CFindPictureFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CFindPictureFrame::run(int id) {
    const QString filter = dialogFilter(kSavedPictureSearchFilter);
    switch (id) {
        case cmd::kPrintResult:
            // The print passes the grid's selection bits along with the list.
            if (view_->list().count() != 0)
                printPictureList(app_, view_->list(), view_->grid().selectionBits(), false, true,
                                 this, choosePrinter);
            return;
        case cmd::kSaveSearch: {
            // Saving needs results. Loading is allowed even when the list is empty.
            if (view_->list().count() == 0) return;
            const QString file =
                askSearchFile(this, chooseFile, true, QStringLiteral("Enregistrer la recherche"),
                              qt(kSavedPictureSearchName), filter);
            if (!file.isEmpty()) saveSearch(file.toStdString());
            return;
        }
        case cmd::kLoadSearch: {
            const QString file =
                askSearchFile(this, chooseFile, false, QStringLiteral("Charger une recherche"),
                              qt(kSavedPictureSearchName), filter);
            if (!file.isEmpty()) loadSearch(file.toStdString());
            return;
        }
        case cmd::kCloseResult: close(); return;
        default: return;
    }
}

bool CFindPictureFrame::saveSearch(const fs::path& file) {
    std::string why;
    // Saves criteria_, the criteria of the last search or load, not the form as it stands now,
    // together with the view's results.
    if (saveSavedPictureSearch(file, criteria_, view_->results(), &why)) return true;
    app_.prompt().error(kPictureSearchCaption,
                        "Impossible d'enregistrer la recherche :\n" + file.string() + "\n" + why);
    return false;
}

bool CFindPictureFrame::loadSearch(const fs::path& file) {
    SavedPictureSearchLoad load = loadSavedPictureSearch(file);
    // The criteria are applied when the file is whole, or when they were read before its result
    // list proved damaged.
    if (load.status == SavedSearchStatus::Ok || load.criteriaRead) {
        criteria_ = load.criteria;
        app_.settings().searchPicture = toSettings(criteria_);
        fillForm(criteria_);
    }
    if (load.status != SavedSearchStatus::Ok) {
        // Criteria read whole are kept; a damaged list leaves the results as they were.
        app_.prompt().error(kPictureSearchCaption,
                            (load.status == SavedSearchStatus::Damaged
                                 ? "Ce fichier de recherche est endommagé ; "
                                   "ses résultats n'ont pas été chargés :\n"
                                 : "Impossible de lire ce fichier de recherche :\n") +
                                file.string());
        return false;
    }
    // The results are shown only from a file read whole.
    showResults(load.results);
    return true;
}

void CFindPictureFrame::receive(const AppMessage& message) {
    switch (message.id) {
        case kCategoryAdded:
        case kCategoryRemoved:
        case kCategoryRenamed:
        case kVolumeAdded:
        case kVolumeRemoved:
        case kVolumeMoved:
        // Category and volume changes only touch the two combo lists. The results are kept.
        case kVolumeRenamed: fillCategories(); break;
        case kCatalogReloaded:
            fillCategories();
            refillMarkList(marks_, app_.marks());
            // A reloaded catalog refills both lists and the marks, and rebuilds the results
            // against the stores.
            view_->reload();
            break;
        case kMarkAdded:
        case kMarkDeleted:
        case kMarkRenamed:
        case kMarkMoved: refillMarkList(marks_, app_.marks()); break;
        // The results drop what left the stores; comments and flags reach the grid.
        case kVolumePicturesChanged: view_->reload(); break;
        case kItemCommentChanged:
        case kItemFlagsChanged: view_->receive(message); break;
        case kStartPictureSearch:
            // Handled from the event loop: the sender's own handling ends before the
            // search's box comes up.
            QTimer::singleShot(0, this, [this] {
                // The form is reloaded from the criteria in the settings before the search is run.
                criteria_ = fromSettings(app_.settings().searchPicture);
                fillForm(criteria_);
                show();
                raise();
                activateWindow();
                search();
            });
            break;
        default: break;
    }
}

void CFindPictureFrame::changeEvent(QEvent* event) {
    // Activated from a picture window: that window's tree gives the element to search in.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (auto* pictures = dynamic_cast<CPictureFrame*>(app_.activeFrame()))
            pictureWindow_ = pictures;
        refreshSelection();
    }
    QMainWindow::changeEvent(event);
}

void CFindPictureFrame::closeEvent(QCloseEvent* event) {
    // normalGeometry records the position outside the maximized or minimized state. QRect's right
    // and bottom are inclusive, so 1 is added: left 100, width 400 gives right() 499, which is
    // stored as 500.
    const QRect g = normalGeometry();
    app_.settings().findPicturePos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    QMainWindow::closeEvent(event);
}

}  // namespace orvanex
