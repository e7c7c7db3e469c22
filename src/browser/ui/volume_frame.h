// CVolumeFrame: a browser window. It registers with the application, shows the catalog
// summary in its status bar and passes the catalog's notifications to its view.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <map>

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
    // The menu command of that number (resources/commands.h); null when there is none.
    QAction* command(int id) const;
    // Enables and checks the commands as the view and the application stand now.
    void updateCommands();

    // The information bar's fields (dialog 297): name, volume, size, type, dates, version.
    QWidget* infoBar() const { return infoBar_; }
    QString infoField(const char* name) const;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildMenus();
    QAction* add(QMenu* menu, int id, const QString& text, bool built = true);
    void run(int id);
    bool hasCurrent() const;

    std::map<int, QAction*> commands_;
    Application& app_;
    CVolumeView* view_;
    QLabel* summary_;
    QWidget* infoBar_ = nullptr;
    void buildInfoBar();
    void refreshInfoBar();
    void place();
};

}  // namespace orvanex
