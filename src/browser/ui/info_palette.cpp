/*
 * Builds the floating information tool window: an icon and a bold name, one picture-and-value row
 * per kFields entry, a read-only comment box and a status bar with a size grip. Values are reached
 * by object name, so showTexts and field only work for labels whose names match kFields and the
 * fixed names set here. The constructor fills the window with the texts for no selection, places
 * it from the settings and registers it with the application; closing stores the geometry back and
 * deletes it, and the destructor unregisters it. find, open and toggle go through the
 * application's window list, so there is at most one palette. The palette hides itself when the
 * application loses activation and comes back when it regains it.
 */
#include "browser/ui/info_palette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include "browser/ui/fitted_widgets.h"
#include "browser/ui/icon_cache.h"

namespace orvanex {

namespace {

// Each value with the small picture that names it in its tooltip.
struct Field {
    // Object name of the value label; the picture label gets the same name with "Icon" added.
    const char* name;
    // Resource base name of the row's picture.
    const char* icon;
    // Tooltip of the picture, the only text naming the row.
    const char* tip;
};
// Rows 1 to 8 of the grid in this order, below the name row.
constexpr Field kFields[] = {
    {"size", "info-size", "Taille"},
    {"type", "document", "Type"},
    {"modified", "info-date", "Date de modification"},
    {"created", "info-date", "Date de création"},
    {"version", "info-version", "Numéro de version"},
    {"volume", "drive-fixed", "Volume"},
    {"files", "folder", "Nombre de fichiers"},
    {"marks", "mark", "Marques"},
};

}  // namespace

CInfoPalette::CInfoPalette(Application& app)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint),
      app_(app),
      icon_(new QLabel(this)),
      comment_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Informations..."));
    setWindowIcon(QIcon(QStringLiteral(":/icons/information.svg")));
    setObjectName(QStringLiteral("infoPalette"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Never smaller than what it shows.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 4);
    grid->setHorizontalSpacing(6);
    outer->addLayout(grid, 1);

    icon_->setFixedSize(32, 32);
    icon_->setObjectName(QStringLiteral("nameIcon"));
    grid->addWidget(icon_, 0, 0);
    auto* name = new ShortenedLabel(this);
    name->setObjectName(QStringLiteral("name"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    grid->addWidget(name, 0, 1);
    int row = 1;
    for (const Field& f : kFields) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QString::fromLatin1(f.name) + QStringLiteral("Icon"));
        picture->setPixmap(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(f.icon)))
                               .pixmap(16, 16));
        picture->setToolTip(QString::fromUtf8(f.tip));
        grid->addWidget(picture, row, 0, Qt::AlignCenter);
        auto* value = new ShortenedLabel(this);
        value->setObjectName(QString::fromLatin1(f.name));
        // ShortenedLabel accepts less than its text's width, so this minimum is what keeps the
        // value column from collapsing.
        value->setMinimumWidth(140);
        grid->addWidget(value, row, 1);
        ++row;
    }
    auto* commentIcon = new QLabel(this);
    commentIcon->setObjectName(QStringLiteral("commentIcon"));
    commentIcon->setPixmap(QIcon(QStringLiteral(":/icons/text.svg")).pixmap(16, 16));
    commentIcon->setToolTip(QStringLiteral("Commentaires"));
    grid->addWidget(commentIcon, row, 0, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("Commentaires :"), this), row, 1);
    comment_->setObjectName(QStringLiteral("comment"));
    comment_->setReadOnly(true);
    comment_->setMinimumHeight(60);
    // The comment box spans both columns on the row after its title, and its row stretch gives it
    // any extra height on resize.
    grid->addWidget(comment_, row + 1, 0, 1, 2);
    grid->setRowStretch(row + 1, 1);
    auto* status = new QStatusBar(this);
    status->setFixedHeight(20);
    status->setSizeGripEnabled(true);
    outer->addWidget(status);

    // Above our windows only while the user works in them.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // hiddenWhileInactive_ records that this handler did the hiding, so reactivation
                // only shows a palette hidden this way, not one that was already hidden.
                if (state != Qt::ApplicationActive && isVisible()) {
                    hiddenWhileInactive_ = true;
                    hide();
                } else if (state == Qt::ApplicationActive && hiddenWhileInactive_) {
                    hiddenWhileInactive_ = false;
                    show();
                }
            });
    // show() from open and from the handler above then leaves the focus in the window the user is
    // working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Null pointers give the texts for nothing selected; the null icon makes showTexts use the
    // application icon.
    showTexts(paletteTexts(nullptr, nullptr, app_.marks(), {}), {});
    // Runs after all widgets exist, so adjustSize measures the real content.
    place();
    // Registration is what lets find reach this palette through app.windows().
    app_.registerWindow(this);
}

