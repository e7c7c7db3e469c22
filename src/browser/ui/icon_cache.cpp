/*
 * Turns named SVG resources, desktop theme icons and icons stored in program files into 16-pixel
 * pixmaps, and keeps each one in the one shared cache so it is built only once per run. render
 * draws a resource into a transparent square and stores it by name; element, volume and arrow all
 * pass through it. forType asks the MIME database and the icon theme about a type code, and
 * forProgram decodes an ICO read from the file; both remember null results too. forElement picks a
 * base picture from these sources in a fixed order and then lays an overlay on a copy of it.
 */
#include "browser/ui/icon_cache.h"

#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QSvgRenderer>

#include "browser/element_display.h"
#include "catalog/volume_reader.h"
#include "scanner/file_identification.h"

namespace orvanex {

namespace {

// Maps an element index to a resource base name; any index not listed here, 1 included, falls to
// "document".
QString elementName(int index) {
    switch (index) {
        case 0: return QStringLiteral("folder");
        case 19: return QStringLiteral("folder-open");
        case 2: return QStringLiteral("picture");
        case 3: return QStringLiteral("text");
        case 4: return QStringLiteral("video");
        case 5: return QStringLiteral("archive");
        case 6: return QStringLiteral("application");
        case 7: return QStringLiteral("sound");
        case 15: return QStringLiteral("masked");
        case 16: return QStringLiteral("marked");
        case 17: return QStringLiteral("bookmark");
        case 18: return QStringLiteral("watched");
        default: return QStringLiteral("document");
    }
}

}  // namespace

// A function-local static is built on the first call and lives until exit, so every caller shares
// the same three hashes.
IconCache& IconCache::shared() {
    static IconCache cache;
    return cache;
}

// On a miss the SVG is drawn to fill the whole kSize square over a transparent background, and the
// result is stored whatever the renderer loaded, so each name is rendered at most once.
QPixmap IconCache::render(const QString& name) {
    if (auto it = pictures_.find(name); it != pictures_.end()) return *it;
    QPixmap picture(kSize, kSize);
    picture.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/icons/%1.svg").arg(name));
    QPainter painter(&picture);
    svg.render(&painter);
    // Ends the painting before the pixmap is stored and returned.
    painter.end();
    pictures_.insert(name, picture);
    return picture;
}

QPixmap IconCache::element(int index) {
    return render(elementName(index));
}

QPixmap IconCache::volume(int index) {
    return render(QString::fromLatin1(volumePicture(index)));
}

QPixmap IconCache::arrow() {
    return render(QStringLiteral("arrow"));
}

QPixmap IconCache::forType(const TypeCode& code) {
    const uint32_t key = code.value();
    // Keyed by the code's numeric value; a null picture is stored as well, so a type the theme
    // lacks is not looked up again.
    if (auto it = byType_.find(key); it != byType_.end()) return *it;
    QPixmap picture;
    const std::string text = code.display();
    if (!text.empty()) {
        // The type code is the extension; the desktop knows its MIME type and icon.
        static const QMimeDatabase mimes;
        // Builds a dummy name such as "x.pdf" from a code shown as "PDF"; MatchExtension matches
        // on the suffix alone and never opens a file.
        const QMimeType mime = mimes.mimeTypeForFile(
            QStringLiteral("x.") +
                QString::fromLatin1(text.data(), qsizetype(text.size())).toLower(),
            QMimeDatabase::MatchExtension);
        // A default MIME type means the extension is unknown, so no theme icon is sought.
        if (mime.isValid() && !mime.isDefault()) {
            QIcon icon = QIcon::fromTheme(mime.iconName());
            if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
            if (!icon.isNull()) picture = icon.pixmap(kSize, kSize);
        }
    }
    byType_.insert(key, picture);
    return picture;
}

QPixmap IconCache::forProgram(const std::filesystem::path& file) {
    const QString key = QString::fromStdString(file.string());
    // Keyed by the path text; a null result is stored too, so a file without an icon is not read
    // again.
    if (auto it = byPath_.find(key); it != byPath_.end()) return *it;
    QPixmap picture;
    if (const auto ico = readFirstIcon(file, kSize)) {
        QImage image;
        // Scaling keeps the aspect ratio, so a non-square icon comes out shorter than 16 on one
        // side.
        if (image.loadFromData(ico->data(), int(ico->size()), "ICO"))
            picture = QPixmap::fromImage(
                image.scaled(kSize, kSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    byPath_.insert(key, picture);
    return picture;
}

QPixmap IconCache::forElement(const ItemInfo& info, const ElementDisplay& d, const QPixmap& own) {
    QPixmap base = own;
    // Order of choice: the caller's own icon, then the drive picture in volume lists, then the
    // theme icon for documents, applications and archives, then the element picture.
    if (base.isNull() && d.volumeList) {
        base = volume(d.image);
    } else if (base.isNull()) {
        const uint8_t kind = info.kind();
        if (kind == kKindDocument || kind == kKindApplication || isArchiveKind(kind))
            base = forType(info.typeCodeChars());
        if (base.isNull()) base = element(d.image);
    }
    // An overlay of 0 means none; the base is returned as it is.
    if (!d.overlay) return base;
    // The overlay is drawn on a copy so the pixmap kept in the cache stays without it.
    QPixmap combined = base.copy();
    QPainter painter(&combined);
    painter.drawPixmap(0, 0, element(d.overlay));
    return combined;
}

QIcon IconCache::applicationIcon() {
    return QIcon(QStringLiteral(":/icons/orvanex.svg"));
}

void drawBlended(QPainter& painter, int x, int y, const QPixmap& picture) {
    // save and restore keep the half opacity from reaching later drawing done with the same
    // painter.
    painter.save();
    painter.setOpacity(0.5);
    painter.drawPixmap(x, y, picture);
    painter.restore();
}

}  // namespace orvanex
