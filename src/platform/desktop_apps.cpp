#include "platform/desktop_apps.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "catalog/io.h"

extern char** environ;

namespace orvanex {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> splitList(std::string_view value) {
    std::vector<std::string> out;
    std::string item;
    for (char c : value) {
        if (c == ';') {
            if (!item.empty()) out.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty()) out.push_back(item);
    return out;
}

}  // namespace

std::optional<DesktopApp> parseDesktopEntry(std::string_view text, std::string id) {
    DesktopApp app;
    app.id = std::move(id);
    bool inEntry = false, hidden = false, isApplication = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (key == "Type")
            isApplication = value == "Application";
        else if (key == "Name")
            app.name = value;
        else if (key == "Icon")
            app.icon = value;
        else if (key == "Exec")
            app.exec = value;
        else if (key == "MimeType")
            app.mimeTypes = splitList(value);
        else if ((key == "Hidden" || key == "NoDisplay") && value == "true")
            hidden = true;
        else if (key == "Terminal")
            app.terminal = value == "true";
    }
    if (!isApplication || hidden || app.exec.empty() || app.name.empty()) return std::nullopt;
    return app;
}

std::vector<std::string> execArguments(std::string_view exec, const std::string& file) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false, quoted = false, fileGiven = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = inArgument = true;
        } else if (c == ' ' || c == '\t') {
            if (inArgument) args.push_back(current);
            current.clear();
            inArgument = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            if (code == '%') {
                current += '%';
                inArgument = true;
            } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
                // The file is one argument of its own, whatever characters it holds.
                if (inArgument && !current.empty()) args.push_back(current);
                if (!fileGiven) args.push_back(file);
                fileGiven = true;
                current.clear();
                inArgument = false;
            }
            // %i, %c, %k and the deprecated codes give nothing.
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return {};
    if (inArgument) args.push_back(current);
    if (!args.empty() && !fileGiven) args.push_back(file);
    return args;
}

std::string desktopTerminal() {
    // The first executable of that name along PATH, as a shell would find it; a relative
    // entry of PATH would make the answer depend on the folder the program started in.
    const char* path = std::getenv("PATH");
    std::istringstream entries(path ? path : "");
    std::string folder;
    while (std::getline(entries, folder, ':')) {
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = folder + "/x-terminal-emulator";
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::vector<std::string> launchArguments(const DesktopApp& app, const std::string& file,
                                         const std::string& terminal) {
    std::vector<std::string> args = execArguments(app.exec, file);
    if (!app.terminal || args.empty()) return args;
    if (terminal.empty()) return {};
    // Every terminal of the alternative takes -e followed by the program and its arguments.
    args.insert(args.begin(), {terminal, "-e"});
    return args;
}

std::vector<DesktopApp> installedApplications() {
    std::vector<fs::path> dirs;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome)
        dirs.emplace_back(dataHome);
    else if (home)
        dirs.push_back(fs::path(home) / ".local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::stringstream split(list);
    for (std::string dir; std::getline(split, dir, ':');)
        if (!dir.empty()) dirs.emplace_back(dir);

    std::map<std::string, std::optional<DesktopApp>> byId;  // the first directory wins
    for (const fs::path& dir : dirs) {
        const fs::path apps = dir / "applications";
        std::error_code ec;
        for (fs::recursive_directory_iterator it(apps, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            std::string id = it->path().lexically_relative(apps).string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (byId.count(id)) continue;
            // Opened as every file of ours: a FIFO put there after the look above would
            // otherwise hang the window that lists the applications.
            FileSource in;
            std::string text;
            if (in.open(it->path())) {
                // Desktop files are small; a huge one is not an application entry.
                text.resize(size_t(std::min<uint64_t>(in.size(), 256 * 1024)));
                text.resize(in.read(text.data(), text.size()));
            }
            byId[id] = parseDesktopEntry(text, id);
        }
    }
    std::vector<DesktopApp> out;
    for (auto& [id, app] : byId)
        if (app) out.push_back(std::move(*app));
    std::sort(out.begin(), out.end(),
              [](const DesktopApp& a, const DesktopApp& b) { return a.name < b.name; });
    return out;
}

bool startDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    // The arguments go as bytes: a file name that is not UTF-8 must reach the program as it
    // is on the disk, which a trip through QString would not keep.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the program outlives us and ignores our terminal's signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return false;
    // Someone must collect its exit status, or it stays a zombie while we run.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace orvanex
