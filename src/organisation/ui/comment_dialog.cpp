/*
 * Lets the user edit one comment for a selection of pairs: CommentDialogModel supplies the
 * starting text and applies the result, while the dialog only edits text and routes keys. Enter
 * accepts through an event filter on the text box, and Ctrl+Enter inserts a line break. apply then
 * hands the text to the model with an Annotator whose listener reports item changes to the
 * application.
 */
#include "organisation/ui/comment_dialog.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "organisation/ui/marks_dialog.h"

namespace orvanex {

// The model receives the application's editing flag, which the header ties to the application
// being busy while the dialog lives.
CCommentDialog::CCommentDialog(Application& app, Selection pairs, QWidget* parent)
    : QDialog(parent),
      app_(app),
      model_(app.catalog(), std::move(pairs), &app.editingFlag()),
      edit_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Modification du commentaire"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Saisissez ci-dessous le commentaire des éléments sélectionnés"), this));
    edit_->setObjectName(QStringLiteral("comment"));
    edit_->setPlainText(QString::fromStdString(model_.startText()));
    // The filter sees keys before the text box does, so Enter can close the dialog instead of
    // adding a line.
    edit_->installEventFilter(this);
    layout->addWidget(edit_, 1);
    auto* hint =
        new QLabel(QStringLiteral("Pour aller à la ligne appuyez sur:\nCtrl+Entrée"), this);
    hint->setObjectName(QStringLiteral("hint"));
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // 241 x 118 dialog units.
    resize(360, 220);
}

QString CCommentDialog::text() const {
    return edit_->toPlainText();
}

void CCommentDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus and selection come after the base show, so typing replaces the whole starting comment.
    edit_->setFocus();
    edit_->selectAll();
}

bool CCommentDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A multi-line box that Enter closes: the line break needs Ctrl.
            if (key->modifiers() & Qt::ControlModifier)
                edit_->insertPlainText(QStringLiteral("\n"));
            else
                accept();
            // The key is consumed either way, so the text box never adds a break of its own.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

EditResult CCommentDialog::apply() {
    // Listener and annotator live only for this call; the model writes the text through them.
    AppItemListener listener(app_);
    Annotator annotator(app_.catalog(), app_.stores(), &listener);
    return model_.accept(annotator, text().toStdString());
}

}  // namespace orvanex
