// "Orvanex - Liste des applications" (one for the whole run): the applications list with
// its filters and edits, its update from the catalog ("Mise à jour de la liste des
// applications", its progress box and the report of new versions).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <vector>

#include "app/application.h"
#include "browser/ui/desktop_services.h"
#include "organisation/application_rows.h"
#include "search/ui/find_file_frame.h"

namespace orvanex {

// The window's own commands (menu 189); 32837, which opens it, is the browser's.
namespace appcmd {
inline constexpr int kClose = 32836;
inline constexpr int kWatch = 32838;
inline constexpr int kDelete = 32839;
inline constexpr int kShowWatched = 32840;
inline constexpr int kClearVersions = 32841;
inline constexpr int kUpdate = 32842;
}  // namespace appcmd

// Control 1093: "##/##/####", each "#" showing "_" until a digit is typed, which only
// takes what a date can hold there (dateMaskEntry).
class CDateMaskEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CDateMaskEdit(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Dialog 193 "Mise à jour de la liste des applications".
class CUpdateDateDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CUpdateDateDialog(QWidget* parent = nullptr);
    CDateMaskEdit* dateEdit() const { return date_; }
    // The box's ten characters, "_" where nothing was typed.
    QString boxText() const { return date_->text(); }

  private:
    CDateMaskEdit* date_;
};

// Dialog 194 "Mise à jour des applications...": the volume walked, its progress, "Stop".
class CUpdateProgressBox : public CWorkerProgressBox {
    Q_OBJECT
  public:
    explicit CUpdateProgressBox(QWidget* parent = nullptr);
    QLabel* volumeLabel() const { return volume_; }
    QProgressBar* bar() const { return bar_; }

  private:
    QLabel* volume_;
    QProgressBar* bar_;
};

// Dialog 196, modeless: "Des nouvelles versions ont été détectées :" and the records.
class CNewVersionsDialog : public QDialog {
    Q_OBJECT
  public:
    CNewVersionsDialog(const std::vector<ApplicationRecord>& records, QWidget* parent = nullptr);
    QTreeWidget* list() const { return list_; }
    // Opens the report (closing the one open, if any); none for no records.
    static CNewVersionsDialog* show(const std::vector<ApplicationRecord>& records, QWidget* parent);
    static CNewVersionsDialog* current();

  private:
    QTreeWidget* list_;
};

class CApplicationsFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    CApplicationsFrame(Application& app, DesktopServices& services, QWidget* parent = nullptr);
    ~CApplicationsFrame() override;

    WindowKind kind() const override { return WindowKind::Other; }
    void receive(const AppMessage& message) override;

    QAction* command(int id) const;
    void run(int id);
    // Fills the list again from the applications list, with the filter and order in force.
    void refill();
    // The update with the date box's text (none: dialog 193 asks for it).
    void update(const QString& boxText);
    void updateCommands();

    QTreeWidget* list() const { return list_; }
    QLineEdit* filterEdit() const { return filter_; }
    QPushButton* button(int id) const;
    QString statusText() const { return status_->text(); }
    // Positions (in the applications list) of the selected rows.
    std::vector<int32_t> selectedPositions() const;

    // Shows an item in the current browser (0x40E).
    std::function<void(const AppMessage&)> tellBrowser;
    // Asks the update's date; none when the user cancels (tests answer it).
    std::function<std::optional<QString>()> askDate;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Filter { All, Text, Watched };
    void buildMenus();
    QWidget* buildControls();
    void sortBy(int column);
    void findInBrowser();
    void toggleWatched();
    void clearVersions();
    void deleteSelected();

    Application& app_;
    DesktopServices& services_;
    std::map<int, QAction*> commands_;
    std::map<int, QPushButton*> buttons_;
    QTreeWidget* list_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* menu_ = nullptr;
    Filter filterMode_ = Filter::All;
    QString filterText_;
    int sortColumn_ = 0;
    bool reverse_ = false;
    bool updating_ = false;  // the worker owns the list meanwhile
};

// Opens the window, or brings the open one to the front.
CApplicationsFrame* openApplicationsFrame(Application& app, DesktopServices& services,
                                          std::function<void(const AppMessage&)> tellBrowser);

}  // namespace orvanex
