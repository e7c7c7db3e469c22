/*
 * Holds the marks dialog and the helpers shared by the windows that edit marks, comments and
 * masking. AppItemListener passes each item an edit writes on to the application. editFailureText
 * turns a failed EditResult into French text, and reportEdit shows that text through the
 * application's prompt. In CMarksDialog, the model owns each line's state, and the check list only
 * displays it. apply hands the model's choices to an Annotator built for that call alone.
 */
#include "organisation/ui/marks_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "organisation/ui/mark_check_list.h"

namespace orvanex {

void AppItemListener::itemMessage(ItemMessage message, int32_t itemKey, int32_t volumeId) {
    // Any message other than a comment change is reported as a change of the item's flags.
    if (message == kItemCommentChanged)
        app_.itemCommentChanged(volumeId, itemKey);
    else
        app_.itemFlagsChanged(volumeId, itemKey);
}

QString editFailureText(const EditResult& r, Application& app) {
    const QString file = QString::fromStdString(app.catalog().volumeFile(r.volumeId).string());
    // Done and Refused give empty text, so reportEdit shows nothing for them.
    switch (r.status) {
        case EditResult::Done:
        case EditResult::Refused: return {};
        case EditResult::UnknownVolume:
            return QStringLiteral("Le volume n'est plus dans le catalogue : rien n'a été modifié.");
        case EditResult::UnknownItem:
            return QStringLiteral(
                "L'élément n'existe plus dans son volume : rien n'a été "
                "modifié.");
        case EditResult::VolumeUnreadable:
            return QStringLiteral(
                       "Le fichier du volume ne peut pas être lu :\n%1\n\nRien n'a "
                       "été modifié.")
                .arg(file);
        case EditResult::VolumeNotWritten:
            return QStringLiteral(
                       "Le fichier du volume ne peut pas être écrit :\n%1\n\nRien "
                       "n'a été modifié.")
                .arg(file);
        case EditResult::MarksNotWritten:
            return QStringLiteral(
                "Le fichier des marques ne peut pas être écrit : les marques "
                "ne sont pas enregistrées.");
    }
    // A status outside the listed cases also yields empty text, so nothing is shown for it.
    return {};
}

bool reportEdit(const QString& title, const EditResult& r, Application& app) {
    const QString text = editFailureText(r, app);
    // The result returned comes from r.ok(), not from whether a message was shown.
    if (!text.isEmpty()) app.prompt().error(title.toStdString(), text.toStdString());
    return r.ok();
}

CMarksDialog::CMarksDialog(Application& app, Selection pairs, QWidget* parent)
    : QDialog(parent),
      app_(app),
      model_(app.marks(), std::move(pairs), &app.editingFlag()),
      list_(new CMarkCheckList(this)) {
    setWindowTitle(QStringLiteral("Modification des marques"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Choisissez ci-dessous les marques des éléments sélectionnés"), this));
    list_->setLines(model_.lines());
    layout->addWidget(list_, 1);
    auto* hint = new QLabel(QStringLiteral("Cochez les cases à côté des marques que vous "
                                           "souhaitez associer à la sélection."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The model picks the clicked line's next state, and the list then copies it from the model,
    // so the screen and the model cannot disagree.
    list_->boxClicked = [this](int row) {
        model_.toggle(size_t(row));
        list_->setState(row, model_.lines()[size_t(row)].state);
    };
    // 279 x 169 dialog units.
    resize(420, 300);
}

void CMarksDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first line the selection carries, at the top of the list.
    if (const int first = model_.firstSelected(); first >= 0) {
        list_->setCurrentRow(first);
        list_->scrollToItem(list_->item(first), QAbstractItemView::PositionAtTop);
    }
}

EditResult CMarksDialog::apply() {
    AppItemListener listener(app_);
    Annotator annotator(app_.catalog(), app_.stores(), &listener);
    // The callback writes the model's checked lines into the mark store that changeLinks passes
    // in. The listener reports each written item to the application while the call runs.
    return annotator.changeLinks(model_.pairs(), [this](MarkStore& s) { model_.apply(s); });
}

}  // namespace orvanex
