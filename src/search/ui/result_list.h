// The pieces every search window shares: the item result list control over an
// ItemResultList, the pane that carries it with the "affiner" row and the status text, and
// the "&Résultat" menu. The duplicate and volume searches reuse them with their own names,
// filters and texts.
#pragma once

#include <QAbstractTableModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <map>

#include "search/found_item.h"
#include "search/volume_search.h"

class QMenuBar;

namespace orvanex {

// A thin table over the list: the rows shown, their column texts and icons.
class ItemResultModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    ItemResultModel(ItemResultList& list, VolumeLookup volumes, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // Every change of the list goes through here, so that the view never reads rows
    // that are gone.
    void change(const std::function<void()>& edit);
    const VolumeLookup& volumes() const { return volumes_; }

  private:
    ItemResultList& list_;
    VolumeLookup volumes_;
};

// What the item and the volume lists share: five columns at their widths, the sorted
// column's triangle in its header, a click on a header sorting by that column (again:
// reversed), one row selected at a time. The pane below drives either through this.
class CResultListBase : public QTreeView {
    Q_OBJECT
  public:
    using QTreeView::QTreeView;

    void reload() { changeRows({}); }
    virtual void sortByColumn(int column) = 0;
    virtual void setFilter(const QString& text) = 0;
    virtual std::string filterText() const = 0;
    virtual size_t shownRows() const = 0;
    // The row's rectangle in the viewport (for clicks and tests).
    QRect rowRect(int row) const;

  protected:
    // Set up once the model is in place.
    void setUpColumns(const int (&widths)[5]);
    void showSortIndicator(int column, bool ascending);
    virtual void changeRows(const std::function<void()>& edit) = 0;
};

class CItemResultList : public CResultListBase {
    Q_OBJECT
  public:
    CItemResultList(ItemResultList& list, VolumeLookup volumes, QWidget* parent = nullptr);

    ItemResultList& list() { return list_; }
    ItemResultModel* resultModel() const { return model_; }
    // Changes the list (new results, cleared); rows, order and triangle follow.
    void change(const std::function<void()>& edit);
    void sortByColumn(int column) override;
    void setFilter(const QString& text) override;
    std::string filterText() const override { return list_.filter(); }
    size_t shownRows() const override { return list_.rowCount(); }

    // A row became the selected one / was double-clicked (the browser is told: 0x40E and
    // 0x40D).
    std::function<void(const FoundItem&)> rowSelected;
    std::function<void(const FoundItem&)> rowActivated;

  protected:
    void changeRows(const std::function<void()>& edit) override { change(edit); }

  private:
    ItemResultList& list_;
    ItemResultModel* model_;
};

// The found volumes as rows: name, total, free and used space in MB, label; the drive
// kind's picture (a small removable medium as a diskette) with the marks overlay.
class VolumeResultModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    VolumeResultModel(VolumeResultList& list, VolumeLookup volumes, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void change(const std::function<void()>& edit);
    const VolumeLookup& volumes() const { return volumes_; }

  private:
    VolumeResultList& list_;
    VolumeLookup volumes_;
};

class CVolumeResultList : public CResultListBase {
    Q_OBJECT
  public:
    CVolumeResultList(VolumeResultList& list, VolumeLookup volumes, QWidget* parent = nullptr);

    VolumeResultList& list() { return list_; }
    VolumeResultModel* resultModel() const { return model_; }
    void change(const std::function<void()>& edit);
    void sortByColumn(int column) override;
    void setFilter(const QString& text) override;
    std::string filterText() const override { return list_.filter(); }
    size_t shownRows() const override { return list_.rowCount(); }

    // A row became the selected one: the browser shows that volume (0x40F).
    std::function<void(uint32_t volumeId)> rowSelected;

  protected:
    void changeRows(const std::function<void()>& edit) override { change(edit); }

  private:
    VolumeResultList& list_;
    VolumeResultModel* model_;
};

// The list with its filter row (edit field, "affiner", "Tout afficher") and the status
// text under it.
class CResultPane : public QWidget {
    Q_OBJECT
  public:
    CResultPane(ItemResultList& list, VolumeLookup volumes, QWidget* parent = nullptr);
    CResultPane(VolumeResultList& list, VolumeLookup volumes, QWidget* parent = nullptr);

    // The item list; null in a pane of volumes.
    CItemResultList* listControl() const { return qobject_cast<CItemResultList*>(list_); }
    CVolumeResultList* volumeList() const { return qobject_cast<CVolumeResultList*>(list_); }
    CResultListBase* anyList() const { return list_; }
    QLineEdit* filterEdit() const { return filter_; }
    QToolButton* refineButton() const { return refine_; }
    QPushButton* showAllButton() const { return showAll_; }
    QLabel* statusLabel() const { return status_; }
    // The list was filled again: filter row and count follow.
    void reload();
    // The height of the filter row (the window grows by it on its first search).
    int filterRowHeight() const;

  private:
    CResultPane(CResultListBase* list, QWidget* parent);
    void updateButtons();
    void updateStatus();

    CResultListBase* list_;
    QWidget* filterRow_;
    QLineEdit* filter_;
    QToolButton* refine_;
    QPushButton* showAll_;
    QLabel* status_;
};

// "&Résultat": "&Imprimer", "E&xporter", separator, "&Enregistrer la recherche", "&Charger une
// recherche", separator, "&Fermer" (32793-32797). `withExport` false leaves "E&xporter" out
// (the picture search). Each action carries its command number and calls `run` with it.
std::map<int, QAction*> addResultMenu(QMenuBar* bar, const std::function<void(int)>& run,
                                      bool withExport = true);

// The status text: "%d élément(s) trouvé(s)."
QString foundCountText(size_t count);

}  // namespace orvanex
