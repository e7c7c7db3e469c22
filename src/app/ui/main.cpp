// orvanex: the window program.
#include <QApplication>
#include <QFile>
#include <QIcon>

#include "app/ui/shell.h"
#include "app/ui/start_file.h"
#include "browser/ui/volume_frame.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanex"));
    QApplication::setDesktopFileName(QStringLiteral("fr.quillmoor.Orvanex"));
    // File-type icons come from the desktop's theme; without a desktop session Qt names
    // none, so the common one stands in.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    orvanex::Shell::Options options;
    // One file name (Qt has taken its own options): a volume file of the catalog is shown,
    // anything else is opened as a picture library.
    std::filesystem::path volumeFile;
    if (const QStringList args = QApplication::arguments(); args.size() > 1) {
        const std::filesystem::path file = QFile::encodeName(args.at(1)).toStdString();
        if (orvanex::isVolumeFile(file))
            volumeFile = file;
        else
            options.library = file;
    }
    orvanex::Shell shell(options);
    orvanex::CVolumeFrame* frame = shell.start();
    if (frame && !volumeFile.empty()) orvanex::showVolumeFile(shell.app(), *frame, volumeFile);
    return QApplication::exec();
}
