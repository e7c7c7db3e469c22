// The window while a folder of 200 000 files is catalogued: how long the event loop ever
// waits (the progress dialog must keep repainting), how often the dialog shows new
// figures, and how soon "Stop" ends the scan. find(1) over the same tree gives the scale.
//
//   bench_gui_scan [TREE_DIR]     (offscreen unless a display is there)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "app/ui/shell.h"
#include "bench_util.h"
#include "browser/ui/scan_dialogs.h"
#include "browser/ui/volume_frame.h"

namespace fs = std::filesystem;
using namespace orvanex;

namespace {

// Every request to move a file to the trash returns false, so nothing is moved; the shell gets
// this object through options.trash.
struct NoTrash : FileTrash {
    bool moveToTrash(const fs::path&) override { return false; }
};

// Watches the event loop and the progress dialog while a scan runs.
class Watch : public QObject {
  public:
    // The largest time between two beats of the 5 ms timer. The timer fires only while the event
    // loop runs, so a gap far above 5 ms means the loop was held up for that long.
    qint64 longestGapMs = 0;
    // Counts the Paint events the filter sees on the progress dialog, without stopping any of
    // them.
    int paints = 0;

    Watch() {
        beat_.setInterval(5);
        QObject::connect(&beat_, &QTimer::timeout, this, [this] {
            // On the first beat the clock is only started. On each later beat, restart() returns
            // the time since the previous beat.
            if (clock_.isValid())
                longestGapMs = std::max(longestGapMs, clock_.restart());
            else
                clock_.start();
            // Only a modal ScanProgressDialog counts. While no such dialog is up, only the gap is
            // measured.
            if (auto* dialog =
                    qobject_cast<ScanProgressDialog*>(QApplication::activeModalWidget())) {
                // The filter is installed once for each new dialog. dialog_ is a QPointer, so it
                // becomes null when a dialog is destroyed and is not left pointing at it.
                if (dialog_ != dialog) {
                    dialog_ = dialog;
                    dialog->installEventFilter(this);
                }
                // std::exchange empties onDialog before calling it, so the callback runs only
                // once, on the first beat that finds a dialog.
                if (onDialog) std::exchange(onDialog, nullptr)(dialog);
            }
        });
        beat_.start();
    }
    std::function<void(ScanProgressDialog*)> onDialog;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false lets the dialog go on to paint normally.
        return false;
    }

  private:
    QTimer beat_;
    QElapsedTimer clock_;
    QPointer<ScanProgressDialog> dialog_;
};

}  // namespace

int main(int argc, char** argv) {
    // The 0 keeps any QT_QPA_PLATFORM the user has already set.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path tree = argc > 1 ? fs::path(argv[1]) : orvanex::bench::dataFolder() / "tree";
    if (!fs::exists(tree)) bench::generateTree(tree);
    std::string home = (fs::temp_directory_path() / "orvanex-gui-bench.XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside home's own buffer. If no folder can be made, the bench
    // exits with 1.
    if (!mkdtemp(home.data())) return 1;
    // The program's home, settings and state all go into the temporary folder, which is removed
    // before exit.
    setenv("ORVANEX_HOME", (home + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);

    QApplication qtApp(argc, argv);
    FixedAnswerPrompt no(false);
    NoTrash trash;
    Shell::Options options;
    options.prompt = &no;
    options.trash = &trash;
    options.autoScan = false;
    options.startWindow = false;
    int code = 0;
    {
        Shell shell(options);
        CVolumeFrame* frame = shell.start();
        // find is timed once over the same tree, only to give the scan time a scale.
        const double findSeconds =
            bench::timeProcess({"find", tree.c_str(), "-printf", "%P\\t%s\\t%T@\\n"});

        // A whole scan, the window serving its events all along.
        Watch whole;
        QString figures;
        int figureChanges = 0;
        QTimer sample;
        // Every 50 ms this reads the text of the dialog's QLabel named "folder". Several changes
        // inside one 50 ms period count as one.
        QObject::connect(&sample, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<ScanProgressDialog*>(QApplication::activeModalWidget()))
                if (const QLabel* folder = d->findChild<QLabel*>(QStringLiteral("folder"));
                    folder && folder->text() != figures) {
                    figures = folder->text();
                    ++figureChanges;
                }
        });
        sample.start(50);
        QElapsedTimer clock;
        clock.start();
        // The Watch timer and the sampler can only fire if events are served inside this call. If
        // nothing is served, the gap shows the whole blocked time and the counts stay at zero.
        const ScanOutcome done = frame->scanFolder(tree);
        const double scanSeconds = double(clock.elapsed()) / 1000;
        sample.stop();
        std::printf("tree: %s\n", tree.c_str());
        std::printf("window scan    %.2f s (find -printf %.2f s, ratio %.2f)%s\n", scanSeconds,
                    findSeconds, scanSeconds / findSeconds,
                    done.status == ScanOutcome::kAdded ? "" : "  SCAN FAILED");
        std::printf(
            "event loop: longest wait %lld ms; progress dialog painted %d times, its "
            "folder line changed %d times\n",
            static_cast<long long>(whole.longestGapMs), whole.paints, figureChanges);

        // "Stop" in the middle of a second scan (the walk starts after its 500 ms pause).
        Watch stopping;
        QElapsedTimer stopClock;
        stopping.onDialog = [&stopClock](ScanProgressDialog* d) {
            // The click comes 900 ms after the dialog is first seen. The single-shot timer is
            // parented to the dialog, so it is dropped if the dialog goes away first.
            QTimer::singleShot(900, d, [d, &stopClock] {
                // Stop time is counted from just before the click until scanFolder returns.
                stopClock.start();
                d->stopButton()->click();
            });
        };
        const ScanOutcome stopped = frame->scanFolder(tree);
        // The value is -1 when the click never happened, for example when the dialog was never
        // seen.
        const qint64 stopMs = stopClock.isValid() ? stopClock.elapsed() : -1;
        std::printf("Stop answered in %lld ms (target: under 1000)%s\n",
                    static_cast<long long>(stopMs),
                    stopped.status == ScanOutcome::kStopped ? "" : "  NOT STOPPED");
        // The exit code is 1 if the first scan failed, if the second did not stop, or if Stop took
        // 1000 ms or more.
        if (done.status != ScanOutcome::kAdded || stopped.status != ScanOutcome::kStopped ||
            stopMs < 0 || stopMs >= 1000)
            code = 1;
    }
    fs::remove_all(home);
    return code;
}
