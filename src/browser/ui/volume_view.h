// CVolumeView: the browser's levels side by side, each a pane with its header, its count
// line and its rows, over the browser model.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "browser/browser_model.h"
#include "browser/ui/scroll_list.h"

namespace orvanex {

// CLevelDisplay: one column of the browser.
class CLevelDisplay : public QWidget {
    Q_OBJECT
  public:
    CLevelDisplay(BrowserModel& model, bool first, QWidget* parent = nullptr);
    QComboBox* combo() const { return combo_; }
    QLabel* header() const { return header_; }
    QLabel* count() const { return count_; }
    CCatalogList* rows() const { return rows_; }
    int level = -1;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    QComboBox* combo_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* count_;
    CCatalogList* rows_;
};

class CVolumeView : public QWidget {
    Q_OBJECT
  public:
    CVolumeView(Catalog& catalog, const Settings& settings, QWidget* parent = nullptr);
    BrowserModel& model() { return model_; }
    // Shows the model again: the visible levels in their panes.
    void refresh();
    const std::array<CLevelDisplay*, 5>& panes() const { return panes_; }
    // Where an item's "L:\\a\\b" path is on the mounted drives (set by the window); none
    // when its drive is not there. Applications show their own icon through it.
    std::function<std::optional<std::filesystem::path>(const std::string&)> realPath;

  signals:
    // The selection or the visible levels changed.
    void changed();
    // The user asks to open the current element (double-click, Enter).
    void openRequested();
    // A right-click on a pane: on an element of `level` (row 0: on no element).
    void contextMenuRequested(int level, int32_t row, const QPoint& globalPos);
    // Delete released over a pane's current element.
    void deleteRequested(int level, bool definitive);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // Right and Left go to the next and the previous level.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void fillFirstHeader();
    void fillPane(CLevelDisplay* pane, int level);
    void layoutPanes();
    void rowChosen(CLevelDisplay* pane, int32_t row);
    void moveAcross(int step);
    QPixmap programIcon(int level, int32_t row);

    Catalog& catalog_;
    BrowserModel model_;
    std::array<CLevelDisplay*, 5> panes_{};
    bool filling_ = false;
    std::map<std::pair<int32_t, int32_t>, QPixmap> programIcons_;
};

}  // namespace orvanex
