// CVolumeFrame: a browser window. It registers with the application, shows the catalog
// summary in its status bar and passes the catalog's notifications to its view.
#pragma once

#include <QLabel>
#include <QMainWindow>

#include "app/application.h"
#include "browser/ui/volume_view.h"

namespace orvanex {

class CVolumeFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    explicit CVolumeFrame(Application& app, QWidget* parent = nullptr);
    ~CVolumeFrame() override;

    WindowKind kind() const override { return WindowKind::Browser; }
    void receive(const AppMessage& message) override;
    void setSummaryText(const std::string& text) override;
    CVolumeView* view() const { return view_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    Application& app_;
    CVolumeView* view_;
    QLabel* summary_;
};

}  // namespace orvanex
