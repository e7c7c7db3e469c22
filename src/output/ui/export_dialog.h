// "Export des éléments de la base": what to export, which kinds and which fields, kept in
// the export settings; then the file chosen and written.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "output/export_catalog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace orvanex {

class Application;

// What the browser has selected when the command runs: the volume of level 0 and the
// deepest folder (or archive) chosen in the levels after it.
struct ExportSelection {
    int32_t volumeId = 0;  // 0: no volume selected
    QString volumeName;
    int32_t folderKey = -1;  // -1: no folder selected
    int32_t folderLevel = 0;
    QString folderName;
};

class CExportDialog : public QDialog {
    Q_OBJECT
  public:
    CExportDialog(Application& app, const ExportSelection& selection, QWidget* parent = nullptr);

    // "Exporter": the controls into the export settings, as the export reads them.
    void store();
    const ExportSettings& settings() const { return settings_; }

  private:
    void showSettings(const ExportSettings& s);

    Application& app_;
    ExportSelection selection_;
    ExportSettings settings_;
    QButtonGroup* modes_;
    std::array<QRadioButton*, 4> modeButtons_{};
    QComboBox* categories_;
    std::array<QCheckBox*, 4> kinds_{};   // Applications, Archives, Autres fichiers, Dossiers
    std::array<QCheckBox*, 8> fields_{};  // in the list's order
    QCheckBox* showLevel_;
    QCheckBox* noSubLevels_;
};

// The whole command: the dialog, the save dialog ("Catalogue.txt"), the export, and a
// message for a file that could not be written or a volume that could not be read.
// `chooseFile` stands in for the save dialog (tests); it gives an empty path for "Annuler".
using ExportFileChooser = std::function<std::filesystem::path(QWidget* parent)>;
void runExportCommand(Application& app, const ExportSelection& selection, QWidget* parent,
                      const ExportFileChooser& chooseFile = nullptr);

}  // namespace orvanex
