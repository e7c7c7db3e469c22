// "Autre...": the user picks one of the desktop's applications to open a file with.
#pragma once

#include <QDialog>
#include <filesystem>
#include <vector>

#include "platform/desktop_apps.h"
#include "platform/locate.h"

class QCheckBox;
class QListWidget;

namespace orvanex {

class OpenWithDialog : public QDialog {
    Q_OBJECT
  public:
    // `apps`: the installed applications; those that declare the file's type come first
    // and alone until "Afficher toutes les applications" is checked. Programs that run in
    // a terminal are greyed when `terminal` (the desktop's terminal emulator) is empty.
    OpenWithDialog(const std::filesystem::path& file, std::vector<DesktopApp> apps,
                   QWidget* parent = nullptr, std::string terminal = desktopTerminal());
    const DesktopApp* chosen() const;
    // What starts the chosen program on the file; empty when none is chosen.
    std::vector<std::string> command() const;
    QListWidget* list() const { return list_; }
    QCheckBox* showAll() const { return showAll_; }

  private:
    void fill();
    std::filesystem::path file_;
    std::vector<DesktopApp> apps_;
    std::string terminal_;
    std::vector<bool> suited_;
    QListWidget* list_;
    QCheckBox* showAll_;
};

// Opens files with the desktop's default programs, and asks which program for "Autre...".
class DesktopChooserLauncher : public Launcher {
  public:
    explicit DesktopChooserLauncher(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }
    LaunchResult open(const std::filesystem::path& file) override { return desktop_.open(file); }
    bool openWith(const std::filesystem::path& program,
                  const std::filesystem::path& file) override {
        return desktop_.openWith(program, file);
    }
    bool chooseAndOpen(const std::filesystem::path& file) override;

  private:
    DesktopLauncher desktop_;
    QWidget* owner_;
};

}  // namespace orvanex
