// The thumbnail pane of the information window (control 1167): an item's thumbnail from
// its store, or the picture that says why there is none to show.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

#include "pictures/thumbnail.h"

namespace orvanex {

class CThumbnailPane : public QWidget {
    Q_OBJECT
  public:
    // What the pane paints.
    enum State { kNoThumbnail, kReadError, kDuplicate, kPicture };

    explicit CThumbnailPane(QWidget* parent = nullptr);
    // The item's record as its store holds it; none when the store has no record of it.
    void setRecord(const std::optional<ThumbnailRecord>& record);
    State state() const { return state_; }
    // Where the thumbnail is drawn: fitted into the pane less 5 pixels each side, centred.
    QRect pictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    State state_ = kNoThumbnail;
    QImage image_;
};

}  // namespace orvanex
