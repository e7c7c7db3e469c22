// The picture pass's dialog: the preview strip over thumbnails the readers made of pictures
// that ImageMagick drew, the fields with the names decoded, the preview box and its
// setting, and a pass that is stopped or ends by itself.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "pictures/picture_reader.h"
#include "pictures/ui/picture_scan_dialog.h"
#include "test_support.h"
#include "ui/window_run.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

// ImageMagick as Debian installs it.
const std::string kConvert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";

// One test picture: the file name it was written under, the colour it was filled with, the size it
// was drawn at and the thumbnail the reader made of it, so the tests can feed the dialog real
// thumbnails and then check names and colours against what was drawn.
struct Drawn {
    QString name;
    QColor colour;
    QSize size;  // of the picture drawn
    ThumbnailImage thumbnail;
};

// Six pictures of one colour each, of sizes above and below the 96-pixel square, read back
// as the pass reads them (thumbnails of at most 128 pixels).
std::vector<Drawn> drawPictures(const fs::path& folder) {
    // Each row gives the colour twice: the ImageMagick name handed to convert and the QColor the
    // grabbed pixels are compared with. Qt::green is full green, which ImageMagick calls "lime".
    const struct {
        const char* name;
        const char* colour;
        QColor rgb;
        QSize size;
    } rows[] = {
        {"rouge.bmp", "red", Qt::red, {200, 100}},
        {"vert.tga", "lime", Qt::green, {40, 30}},
        {"bleu.bmp", "blue", Qt::blue, {60, 180}},
        {"jaune.bmp", "yellow", Qt::yellow, {96, 96}},
        {"cyan.tga", "cyan", Qt::cyan, {120, 110}},
        {"magenta.bmp", "magenta", Qt::magenta, {50, 50}},
    };
    std::vector<Drawn> out;
    for (const auto& r : rows) {
        const fs::path path = folder / r.name;
        // "-size WxH xc:colour" makes a canvas of one plain colour, and "-type TrueColor" asks for
        // a full-colour file rather than a palette one. Any non-zero exit stops the whole run and
        // prints convert's error output.
        const auto run = test::runProgram(
            {kConvert, "-size",
             std::to_string(r.size.width()) + "x" + std::to_string(r.size.height()),
             std::string("xc:") + r.colour, "-type", "TrueColor", path.string()},
            folder);
        if (run.status != 0) qFatal("convert: %s", run.err.c_str());
        // The reader is chosen from the path, so .bmp and .tga each go through their own reader.
        // An empty optional after makeThumbnail means that reader could not read the file.
        auto reader = createReader(path);
        std::optional<ThumbnailImage> image;
        reader->makeThumbnail(128, &image);
        if (!image) qFatal("no thumbnail of %s", r.name);
        // The names in the table are plain ASCII, so reading them as Latin-1 gives the same text.
        out.push_back({QString::fromLatin1(r.name), r.rgb, r.size, std::move(*image)});
    }
    return out;
}

// Allows a difference of up to 19 in each channel, so small colour changes from decoding or
// scaling still match. Alpha is ignored.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 20 && std::abs(a.green() - b.green()) < 20 &&
           std::abs(a.blue() - b.blue()) < 20;
}

// Posted events are delivered before the event loop runs, so what the progress reports posted has
// reached the widgets before the checks that follow.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace

