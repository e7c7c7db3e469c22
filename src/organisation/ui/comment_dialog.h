// Dialog 162 "Modification du commentaire": the selection's common comment to edit. Enter
// validates the dialog; Ctrl+Enter starts a new line, as its hint says.
#pragma once

#include <QDialog>

#include "app/application.h"
#include "organisation/comments.h"

class QPlainTextEdit;

namespace orvanex {

class CCommentDialog : public QDialog {
    Q_OBJECT
  public:
    // The application is busy from here until the dialog goes.
    CCommentDialog(Application& app, Selection pairs, QWidget* parent = nullptr);

    QPlainTextEdit* edit() const { return edit_; }
    QString text() const;
    // OK: the text as the comment of every pair.
    EditResult apply();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    Application& app_;
    CommentDialogModel model_;
    QPlainTextEdit* edit_;
};

}  // namespace orvanex
