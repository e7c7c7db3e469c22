// Dialog 164 "Modification des marques" over the marks of a selection, and what the
// windows that edit marks, comments and masking share: the application told of each item
// written, and a failed write told to the user in French.
#pragma once

#include <QDialog>
#include <QString>

#include "app/application.h"
#include "organisation/annotations.h"
#include "organisation/marks_dialog.h"

class QLabel;

namespace orvanex {

class CMarkCheckList;

// Every item written reaches the other windows through the application's broadcasts.
class AppItemListener : public ItemListener {
  public:
    explicit AppItemListener(Application& app) : app_(app) {}
    void itemMessage(ItemMessage message, int32_t itemKey, int32_t volumeId) override;

  private:
    Application& app_;
};

// What went wrong in words for the user; empty for a success or a refusal with nothing
// to say.
QString editFailureText(const EditResult& result, Application& app);
// That text told through the application's prompt (a message box with the error icon)
// when there is one; true when all went well.
bool reportEdit(const QString& title, const EditResult& result, Application& app);

class CMarksDialog : public QDialog {
    Q_OBJECT
  public:
    // The application is busy from here until the dialog goes.
    CMarksDialog(Application& app, Selection pairs, QWidget* parent = nullptr);

    CMarkCheckList* list() const { return list_; }
    const MarksDialogModel& model() const { return model_; }
    // OK: the lines' marks on the pairs, each pair's flag following its links; a failure
    // is told (the links of what could not be written are put back).
    EditResult apply();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    Application& app_;
    MarksDialogModel model_;
    CMarkCheckList* list_;
};

}  // namespace orvanex
