#include "browser/ui/volume_frame.h"

#include <QEvent>
#include <QStatusBar>

namespace orvanex {

CVolumeFrame::CVolumeFrame(Application& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      view_(new CVolumeView(app.catalog(), app.settings(), this)),
      summary_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Orvanex"));
    setCentralWidget(view_);
    statusBar()->addWidget(summary_, 1);
    resize(900, 560);
    app_.registerWindow(this);
}

CVolumeFrame::~CVolumeFrame() {
    app_.unregisterWindow(this);
}

void CVolumeFrame::receive(const AppMessage& message) {
    view_->model().receive(message);
    view_->refresh();
}

void CVolumeFrame::setSummaryText(const std::string& text) {
    summary_->setText(QString::fromStdString(text));
}

void CVolumeFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) app_.setActiveFrame(this);
    QMainWindow::changeEvent(event);
}

}  // namespace orvanex
