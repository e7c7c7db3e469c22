// orvanex: the window program.
#include <QApplication>
#include <QFile>
#include <QIcon>

#include "app/ui/shell.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanex"));
    QApplication::setDesktopFileName(QStringLiteral("orvanex"));
    // File-type icons come from the desktop's theme; without a desktop session Qt names
    // none, so the common one stands in.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    orvanex::Shell::Options options;
    // One file name: a picture library opened at the start (Qt has taken its own options).
    if (const QStringList args = QApplication::arguments(); args.size() > 1)
        options.library = QFile::encodeName(args.at(1)).toStdString();
    orvanex::Shell shell(options);
    shell.start();
    return QApplication::exec();
}
