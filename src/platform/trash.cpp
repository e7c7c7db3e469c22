#include "platform/trash.h"

#include <QFile>
#include <QString>

#include "catalog/io.h"

namespace fs = std::filesystem;

namespace orvanex {

std::string percentEncodeTrashPath(std::string_view path) {
    // The characters a URL may carry as they are (RFC 2396's alphanumerics and "-._~"),
    // and "/", which separates the folders; every other byte as %XX.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                           (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~' ||
                           b == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

namespace {

// Qt 6.4 writes the Path line of the .trashinfo record as the raw path, where the
// freedesktop.org trash wants it percent-encoded: file managers then restore a name with
// a space, "%" or an accent to the wrong place. The record is written again, encoded,
// when it holds the raw path (a Qt that encodes it is left alone).
void encodeTrashInfoPath(const fs::path& inTrash, const fs::path& original) {
    const fs::path info =
        inTrash.parent_path().parent_path() / "info" / (inTrash.filename().string() + ".trashinfo");
    FileSource source;
    constexpr uint64_t kMaxInfoSize = 64 * 1024;  // a path and a date
    if (!source.open(info) || source.size() > kMaxInfoSize) return;
    std::string text(size_t(source.size()), '\0');
    if (!source.readExact(text.data(), text.size())) return;
    const size_t start = text.starts_with("Path=") ? 0 : text.find("\nPath=");
    if (start == std::string::npos) return;
    const size_t value = start + (text[start] == '\n' ? 6 : 5);
    const size_t end = std::min(text.find('\n', value), text.size());
    const std::string raw = text.substr(value, end - value);
    if (raw != original.string() && raw != fs::absolute(original).lexically_normal().string())
        return;
    text.replace(value, end - value, percentEncodeTrashPath(raw));
    AtomicFileWriter writer;
    if (writer.open(info) && writer.write(text.data(), text.size())) writer.commit();
}

}  // namespace

bool DesktopTrash::moveToTrash(const std::filesystem::path& path) {
    // Qt picks the trash of the file's own file system and writes the .trashinfo record;
    // afterwards the file's name is its name inside the trash.
    QFile file(QString::fromStdString(path.string()));
    if (!file.moveToTrash()) return false;
    encodeTrashInfoPath(file.fileName().toStdString(), path);
    return true;
}

}  // namespace orvanex
