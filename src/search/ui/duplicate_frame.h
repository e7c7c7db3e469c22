// "Recherche de doublons..." (one for the whole run) and the windows of one element's
// duplicates, "Recherche des doublons de %s" (as many as the user opens). The first
// runs the core's duplicate job behind "Recherche des doublons en cours..."; the second
// holds the results of a file search made from the element.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <map>

#include "app/application.h"
#include "output/ui/printer_chooser.h"
#include "search/duplicate_search.h"
#include "search/item_duplicates.h"
#include "search/ui/find_file_frame.h"
#include "search/ui/result_list.h"

namespace orvanex {

// "Recherche des doublons en cours...": the pair being compared, the pairs done, the
// index being built and the count, with "Stop".
class CDuplicateProgressBox : public CWorkerProgressBox {
    Q_OBJECT
  public:
    explicit CDuplicateProgressBox(QWidget* parent = nullptr);
    void run(DuplicateJob& job, ItemResultList& results,
             const std::function<void()>& running = nullptr);

    QLabel* firstLabel() const { return first_; }
    QLabel* secondLabel() const { return second_; }
    QLabel* foundLabel() const { return found_; }
    QProgressBar* pairsBar() const { return pairs_; }
    QProgressBar* indexBar() const { return index_; }

  private:
    friend class QueuedDuplicateProgress;
    QLabel* first_;
    QLabel* second_;
    QProgressBar* pairs_;
    QProgressBar* index_;
    QLabel* found_;
};

// Rows of the duplicate windows tell the browser where the item is (0x40E) and open it on
// a double-click (0x40D), as the file search's rows do.
void connectRowsToBrowser(CItemResultList* list,
                          const std::function<void(const AppMessage&)>& tellBrowser);

class CDuplicateFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    explicit CDuplicateFrame(Application& app, QWidget* parent = nullptr);
    ~CDuplicateFrame() override;

    WindowKind kind() const override { return WindowKind::Other; }
    void receive(const AppMessage& message) override;

    QAction* command(int id) const;
    void run(int id);
    // "&Rechercher": the form becomes the settings, the job runs, its results show.
    void search();
    bool loadSearch(const std::filesystem::path& file);
    bool saveSearch(const std::filesystem::path& file);
    bool exportResults(const std::filesystem::path& file);

    const DuplicateSettings& settings() const { return settings_; }
    ItemResultList& results() { return results_; }
    CResultPane* resultPane() const { return pane_; }
    QCheckBox* dateBox() const { return date_; }
    QCheckBox* sizeBox() const { return size_; }
    QCheckBox* appsOnlyBox() const { return appsOnly_; }
    QComboBox* groupList() const { return group_; }
    QComboBox* volumeList() const { return volume_; }
    QPushButton* searchButton() const { return searchButton_; }

    // Set by the shell: the messages a result row sends the browser.
    std::function<void(const AppMessage&)> tellBrowser;
    // The file dialogs (null: Qt's own).
    ChooseFile chooseFile;
    PrinterChooser choosePrinter;  // empty: the printer dialog
    // Called on the window's thread while a search runs (after the worker started).
    std::function<void()> searchRunning;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void fillGroups();
    void fillVolumes();
    void fillBoxes();
    void showResults(bool searched = false);
    QString askFile(bool save, const QString& title, const QString& name, const QString& filter);
    VolumeLookup volumeLookup();

    Application& app_;
    DuplicateSettings settings_;
    ItemResultList results_;
    bool grown_ = false;

    QCheckBox* date_;
    QCheckBox* size_;
    QCheckBox* appsOnly_;
    QComboBox* group_;
    QComboBox* volume_;
    QPushButton* searchButton_;
    QWidget* form_;
    CResultPane* pane_;
    std::map<int, QAction*> commands_;
};

class CItemDuplicatesFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    CItemDuplicatesFrame(Application& app, const ItemInfo& element, QWidget* parent = nullptr);
    ~CItemDuplicatesFrame() override;

    WindowKind kind() const override { return WindowKind::Other; }
    void receive(const AppMessage& message) override;

    // The file search made from the element, behind the file search's box (`boxParent`);
    // the window's list takes what it found.
    void search(QWidget* boxParent);
    QAction* command(int id) const;
    void run(int id);
    // Replaces the element and the list; false (the window unchanged) when the file
    // cannot be read or is not one element's duplicates whole.
    bool loadSearch(const std::filesystem::path& file);
    bool saveSearch(const std::filesystem::path& file);
    bool exportResults(const std::filesystem::path& file);

    const ItemInfo& element() const { return element_; }
    ItemResultList& results() { return results_; }
    CResultPane* resultPane() const { return pane_; }
    QLabel* headerIcon() const { return icon_; }
    QLabel* headerName() const { return name_; }

    std::function<void(const AppMessage&)> tellBrowser;
    ChooseFile chooseFile;
    PrinterChooser choosePrinter;  // empty: the printer dialog

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void showElement();
    void showResults();
    VolumeLookup volumeLookup();

    Application& app_;
    ItemInfo element_;
    ItemResultList results_;
    QLabel* icon_;
    QLabel* name_;
    CResultPane* pane_;
    std::map<int, QAction*> commands_;
};

}  // namespace orvanex
