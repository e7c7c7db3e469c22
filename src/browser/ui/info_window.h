// The information window "Infos : " of one item (dialog 287): its particulars, the check
// list of every mark and its comment, both editable and written by "Enregistrer". One
// window per item: asked again, the open one comes to the front.
#pragma once

#include <QMainWindow>
#include <memory>

#include "app/application.h"
#include "organisation/annotations.h"
#include "organisation/marks_dialog.h"
#include "pictures/thumbnail.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orvanex {

class CMarkCheckList;
class CThumbnailPane;

// The values of the picture pane (dialog 288): "Format :", "Fichier :", "Image :",
// "Couleurs :", "Résolution :".
struct PicturePaneTexts {
    QString format, file, image, colours, resolution;
};
PicturePaneTexts picturePaneTexts(const ItemInfo& item, const ThumbnailHeader& picture);

class CInfoWindow : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    CInfoWindow(Application& app, ItemPair pair);
    ~CInfoWindow() override;

    WindowKind kind() const override { return WindowKind::Other; }
    void receive(const AppMessage&) override {}

    // The window of that item, brought to the front, or a new one; null when the item
    // cannot be read.
    static CInfoWindow* open(Application& app, ItemPair pair);
    static CInfoWindow* find(Application& app, ItemPair pair);

    const ItemPair& pair() const { return pair_; }
    CMarkCheckList* marks() const { return marks_; }
    QPlainTextEdit* comment() const { return comment_; }
    QPushButton* saveButton() const { return save_; }
    QString field(const char* name) const;
    // The picture pane, shown instead of the item's particulars for a picture its volume's
    // store knows; null for any other item.
    CThumbnailPane* thumbnail() const { return thumbnail_; }
    // "Enregistrer": the comment when it was edited, then the marks when a line changed;
    // a failure is told and the typed text stays.
    bool save();

  private:
    bool load();
    void showPicturePane(const ItemInfo& info, const ThumbnailHeader& header);

    Application& app_;
    ItemPair pair_;
    std::unique_ptr<MarksDialogModel> model_;
    CMarkCheckList* marks_;
    QPlainTextEdit* comment_;
    QPushButton* save_;
    QWidget* itemPane_ = nullptr;
    CThumbnailPane* thumbnail_ = nullptr;
};

}  // namespace orvanex