// Each slot builds its own dialog or pass, so no Settings or window state is shared between tests.
class PictureScanDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void fivePreviewsThenTheSixthScrollsTheStrip() {
        test::TempDir dir;
        const std::vector<Drawn> pictures = drawPictures(dir.path());
        Settings settings;
        // Starts with the preview box ticked; with 0 the strip would be hidden and no previews
        // added.
        settings.pictureScanPrev = 1;
        CPictureScanDialog dialog(settings);
        dialog.show();
        CPreviewStrip* strip = dialog.strip();
        // Each previewName call names the thumbnail passed by the preview call that follows it.
        for (size_t i = 0; i < 5; ++i) {
            dialog.reports().previewName(pictures[i].name.toStdString());
            dialog.reports().preview(pictures[i].thumbnail);
        }
        settle();
        QCOMPARE(strip->count(), 5);
        QCOMPARE(strip->names(),
                 QStringList({"rouge.bmp", "vert.tga", "bleu.bmp", "jaune.bmp", "cyan.tga"}));
        QCOMPARE(strip->scrolled(), 0);
        // Larger pictures are fitted into the 96-pixel square of their 110-pixel cell,
        // smaller ones keep their size, both centred.
        QCOMPARE(strip->pictureRect(0), QRect(7, 4 + 24, 96, 48));
        // The 40×30 picture keeps its size in the second cell: x = 110 + 7 + (96 − 40) / 2, y = 4
        // + (96 − 30) / 2.
        QCOMPARE(strip->pictureRect(1), QRect(110 + 7 + 28, 4 + 33, 40, 30));
        QCOMPARE(strip->pictureRect(2).height(), 96);
        // The 60×180 picture is about 32 pixels wide once fitted, so rounding may leave its centre
        // one pixel off the cell's centre at 220 + 55.
        QVERIFY(std::abs(strip->pictureRect(2).center().x() - (220 + 55)) <= 1);
        // 96×96 fills the square exactly, with no offset inside it.
        QCOMPARE(strip->pictureRect(3), QRect(330 + 7, 4, 96, 96));

