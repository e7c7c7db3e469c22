// orvanex: the window program.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "app/application.h"
#include "browser/ui/volume_frame.h"
#include "platform/trash.h"

namespace {

using namespace orvanex;

class MessageBoxPrompt : public UserPrompt {
  public:
    bool ask(std::string_view title, std::string_view text) override {
        return QMessageBox::question(
                   nullptr, QString::fromUtf8(title.data(), qsizetype(title.size())),
                   QString::fromUtf8(text.data(), qsizetype(text.size()))) == QMessageBox::Yes;
    }
    void error(std::string_view title, std::string_view text) override {
        QMessageBox::critical(nullptr, QString::fromUtf8(title.data(), qsizetype(title.size())),
                              QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
};

// "Posted" messages go through the event loop; a window closed meanwhile gets nothing.
class QueuedPoster : public MessagePoster {
  public:
    Application* app = nullptr;
    void post(AppWindow* window, const AppMessage& message) override {
        QMetaObject::invokeMethod(
            qApp,
            [this, window, message] {
                const auto& open = app->windows();
                if (std::find(open.begin(), open.end(), window) != open.end())
                    window->receive(message);
            },
            Qt::QueuedConnection);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanex"));
    MessageBoxPrompt prompt;
    DesktopTrash trash;
    QueuedPoster poster;
    Application app({prompt, trash, poster, nullptr, nullptr});
    poster.app = &app;
    app.startUp();
    // Browser windows delete themselves when closed; the run ends with the last one.
    auto* frame = new CVolumeFrame(app);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    if (app.settings().browserMax)
        frame->showMaximized();
    else
        frame->show();
    const int result = QApplication::exec();
    // Windows still waiting to be deleted go before the application object they use.
    for (QWidget* w : QApplication::topLevelWidgets()) delete w;
    app.endRun();
    return result;
}
