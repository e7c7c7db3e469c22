// The "Préférences" sheet (command 32879 of the browser): its four pages show the settings
// as the sheet opens and give them back only on OK, after the checks the command line's
// `prefs set` applies too.
#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "app/application.h"
#include "app/preferences.h"
#include "browser/ui/desktop_services.h"
#include "scanner/drives.h"

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;

namespace orvanex {

class CPreferencesSheet : public QDialog {
    Q_OBJECT
  public:
    // `drives`: the drives present, from the drives layer; the others keep their choice.
    CPreferencesSheet(const Settings& settings, const std::vector<Drive>& drives,
                      QWidget* parent = nullptr);

    // The settings with the pages' values, once OK has been accepted.
    const Settings& edited() const { return edited_; }

    QTabWidget* tabs() const { return tabs_; }
    // The control of that number on the page of that index (0 "Générales" ... 3 "Images").
    template <typename W>
    W* control(int page, int number) const {
        return pageWidget(page)->findChild<W*>(QStringLiteral("c%1").arg(number));
    }
    QWidget* pageWidget(int page) const;

  public slots:
    // Checks the delay first: out of range, the sheet says so and stays open.
    void accept() override;

  private:
    QWidget* generalPage(const Settings& s);
    QWidget* scanningPage(const Settings& s);
    QWidget* autoScanningPage(const Settings& s, const std::vector<Drive>& drives);
    QWidget* picturesPage(const Settings& s);
    using FlagMember = uint8_t Settings::*;
    // A check box of a page showing the setting `member`, taken back on OK.
    QCheckBox* flag(QWidget* parent, QBoxLayout* layout, int number, const char* text,
                    const Settings& s, FlagMember member);
    void chooseProgram(int n);
    void showSliderLabel();

    Settings edited_;
    std::vector<std::pair<QCheckBox*, FlagMember>> flags_;
    QTabWidget* tabs_;
    QButtonGroup* levels_ = nullptr;
    std::array<QPushButton*, 4> programButtons_{};
    std::array<std::string, 4> programs_;  // stored text, as the setting holds it
    QListWidget* drives_ = nullptr;
    QLineEdit* delay_ = nullptr;
    QSlider* size_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    int shownSize_ = 0;  // the slider's position as the sheet opened
    QListWidget* types_ = nullptr;
};

// The sheet over `parent`; on OK the settings take its values and the windows that show
// them follow.
void runPreferences(Application& app, DesktopServices& services, QWidget* parent);
// The browsers follow changed browser options and the picture windows changed picture
// options (message 0x41F, and the picture windows' own commands brought into line).
void applyPreferenceChanges(Application& app, const PreferenceChanges& changes);

}  // namespace orvanex