        // The sixth preview drops the oldest one. The strip still holds five cells and has
        // scrolled by one cell width of 110.
        dialog.reports().previewName(pictures[5].name.toStdString());
        dialog.reports().preview(pictures[5].thumbnail);
        settle();
        QCOMPARE(strip->count(), 5);
        QCOMPARE(strip->names(),
                 QStringList({"vert.tga", "bleu.bmp", "jaune.bmp", "cyan.tga", "magenta.bmp"}));
        QCOMPARE(strip->scrolled(), 110);
        // What shows: each cell holds its own picture, the newest at the right, names below.
        const QImage shown = strip->grab().toImage();
        // Cell n now holds picture n + 1, because "rouge.bmp" has left the strip. Only the centre
        // pixel of each picture is sampled.
        for (int cell = 0; cell < 5; ++cell) {
            const QColor got = shown.pixelColor(strip->pictureRect(cell).center());
            QVERIFY2(near(got, pictures[size_t(cell) + 1].colour),
                     qPrintable(QStringLiteral("cell %1: %2").arg(cell).arg(got.name())));
        }
        // The 50×50 picture keeps its size in the last cell: offsets of (96 − 50) / 2 = 23 in both
        // directions.
        QCOMPARE(strip->pictureRect(4), QRect(440 + 7 + 23, 4 + 23, 50, 50));
    }

    void fieldsShowDecodedNamesAndSteppedBars() {
        Settings settings;
        settings.pictureScanPrev = 1;
        CPictureScanDialog dialog(settings);
        dialog.show();
        const PictureScanProgress& r = dialog.reports();
        // The test expects this Windows-1252 volume name to appear as "Photos d'été", so the label
        // changes the case as well as the encoding.
        r.volume("PHOTOS D'\xC9T\xC9");
        r.total(1234);
        r.file("C:\\Vacances\\\xE9t\xE9 \xE0 S\xE8te.jpg", "12 K", "JPG");
        // 37 shows as 35, and 42 of the overall bar shows as 40; in both cases the value drops to
        // the multiple of five below it.
        r.fileBar(37);
        r.written(3, 42);
        r.previewName("\xC9glise.bmp");
        settle();
        QCOMPARE(dialog.volumeLabel()->text(), QStringLiteral("Photos d'été"));
        QCOMPARE(dialog.fileLabel()->toolTip(), QStringLiteral("C:\\Vacances\\été à Sète.jpg"));
        QCOMPARE(dialog.fileLabel()->text(), QStringLiteral("C:\\Vacances\\été à Sète.jpg"));
        QCOMPARE(dialog.sizeLabel()->text(), QStringLiteral("12 K"));
        QCOMPARE(dialog.typeLabel()->text(), QStringLiteral("JPG"));
        // The total is shown with a space between groups of thousands: 1234 becomes "1 234".
        QCOMPARE(dialog.totalLabel()->text(), QStringLiteral("1 234"));
        QCOMPARE(dialog.writtenLabel()->text(), QStringLiteral("3"));
        QCOMPARE(dialog.fileBar()->value(), 35);
        QCOMPARE(dialog.overallBar()->value(), 40);
        // A name Windows-1252 cannot hold is kept as UTF-8 behind its marker.
        r.file("C:\\\xEF\xBB\xBF\xE5\x86\x99\xE7\x9C\x9F\\\xEF\xBB\xBF\xE6\x97\xA5.png", "1 K",
               "PNG");
        settle();
        QCOMPARE(dialog.fileLabel()->toolTip(), QStringLiteral("C:\\写真\\日.png"));
        QCOMPARE(dialog.fileBar()->value(), 0);  // a new file starts its bar again

        // The smallest thumbnail: a header for 1×1 followed by three bytes for its single pixel.
        // Its size field holds the whole byte count.
        ThumbnailImage image;
        image.bytes.resize(kThumbnailHeaderSize + 3);
        ThumbnailHeader h;
        h.thumbWidth = h.thumbHeight = 1;
        h.size = int32_t(image.bytes.size());
        h.write(image.bytes.data());
        r.preview(image);
        settle();
        // The strip takes the name given by the earlier previewName call.
        QCOMPARE(dialog.strip()->names(), QStringList({QStringLiteral("Église.bmp")}));
    }

    void theBoxHidesTheStripKeepsTheSettingAndResizes() {
        Settings settings;
        settings.pictureScanPrev = 1;
        CPictureScanDialog dialog(settings);
        dialog.show();
        settle();
        const int tall = dialog.height();
        QVERIFY(dialog.previewBox()->isChecked());
        // The preview flag is what the pass reads to know whether to make previews, so the box
        // state must reach it as well as the setting.
        QVERIFY(dialog.control().preview.load());

        dialog.previewBox()->click();
        QCOMPARE(settings.pictureScanPrev, uint8_t(0));
        QVERIFY(!dialog.control().preview.load());
        QVERIFY(dialog.strip()->isHidden());
        // QTRY because the dialog shrinks after a relayout, and it must lose at least the strip's
        // height.
        QTRY_VERIFY(dialog.height() <= tall - dialog.strip()->height());
        // Thumbnails already on their way are not added while the box is off.
        ThumbnailImage image;
        // A thumbnail of header bytes only, sent while the box is off, must not add a cell.
        image.bytes.resize(kThumbnailHeaderSize);
        dialog.reports().preview(image);
        settle();
        QCOMPARE(dialog.strip()->count(), 0);

        dialog.previewBox()->click();
        QCOMPARE(settings.pictureScanPrev, uint8_t(1));
        QVERIFY(dialog.control().preview.load());
        // Ticking the box again brings the dialog back to its first height exactly.
        QTRY_COMPARE(dialog.height(), tall);

        // The setting off opens the dialog without the strip and tells the pass so.
        settings.pictureScanPrev = 0;
        // A new dialog reads the setting when it is built, so with 0 both its box and the pass
        // flag start off.
        CPictureScanDialog closed(settings);
        closed.show();
        settle();
        QVERIFY(!closed.previewBox()->isChecked());
        QVERIFY(!closed.control().preview.load());
        QVERIFY(closed.strip()->isHidden());
        QVERIFY(closed.height() < tall);
    }

    void stopAsksThePassToEndAndTheDialogWaitsForIt() {
        Settings settings;
        std::atomic<bool> sawCancel{false}, returned{false};
        bool upAfterStop = false, stopDisabled = false;
        // The callback runs once the modal scan dialog is up, while the pass below is still
        // running.
        test::whenModal<CPictureScanDialog>([&](CPictureScanDialog* dialog) {
            // The pass has reported: Stop is pressed while it still runs.
            QTRY_COMPARE(dialog->writtenLabel()->text(), QStringLiteral("1"));
            dialog->stopButton()->click();
            QTest::qWait(50);
            // 50 ms after Stop, the pass is still in its 200 ms sleep, so the dialog must still be
            // showing, with Stop greyed out.
            upAfterStop = dialog->isVisible();
            stopDisabled = !dialog->stopButton()->isEnabled();
        });
        runPictureScanDialog(nullptr, settings,
                             [&](const PictureScanProgress& p, PictureScanControl& c) {
                                 p.total(10);
                                 p.written(1, 10);
                                 // The pass spins until cancel is set. It cannot stop by itself,
                                 // so only the Stop button ends it.
                                 while (!c.cancel.load())
                                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 sawCancel = true;
                                 // A pass ends its picture before it stops.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                 p.written(2, 20);  // silenced: the flag is set
                                 returned = true;
                             });
        // runPictureScanDialog returns only after the pass has returned and no modal dialog is
        // left.
        QVERIFY(sawCancel.load());
        QVERIFY(returned.load());
        QVERIFY(upAfterStop);
        QVERIFY(stopDisabled);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void theDialogClosesWhenThePassReturns() {
        Settings settings;
        settings.pictureScanPrev = 1;
        std::atomic<int> calls{0};
        bool sawPreviewWanted = false;
        // Nobody presses anything: the pass's end alone closes the dialog.
        runPictureScanDialog(nullptr, settings,
                             [&](const PictureScanProgress& p, PictureScanControl& c) {
                                 ++calls;
                                 // At the start of the pass, preview follows the setting of 1 and
                                 // cancel has not been set.
                                 sawPreviewWanted = c.preview.load() && !c.cancel.load();
                                 // A burst of 1000 bar reports, after which the pass returns and
                                 // the dialog closes with no click.
                                 for (int i = 0; i < 1000; ++i) p.fileBar(i % 101);
                             });
        QCOMPARE(calls.load(), 1);
        QVERIFY(sawPreviewWanted);
        // A run without the box being touched leaves the setting as it was.
        QCOMPARE(settings.pictureScanPrev, uint8_t(1));
    }

    void thePreparationBoxShowsWithTheWaitCursorWhileTheJobRuns() {
        bool shown = false, modeless = false, waitCursor = false;
        int pumps = 0;
        // Everything is checked from inside the job: the box is visible and not modal, and the
        // wait cursor is set. After the return, both are gone.
        runWithPreparationBox(nullptr, [&](const std::function<void()>& pump) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() &&
                    w->windowTitle() == QStringLiteral("Mise à jour d'un volume...")) {
                    shown = true;
                    modeless = !w->isModal();
                }
            waitCursor = QApplication::overrideCursor() &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            // The job calls pump three times; the test checks only that the job, not the box,
            // counts the calls.
            for (int i = 0; i < 3; ++i, ++pumps) pump();
        });
        QVERIFY(shown);
        QVERIFY(modeless);
        QVERIFY(waitCursor);
        QCOMPARE(pumps, 3);
        QVERIFY(!QApplication::overrideCursor());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!(w->isVisible() &&
                      w->windowTitle() == QStringLiteral("Mise à jour d'un volume...")));
    }
};

// Creates the QApplication and runs each private slot in turn, with the _data rows where they are
// given.
QTEST_MAIN(PictureScanDialogTest)
#include "picture_scan_dialog_test.moc"
