// Printing from the windows: the dialog "Impression du catalogue", the printer dialog, the
// modeless box "Impression en cours" with its "Annuler", and the print commands of the
// browser, the result windows and the picture windows. The page engine does the rest.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/export_catalog.h"
#include "output/print/print_job.h"
#include "output/ui/export_dialog.h"
#include "output/ui/printer_chooser.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;

namespace orvanex {

class Application;
class ItemResultList;
class VolumeResultList;
struct PictureList;
class PictureLibrary;

// "Impression du catalogue": what to print, which kinds and which of the five columns,
// kept in the print settings. Offers what the browser has chosen, as the export does.
class CPrintCatalogDialog : public QDialog {
    Q_OBJECT
  public:
    CPrintCatalogDialog(Application& app, const ExportSelection& selection,
                        QWidget* parent = nullptr);

    // "Imprimer": the controls into the print settings.
    void store();
    const PrintSettings& settings() const { return settings_; }

  private:
    void showSettings(const PrintSettings& s);

    Application& app_;
    ExportSelection selection_;
    PrintSettings settings_;
    QButtonGroup* modes_;
    std::array<QRadioButton*, 4> modeButtons_{};
    QComboBox* categories_;
    std::array<QCheckBox*, 4> kinds_{};   // Applications, Archives, Autres fichiers, Dossiers
    std::array<QCheckBox*, 5> fields_{};  // Taille, Version, Date de Création, Date de Modif., Type
    QCheckBox* noSubLevels_;
};

// "Impression en cours": the printer, the document and the page being printed; "Annuler"
// stops the job (the document is aborted) and closes the box. Modeless: it lives while the
// job runs and is kept alive by the job's pumping.
class CPrintProgress : public QDialog, public PrintObserver {
    Q_OBJECT
  public:
    explicit CPrintProgress(QWidget* parent = nullptr);
    void setJob(PrintJob* job) { job_ = job; }

    void documentBegun(const std::string& printer, const std::string& document) override;
    void pageBegun(int page) override;
    void documentEnded() override;
    void pump() override;

    QPushButton* cancelButton() const { return cancel_; }
    QLabel* pageLabel() const { return page_; }

  signals:
    void pageShown(int page);

  private:
    PrintJob* job_ = nullptr;
    QLabel* printer_;
    QLabel* document_;
    QLabel* page_;
    QPushButton* cancel_;
};

// Tests watch each progress box as it opens (to press its "Annuler").
extern std::function<void(CPrintProgress&)> printProgressOpened;

// (A PrinterChooser left empty is the system's printer dialog, which keeps printing to a PDF
// file.)

// 57607 "&Imprimer...": the dialog above, the printer dialog, then the catalog printed with
// `window` disabled, and enabled and raised afterwards.
void runPrintCatalogCommand(Application& app, const ExportSelection& selection, QWidget* window,
                            const PrinterChooser& choose = nullptr);
// "&Imprimer" of the file, duplicate and one-element duplicate windows: the list as it is
// displayed, with the columns size, modification date, type and volume whatever the print
// settings say (they are left as they were).
void printFoundItems(Application& app, const ItemResultList& list, QWidget* window,
                     const PrinterChooser& choose = nullptr);
// "&Imprimer" of the volume search window, with the print settings as they stand.
void printVolumeResults(Application& app, const VolumeResultList& list, QWidget* window,
                        const PrinterChooser& choose = nullptr);
// "&Imprimer" (32896), "Im&primer la sélection" (32897, `selectionOnly`) of the picture
// windows and "&Imprimer" of the picture search window (`fromSearch`): the picture list,
// its selection bits as the grid keeps them. Both are copied first: printing lets events
// in, and a catalog reload meanwhile builds the grid's list and selection again.
void printPictureList(Application& app, const PictureList& list, std::vector<uint8_t> selectionBits,
                      bool selectionOnly, bool fromSearch, QWidget* window,
                      const PrinterChooser& choose = nullptr);
// "&Imprimer" (32901) of a picture library window: its entries in order, as picture cells
// under the window's title; those without pixels take no cell.
void printLibrary(const PictureLibrary& library, const std::string& title, QWidget* window,
                  const PrinterChooser& choose = nullptr);

}  // namespace orvanex
