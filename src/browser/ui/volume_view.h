// CVolumeView: the browser's levels side by side, each a pane with its header, its count
// line and its rows, over the browser model.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QWidget>
#include <array>

#include "browser/browser_model.h"

namespace orvanex {

// CLevelDisplay: one column of the browser.
class CLevelDisplay : public QWidget {
    Q_OBJECT
  public:
    explicit CLevelDisplay(bool first, QWidget* parent = nullptr);
    QComboBox* combo() const { return combo_; }
    QLabel* header() const { return header_; }
    QLabel* count() const { return count_; }
    QListWidget* rows() const { return rows_; }
    int level = -1;

  private:
    QComboBox* combo_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* count_;
    QListWidget* rows_;
};

class CVolumeView : public QWidget {
    Q_OBJECT
  public:
    CVolumeView(Catalog& catalog, const Settings& settings, QWidget* parent = nullptr);
    BrowserModel& model() { return model_; }
    // Shows the model again: the visible levels in their panes.
    void refresh();
    const std::array<CLevelDisplay*, 5>& panes() const { return panes_; }

  signals:
    // The selection or the visible levels changed.
    void changed();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fillFirstHeader();
    void fillPane(CLevelDisplay* pane, int level);
    void rowChosen(CLevelDisplay* pane, int row);

    Catalog& catalog_;
    BrowserModel model_;
    std::array<CLevelDisplay*, 5> panes_{};
    bool filling_ = false;
};

}  // namespace orvanex
