// The information palette "Informations...": one small tool window for the whole run that
// shows the current element of the active window in more detail than the information bar
// (dialog 175). It stays above our windows while the application is active and steps
// aside while another program is.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "app/application.h"
#include "browser/volume_information.h"

class QLabel;
class QPlainTextEdit;

namespace orvanex {

class CInfoPalette : public QWidget, public AppWindow {
    Q_OBJECT
  public:
    explicit CInfoPalette(Application& app);
    ~CInfoPalette() override;

    WindowKind kind() const override { return WindowKind::Other; }
    void receive(const AppMessage&) override {}

    // The palette of the run; null when it is closed.
    static CInfoPalette* find(Application& app);
    // Opens it (at `InfoPos` when that meets the screen, else centred), or closes it when
    // it is open. The palette open afterwards, or null.
    static CInfoPalette* toggle(Application& app);
    // Opens it when it is not, without taking the activation from the window the user is in.
    static CInfoPalette* open(Application& app);

    void showTexts(const PaletteTexts& texts, const QPixmap& icon);
    // The value of a field by name ("name", "size", "type", "modified", "created",
    // "version", "volume", "files", "marks", "comment").
    QString field(const char* name) const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void place();
    void storePlace();

    Application& app_;
    QLabel* icon_;
    QPlainTextEdit* comment_;
    bool hiddenWhileInactive_ = false;
};

}  // namespace orvanex
