/*
 * Shows either an item's decoded thumbnail or a standard icon that says why none is shown.
 * setRecord sorts the record into one of four states, keeps a decoded image only in the picture
 * state, and asks for a repaint. paintEvent then draws that image scaled into pictureRect, or the
 * icon for the state.
 */
#include "picture_windows/ui/thumbnail_pane.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>

#include "picture_windows/picture_list.h"
#include "pictures/picture_reader.h"
#include "pictures/ui/thumbnail_qimage.h"

namespace orvanex {

CThumbnailPane::CThumbnailPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("thumbnail"));
    setMinimumSize(106, 106);
}

void CThumbnailPane::setRecord(const std::optional<ThumbnailRecord>& record) {
    // Cleared first so that a previous record's image never survives into a new state.
    image_ = QImage();
    // The size is checked before header() is read from the bytes.
    if (!record || record->bytes.size() < kThumbnailHeaderSize) {
        state_ = kNoThumbnail;
    } else if (record->header().status & kThumbnailReadErrors) {
        state_ = kReadError;
    } else if (isDuplicateThumbnail(record->header())) {
        state_ = kDuplicate;
    } else {
        state_ = kPicture;
        // A record that fails to decode draws nothing.
        image_ = thumbnailRecordImage(record->bytes);
    }
    update();
}

QRect CThumbnailPane::pictureRect() const {
    if (image_.isNull()) return {};
    PictureBox box{5, 5, width() - 5, height() - 5};
    // A pane too small for the margins gives an empty rectangle.
    if (box.width() <= 0 || box.height() <= 0) return {};
    fitInside(box, image_.width(), image_.height());
    return QRect(box.left, box.top, box.width(), box.height());
}

void CThumbnailPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    QIcon icon;
    switch (state_) {
        case kNoThumbnail: icon = QIcon(QStringLiteral(":/icons/picture.svg")); break;
        case kReadError: icon = style()->standardIcon(QStyle::SP_MessageBoxCritical); break;
        case kDuplicate: icon = style()->standardIcon(QStyle::SP_FileLinkIcon); break;
        case kPicture:
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // A record that failed to decode leaves only the window-colour fill.
            if (!image_.isNull()) painter.drawImage(pictureRect(), image_);
            return;
    }
    // The icon is 32 by 32, centred on the pane.
    icon.paint(&painter, QRect(rect().center() - QPoint(16, 16), QSize(32, 32)));
}

}  // namespace orvanex
