// CToolBarEx: a flat tool bar whose buttons light up under the mouse and, when allowed,
// can be dragged to another place of the bar. The frames' dock areas host these bars.
#pragma once

#include <QToolBar>

namespace orvanex {

class CToolBarEx : public QToolBar {
    Q_OBJECT
  public:
    explicit CToolBarEx(const QString& title, QWidget* parent = nullptr);
    // Lets the user rearrange the buttons by dragging them.
    void setButtonsMovable(bool movable) { movable_ = movable; }
    bool buttonsMovable() const { return movable_; }
    // The index among the bar's actions where a button dropped at `pos` would land.
    int dropIndex(const QPoint& pos) const;

  signals:
    void buttonMoved(int from, int to);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void actionEvent(QActionEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void finishDrag(const QPoint& pos);
    bool movable_ = false;
    QAction* pressed_ = nullptr;
    QPoint pressPos_;
    bool dragging_ = false;
    int marker_ = -1;  // x or y of the landing mark while dragging
};

}  // namespace orvanex
