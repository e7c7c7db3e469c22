// A program run for the tests of the windows over the catalog: its own folders, drives that
// touch nothing, a prompt that says yes and keeps the errors it was shown, and a shell
// started on them with its first browser window active.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>

#include "app/ui/shell.h"
#include "browser/ui/volume_frame.h"
#include "fake_drives.h"
#include "organisation/annotations.h"
#include "test_support.h"

namespace orvanex::test {

// Answers the next modal window (of type W) with `act` once it shows.
template <typename W = QWidget>
void whenModal(std::type_identity_t<std::function<void(W*)>> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (W* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(20);
}

inline void clickButton(QWidget* dialog, const QString& text) {
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) return b->click();
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

inline void makeFile(const std::filesystem::path& p, size_t bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << std::string(bytes, 'x');
}

struct YesPrompt : UserPrompt {
    std::vector<std::string> errors;
    std::vector<std::string> asked;  // the questions, in order
    bool answer = true;
    bool ask(std::string_view, std::string_view text) override {
        asked.emplace_back(text);
        return answer;
    }
    void error(std::string_view, std::string_view t) override { errors.emplace_back(t); }
};

struct NoTrash : FileTrash {
    bool moveToTrash(const std::filesystem::path& p) override { return std::filesystem::remove(p); }
};

struct WindowRun {
    TempDir dir;
    std::map<std::string, std::string> env;
    YesPrompt prompt;
    NoTrash trash;
    FakeDrives drives;
    std::unique_ptr<Shell> shell;
    CVolumeFrame* frame = nullptr;
    int64_t now = 1700000000;

    // `tweak` changes the shell's options before it starts (the run's folder at hand).
    explicit WindowRun(
        const std::function<void(Shell::Options&, const std::filesystem::path&)>& tweak = {}) {
        env = {{"ORVANEX_HOME", (dir.path() / "home").string()},
               {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
               {"XDG_STATE_HOME", (dir.path() / "state").string()}};
        Shell::Options o;
        o.prompt = &prompt;
        o.trash = &trash;
        o.drives = &drives;
        o.getenv = [this](const char* n) -> const char* {
            auto it = env.find(n);
            return it == env.end() ? nullptr : it->second.c_str();
        };
        o.clock = [this] { return now++; };
        o.scanStartDelay = std::chrono::milliseconds(0);
        o.autoScan = false;
        o.startWindow = false;
        if (tweak) tweak(o, dir.path());
        shell = std::make_unique<Shell>(o);
        frame = shell->start();
        frame->resize(760, 420);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
    }
    Application& app() { return shell->app(); }
    BrowserModel& model() { return frame->view()->model(); }
    // Scans a folder of files (name, size) made under the run's folder; the volume's id.
    int32_t scan(const std::string& folder,
                 const std::vector<std::pair<std::string, size_t>>& files) {
        for (const auto& [name, size] : files) makeFile(dir.path() / folder / name, size);
        const ScanOutcome out = frame->scanFolder(dir.path() / folder);
        return out.status == ScanOutcome::kAdded ? out.volumeId : 0;
    }
    // Down from the selected volume until the deepest level's current element is a file.
    void walkToFirstFile() {
        CCatalogList* rows = frame->view()->panes()[0]->rows();
        rows->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rows->window()));
        rows->setFocus();
        QVERIFY(rows->hasFocus());
        while (model().info(model().deepestLevel(), 1).kind() != kKindDocument)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    }
    // (volume, item key) of the browser's current element, -1 for the volume itself.
    ItemPair currentPair() {
        BrowserModel& m = model();
        const LevelList& l0 = m.level(0);
        const int deepest = m.deepestLevel();
        const LevelList& l = m.level(deepest);
        return {l0.elements[size_t(l0.current - 1)].key,
                deepest == 0 ? -1 : l.elements[size_t(l.current - 1)].key};
    }
    std::string currentName() {
        const int level = model().deepestLevel();
        const LevelList& l = model().level(level);
        return l.current ? model().info(level, l.current).displayName() : std::string();
    }
    // The item's record as the volume file holds it now.
    ItemInfo stored(int32_t volume, int32_t key) {
        ItemInfo info;
        auto reader = app().catalog().openVolume(volume);
        if (reader && reader->seek(key)) decodeItemInfo(*reader, info);
        return info;
    }
};

}  // namespace orvanex::test
