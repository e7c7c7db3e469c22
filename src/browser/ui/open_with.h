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
    // and alone until "Afficher toutes les applications" is checked.
    OpenWithDialog(const std::filesystem::path& file, std::vector<DesktopApp> apps,
                   QWidget* parent = nullptr);
    const DesktopApp* chosen() const;
    QListWidget* list() const { return list_; }
    QCheckBox* showAll() const { return showAll_; }

  private:
    void fill();
    std::vector<DesktopApp> apps_;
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