CInfoPalette::~CInfoPalette() {
    app_.unregisterWindow(this);
}

CInfoPalette* CInfoPalette::find(Application& app) {
    // Returns the first registered window that is a palette.
    for (AppWindow* w : app.windows())
        if (auto* palette = dynamic_cast<CInfoPalette*>(w)) return palette;
    return nullptr;
}

CInfoPalette* CInfoPalette::open(Application& app) {
    if (CInfoPalette* palette = find(app)) return palette;
    auto* palette = new CInfoPalette(app);
    // Closing destroys the palette, and the destructor unregisters it, so find returns null
    // afterwards.
    palette->setAttribute(Qt::WA_DeleteOnClose);
    palette->show();
    return palette;
}

CInfoPalette* CInfoPalette::toggle(Application& app) {
    if (CInfoPalette* palette = find(app)) {
        // close() runs closeEvent, which stores the geometry, and then the palette is deleted.
        palette->close();
        return nullptr;
    }
    return open(app);
}

void CInfoPalette::showTexts(const PaletteTexts& t, const QPixmap& icon) {
    auto set = [this](const char* name, const std::string& text) {
        // A name with no matching label is ignored.
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(name)))
            label->setText(QString::fromStdString(text));
    };
    // With nothing selected only the name says so; every other value is empty.
    set("name", t.name);
    set("size", t.empty ? std::string() : t.size);
    set("type", t.empty ? std::string() : t.type);
    set("modified", t.empty ? std::string() : t.modified);
    set("created", t.empty ? std::string() : t.created);
    set("version", t.empty ? std::string() : t.version);
    set("volume", t.empty ? std::string() : t.volume);
    set("files", t.files);
    set("marks", t.marks);
    comment_->setPlainText(QString::fromStdString(t.comment));
    icon_->setPixmap(icon.isNull() ? IconCache::applicationIcon().pixmap(32, 32) : icon);
}

QString CInfoPalette::field(const char* name) const {
    // The comment is a QPlainTextEdit, not a QLabel, so it is read directly.
    if (std::string_view(name) == "comment") return comment_->toPlainText();
    const auto* label = findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

void CInfoPalette::place() {
    adjustSize();
    const WindowRect& r = app_.settings().infoPos;
    // The settings keep right and bottom as exclusive edges: left 100 and right 400 give a width
    // of 300.
    const QRect stored(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const QRect screenArea =
        QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect();
    // The stored rectangle is used only when it is valid and meets the primary screen, and its
    // size is grown to at least minimumSizeHint so a smaller stored size cannot clip the content.
    if (stored.isValid() && stored.intersects(screenArea)) {
        setGeometry(QRect(stored.topLeft(), stored.size().expandedTo(minimumSizeHint())));
        return;
    }
    // Otherwise the current size is centred on the primary screen.
    QRect centred(QPoint(), size());
    centred.moveCenter(screenArea.center());
    move(centred.topLeft());
}

void CInfoPalette::storePlace() {
    const QRect g = geometry();
    // QRect's right() and bottom() are inclusive, hence the +1: left 100 and width 300 give
    // right() 399, stored as 400, which place() turns back into 300.
    app_.settings().infoPos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}

void CInfoPalette::closeEvent(QCloseEvent* event) {
    storePlace();
    QWidget::closeEvent(event);
}

}  // namespace orvanex
