// The small pictures every list of the program draws: our own element and drive pictures,
// the overlays, and the desktop's icon for each file type, looked up once per type code.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>
#include <filesystem>

#include "catalog/encoding.h"

class QPainter;

namespace orvanex {

struct ElementDisplay;
struct ItemInfo;

class IconCache {
  public:
    static constexpr int kSize = 16;
    static constexpr int kArrow = 150;

    // The application's one cache (built on first use, on the GUI thread).
    static IconCache& shared();

    // Element pictures by kind: 0 folder, 19 open folder, 1 document, 2 picture, 3 text,
    // 4 video, 5 archive, 6 application, 7 sound; overlays 15 masked, 16 marks,
    // 17 bookmark, 18 watched application.
    QPixmap element(int index);
    // Drive pictures by the volume image index (10 added for Mac OS volumes).
    QPixmap volume(int index);
    QPixmap arrow();
    // The desktop theme's icon for files of this type code; null when it has none.
    QPixmap forType(const TypeCode& code);
    // The picture a row shows for an element, overlay included; `own`: the program's own
    // icon for an application, when it has one.
    QPixmap forElement(const ItemInfo& info, const ElementDisplay& display,
                       const QPixmap& own = QPixmap());
    // A program's own icon, read once from the file (null when it has none or the file is
    // not reachable).
    QPixmap forProgram(const std::filesystem::path& file);
    // The application's own icon, for windows and the desktop entry.
    static QIcon applicationIcon();

  private:
    QPixmap render(const QString& name);
    QHash<QString, QPixmap> pictures_;
    QHash<uint32_t, QPixmap> byType_;
    QHash<QString, QPixmap> byPath_;
};

// Draws `picture` at half strength over the highlight, as the current row shows its icon.
void drawBlended(QPainter& painter, int x, int y, const QPixmap& picture);

}  // namespace orvanex
