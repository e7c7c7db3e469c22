#include "platform/trash.h"

#include <QFile>
#include <QString>

namespace orvanex {

bool DesktopTrash::moveToTrash(const std::filesystem::path& path) {
    // Qt writes the .trashinfo record and picks the trash of the file's own file system.
    return QFile::moveToTrash(QString::fromStdString(path.string()));
}

}  // namespace orvanex
