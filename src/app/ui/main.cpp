// orvanex: the window program.
#include <QApplication>
#include <QIcon>

#include "app/ui/shell.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanex"));
    QApplication::setDesktopFileName(QStringLiteral("orvanex"));
    // File-type icons come from the desktop's theme; without a desktop session Qt names
    // none, so the common one stands in.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    orvanex::Shell shell({});
    shell.start();
    return QApplication::exec();
}
