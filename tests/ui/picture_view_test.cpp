// The thumbnail grid pane over a folder of ImageMagick pictures scanned with the picture
// pass: cards painted with their thumbnail, icons and selection; the scroll bar and the
// wheel; clicks with Ctrl and Shift, keys; the context menu and its commands; the drag's
// data and the drops on marks.
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>

#include "catalog/text_codec.h"
#include "organisation/ui/marks_dialog.h"
#include "picture_windows/ui/picture_view.h"
#include "resources/commands.h"
#include "window_run.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

const std::string kConvert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";

// Stands for the picture window: passes what the application tells it on to the grid.
struct GridWindow : AppWindow {
    CPictureView* view = nullptr;
    std::vector<AppMessage> got;
    WindowKind kind() const override { return WindowKind::PictureWindow; }
    void receive(const AppMessage& m) override {
        got.push_back(m);
        if (view) view->receive(m);
    }
};

// Keeps the drags it is asked to start.
class RecordingView : public CPictureView {
  public:
    using CPictureView::CPictureView;
    std::vector<std::pair<std::optional<PictureDrag>, int>> drags;

  protected:
    void startDrag(QMimeData* mime, int count) override {
        drags.emplace_back(readPictureDrag(mime), count);
        delete mime;
    }
};

struct Opened : PictureOpener {
    std::vector<std::tuple<int32_t, int32_t, int>> calls;
    bool open(int32_t volume, int32_t itemKey, int application) override {
        calls.emplace_back(volume, itemKey, application);
        return true;
    }
};

// A program run with a volume of eight pictures (two of them the same file in two folders,
// one that is no picture at all) scanned with the picture pass.
struct PictureRun : test::WindowRun {
    fs::path photos;
    int32_t id = 0;
    GridWindow window;
    std::unique_ptr<RecordingView> view;

    PictureRun() {
        photos = dir.path() / "Photos";
        const std::vector<std::pair<std::string, std::string>> made = {
            {"rouge.png", "60x40 xc:red"},        {"vert.bmp", "40x60 xc:green"},
            {"bleu.gif", "30x30 xc:blue"},        {"jaune.png", "50x50 xc:yellow"},
            {"a/double.png", "32x32 xc:magenta"},
        };
        for (const auto& [name, recipe] : made) {
            fs::create_directories((photos / name).parent_path());
            const auto space = recipe.find(' ');
            const auto run = test::runProgram({kConvert, "-size", recipe.substr(0, space),
                                               recipe.substr(space + 1), (photos / name).string()},
                                              dir.path());
            if (run.status != 0) qFatal("convert failed");
        }
        std::ofstream(photos / "casse.png") << "pas une image du tout";
        fs::create_directories(photos / "b");
        fs::copy_file(photos / "a/double.png", photos / "b/double.png");
        fs::last_write_time(photos / "b/double.png", fs::last_write_time(photos / "a/double.png"));
        Settings& s = app().settings();
        s.scanPictures = 1;
        s.pictureTypes.fill(1);
        const ScanOutcome out = frame->scanFolder(photos);
        if (out.status != ScanOutcome::kAdded) qFatal("scan failed");
        id = out.volumeId;
        view = std::make_unique<RecordingView>(app());
        window.view = view.get();
        app().registerWindow(&window);
        view->setFrameShape(QFrame::NoFrame);
        // Four cards of size 0 (77 × 74) across, two down.
        view->resize(4 * 77 + 4 + view->verticalScrollBar()->sizeHint().width(), 2 * 74 + 2);
        view->setSubFolders(true);
        view->showVolume(id);
        view->show();
    }
    ~PictureRun() { app().unregisterWindow(&window); }

    // The keys of the items of that name, in file order.
    std::vector<int32_t> keys(const std::string& name) {
        auto reader = app().catalog().openVolume(id);
        std::vector<int32_t> found;
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemInfo info;
            if (decodeItemInfo(r, info) && fromStoredText(info.name.view()) == name)
                found.push_back(r.cursor());
            return true;
        });
        return found;
    }
    int32_t key(const std::string& name) {
        const auto k = keys(name);
        return k.empty() ? 0 : k[0];
    }
    int32_t position(const std::string& name) { return view->list().positionOf(key(name)); }
    // The top-left corner of the cell of a position shown.
    QPoint origin(int32_t p) {
        const PictureGrid& g = view->grid();
        const int32_t i = p - 1 - g.topIndex();
        const auto [x, y] = g.cellOrigin(i % g.columns(), i / g.columns());
        return {x, y};
    }
    QPoint centre(int32_t p) {
        const CellGeometry& c = view->grid().cell();
        return origin(p) + QPoint(c.width / 2 - 3, c.height / 2 - 3);
    }
    void click(int32_t p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, m, centre(p));
    }
    std::vector<int32_t> selected() { return view->grid().selectedPositions(); }
    QImage shot() { return view->viewport()->grab().toImage(); }
    // The store's index entry of an item: its byte offset in the store file.
    fs::path storeFile() {
        StoreEntry e;
        app().thumbnails().findStore(id, &e);
        return app().thumbnails().folderOf(id) / fromStoredText(e.name);
    }
};

bool near(QRgb a, QColor b, int tolerance = 40) {
    return std::abs(qRed(a) - b.red()) <= tolerance &&
           std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Whether some pixel of the area is near the colour.
bool areaHas(const QImage& image, const QRect& area, QColor colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && near(image.pixel(x, y), colour)) return true;
    return false;
}

}  // namespace

class PictureViewTest : public QObject {
    Q_OBJECT

  private slots:
    // Every picture of the volume is a card; a chosen one has its red rectangle, a
    // picture shows its own colour inside the frame, a file that is no picture its icon
    // 241, a picture whose thumbnail went missing icon 240, a duplicate icon 317.
    void cardsShowThumbnailsIconsAndTheSelection() {
        PictureRun run;
        QCOMPARE(run.view->list().count(), 7);  // casse.png is listed with its error
        // Hand-made damage to the store's index: the second copy gets the duplicate flag
        // (payload encoding bit 5), as a cleaned store keeps it; jaune.png's header size 0, an
        // entry never filled, so that it has no thumbnail to show.
        const auto copies = run.keys("double.png");
        QCOMPARE(copies.size(), size_t(2));
        const int32_t copy = copies[1], empty = run.key("jaune.png");
        const auto index = readStoreIndex(run.storeFile());
        std::fstream store(run.storeFile(), std::ios::in | std::ios::out | std::ios::binary);
        for (size_t i = 0; i < index.entries.size(); ++i) {
            const auto entry = std::streamoff(store::kIndexStart + i * store::kEntrySize);
            if (index.entries[i].itemKey() == copy) {
                store.seekp(entry + 8 + 18);
                store.put(char(index.entries[i].header.encoding | kThumbnailNoPixels));
            }
            if (index.entries[i].itemKey() == empty) {
                store.seekp(entry + 8);
                store.write("\0\0\0\0", 4);
            }
        }
        store.close();
        run.app().thumbnails().forgetIndexCache();
        run.view->reload();
        QCOMPARE(run.view->list().count(), 7);

        const int32_t red = run.position("rouge.png");
        run.click(red);
        QCOMPARE(run.selected(), std::vector<int32_t>{red});
        const QImage image = run.shot();
        const CellGeometry& c = run.view->grid().cell();
        const QRect frame(c.frame.left, c.frame.top, c.frame.width(), c.frame.height());
        const QPoint at = run.origin(red);
        // The selection: two red pixels wide from (1, 1) to (w − 6, h − 6).
        for (const QPoint p : {QPoint(1, 1), QPoint(2, c.height / 2), QPoint(c.width - 7, 20),
                               QPoint(c.width / 2, c.height - 7)})
            QVERIFY2(near(image.pixel(at + p), QColor(255, 0, 0), 0),
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        QVERIFY(near(image.pixel(at + frame.center()), Qt::red));
        // Another card has no red edge, and shows its own picture.
        const int32_t green = run.position("vert.bmp");
        QVERIFY(!near(image.pixel(run.origin(green) + QPoint(2, c.height / 2)), Qt::red, 60));
        QVERIFY(near(image.pixel(run.origin(green) + frame.center()), QColor(0, 128, 0)));

        const auto iconArea = [&](int32_t p) {
            return QRect(run.origin(p) + frame.center() - QPoint(16, 16), QSize(32, 32));
        };
        const int32_t broken = run.position("casse.png");
        QVERIFY(areaHas(image, iconArea(broken), QColor(0xd0, 0x10, 0x10)));  // icon 241
        const int32_t missing = run.view->list().positionOf(empty);
        QVERIFY(areaHas(image, iconArea(missing), QColor(0x4a, 0x6f, 0xa5)));  // icon 240
        QVERIFY(!areaHas(image, iconArea(missing), QColor(0xd0, 0x10, 0x10)));
        const int32_t duplicate = run.view->list().positionOf(copy);
        QVERIFY(areaHas(image, iconArea(duplicate), QColor(0x7e, 0xc4, 0xf0)));  // icon 317
        QVERIFY(!areaHas(image, iconArea(duplicate), QColor(255, 0, 255)));

        // 32889 on the duplicate alone finds the first copy.
        QSignalSpy found(run.view.get(), &CPictureView::selectPictureItem);
        QVERIFY(!run.view->isEnabled(cmd::kFindOriginal));
        run.click(duplicate);
        QVERIFY(run.view->isEnabled(cmd::kFindOriginal));
        run.view->run(cmd::kFindOriginal);
        QCOMPARE(found.count(), 1);
        QCOMPARE(found[0][0].toInt(), run.key("double.png"));
        QCOMPARE(found[0][1].toInt(), run.id);
    }

    // With infos, the column shows the format's badge and the numbers; the cells grow.
    void theInformationColumnShowsItsBadge() {
        PictureRun run;
        run.view->resize(800, 400);
        run.view->setShowInfos(true);
        QCOMPARE(run.view->grid().cell().width, 147);
        const QImage image = run.shot();
        const CellGeometry& c = run.view->grid().cell();
        // The PNG badge is green, the BMP one blue, at (3, 3) in the column.
        const QPoint badge(c.infoColumn.left + 3 + 2, c.infoColumn.top + 3 + 7);
        QVERIFY(near(image.pixel(run.origin(run.position("rouge.png")) + badge),
                     QColor(0x27, 0xae, 0x60)));
        QVERIFY(near(image.pixel(run.origin(run.position("vert.bmp")) + badge),
                     QColor(0x2f, 0x6d, 0xb5)));
    }

    // The bar follows the grid: disabled while the list fits, a row per step otherwise;
    // the wheel turns a line under 360 units and a page from 360 on.
    void theScrollBarAndTheWheelMoveTheGrid() {
        PictureRun run;
        QScrollBar* bar = run.view->verticalScrollBar();
        QVERIFY(!bar->isEnabled());               // 7 pictures in 4 × 2
        run.view->resize(run.view->width(), 74);  // one row: two rows to scroll
        QVERIFY(bar->isEnabled());
        QCOMPARE(bar->maximum(), 1);
        QCOMPARE(bar->pageStep(), 1);
        bar->setValue(1);
        QCOMPARE(run.view->grid().topIndex(), 4);
        const auto wheel = [&](int delta) {
            QWheelEvent e(QPointF(10, 10), run.view->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(run.view->viewport(), &e);
        };
        wheel(240);
        QCOMPARE(run.view->grid().topIndex(), 0);
        QCOMPARE(bar->value(), 0);
        wheel(-360);
        QCOMPARE(run.view->grid().topIndex(), 4);
        QCOMPARE(bar->value(), 1);
        // A category shows nothing: an empty, disabled bar.
        QSignalSpy installed(run.view.get(), &CPictureView::listInstalled);
        run.view->showCategory("Photos");
        QCOMPARE(installed.count(), 1);
        QCOMPARE(installed[0][0].toInt(), 0);
        QVERIFY(!bar->isEnabled());
        QCOMPARE(bar->maximum(), 0);
    }

    // Ctrl and Shift clicks, a click beyond the list, a double click.
    void clicksChooseAsTheGridSays() {
        PictureRun run;
        QSignalSpy chosen(run.view.get(), &CPictureView::pictureSelected);
        QSignalSpy cleared(run.view.get(), &CPictureView::informationCleared);
        QSignalSpy open(run.view.get(), &CPictureView::openCurrentPicture);
        run.click(2);
        QCOMPARE(run.selected(), std::vector<int32_t>{2});
        QVERIFY(chosen.count() >= 1);
        QCOMPARE(chosen.last()[0].toInt(), run.view->list().at(2)->itemKey);
        QCOMPARE(chosen.last()[1].toInt(), run.id);
        run.click(4, Qt::ControlModifier);
        QCOMPARE(run.selected(), (std::vector<int32_t>{2, 4}));
        run.click(4, Qt::ControlModifier);  // off again
        QCOMPARE(run.selected(), std::vector<int32_t>{2});
        run.click(2);
        run.click(5, Qt::ShiftModifier);
        QCOMPARE(run.selected(), (std::vector<int32_t>{2, 3, 4, 5}));
        QCOMPARE(run.view->currentPicture()->itemKey, run.view->list().at(5)->itemKey);
        // The eighth place is empty: the selection goes and the bar empties.
        run.click(8);
        QVERIFY(run.selected().empty());
        QCOMPARE(cleared.count(), 1);
        // A double click on a chosen cell asks for the picture to be opened.
        run.click(3);
        QMouseEvent twice(QEvent::MouseButtonDblClick, run.centre(3),
                          run.view->viewport()->mapToGlobal(run.centre(3)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(run.view->viewport(), &twice);
        QCOMPARE(open.count(), 1);
    }

    // Arrows, Shift, Ctrl+A, Home and End; Delete takes the selection out of the store.
    void keysMoveAndDeleteRemovesFromTheStore() {
        PictureRun run;
        run.view->setFocus();
        run.click(3);
        QTest::keyClick(run.view.get(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(run.selected(), (std::vector<int32_t>{2, 3}));
        QTest::keyClick(run.view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(run.selected(), (std::vector<int32_t>{2, 3, 4}));
        QTest::keyClick(run.view.get(), Qt::Key_Down);
        QCOMPARE(run.selected(), std::vector<int32_t>{7});  // 4 + 4 columns, kept to the count
        QTest::keyClick(run.view.get(), Qt::Key_Home);
        QCOMPARE(run.selected(), std::vector<int32_t>{1});
        QTest::keyClick(run.view.get(), Qt::Key_End);
        QCOMPARE(run.selected(), std::vector<int32_t>{7});
        QTest::keyClick(run.view.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(run.selected().size(), size_t(7));
        QCOMPARE(run.view->grid().rangeStart(), 7);

        run.click(1);
        run.click(2, Qt::ShiftModifier);
        const Selection gone = {{run.id, run.view->list().at(1)->itemKey},
                                {run.id, run.view->list().at(2)->itemKey}};
        QSignalSpy installed(run.view.get(), &CPictureView::listInstalled);
        QTest::keyClick(run.view.get(), Qt::Key_Delete);
        QCOMPARE(installed.count(), 1);
        QCOMPARE(installed[0][0].toInt(), 5);
        QCOMPARE(run.view->list().count(), 5);
        for (const auto& [volume, key] : gone) {
            QVERIFY(!indexedHeader(run.app().thumbnails(), {volume, key}));
            QCOMPARE(run.view->list().positionOf(key), 0);
        }
        // The picture windows hear that the volume's pictures changed.
        QVERIFY(std::any_of(run.window.got.begin(), run.window.got.end(), [&](const AppMessage& m) {
            return m.id == kVolumePicturesChanged && m.wParam == run.id;
        }));
    }

    // The right button chooses the cell and opens menu 256; its items follow the
    // selection and the "Ouvrir avec" programs; open and mask act on every selected one.
    void theContextMenuAndItsCommands() {
        PictureRun run;
        run.app().settings().openWith[1] = "/usr/bin/gimp-2.10";
        QString firstApp, secondApp;
        bool openEnabled = false, firstEnabled = true;
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions()) {
                if (a->data().toInt() == cmd::kOpen) openEnabled = a->isEnabled();
                if (a->data().toInt() == cmd::kOpenWith1) {
                    firstApp = a->text();
                    firstEnabled = a->isEnabled();
                }
                if (a->data().toInt() == cmd::kOpenWith1 + 1) secondApp = a->text();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, run.centre(3),
                                run.view->viewport()->mapToGlobal(run.centre(3)));
        QApplication::sendEvent(run.view->viewport(), &event);
        QCOMPARE(run.selected(), std::vector<int32_t>{3});
        QVERIFY(openEnabled);
        QCOMPARE(firstApp, QStringLiteral(" - "));
        QVERIFY(!firstEnabled);
        QCOMPARE(secondApp, QStringLiteral("Gimp-2"));
        const QStringList texts = [&] {
            QStringList t;
            for (QAction* a : run.view->contextMenu()->actions())
                if (!a->isSeparator()) t << a->text();
            return t;
        }();
        QVERIFY(texts.contains(QStringLiteral("&Supprimer de la base\tSuppr")));
        QVERIFY(texts.contains(QStringLiteral("Retrouver son double")));

        // Open: every selected picture, not only those from the range's start on.
        Opened opened;
        run.view->setOpener(&opened);
        run.click(5);
        run.click(2, Qt::ControlModifier);
        run.view->run(cmd::kOpen);
        QCOMPARE(opened.calls.size(), size_t(2));
        QCOMPARE(std::get<1>(opened.calls[0]), run.view->list().at(2)->itemKey);
        QCOMPARE(std::get<2>(opened.calls[0]), -1);
        run.view->run(cmd::kOpenWith1 + 1);
        QCOMPARE(std::get<2>(opened.calls.back()), 1);

        // Masking: the two leave the folder list once the windows are told.
        const int32_t masked = run.view->list().at(2)->itemKey;
        run.view->run(cmd::kToggleMasked);
        QVERIFY(run.stored(run.id, masked).masked());
        QTRY_COMPARE(run.view->list().count(), 5);
        QCOMPARE(run.view->list().positionOf(masked), 0);
    }

    // What a drag carries comes back whole; foreign or cut data is refused.
    void theDragDataRoundTrips() {
        const Selection pairs = {{17, 900}, {17, -1}, {-5, 2147483647}};
        std::unique_ptr<QMimeData> data(pictureDragData(pairs, 42));
        const auto back = readPictureDrag(data.get());
        QVERIFY(back);
        QVERIFY(back->pairs == pairs);
        QCOMPARE(back->shownMark, 42);
        QByteArray bytes = data->data(QString::fromLatin1(kPictureDragFormat));
        for (const QByteArray& bad : {bytes.left(bytes.size() - 1), bytes.left(10), bytes + "x"}) {
            QMimeData cut;
            cut.setData(QString::fromLatin1(kPictureDragFormat), bad);
            QVERIFY(!readPictureDrag(&cut));
        }
        bytes[0] = char(bytes[0] ^ 0x55);  // another process's drag
        QMimeData foreign;
        foreign.setData(QString::fromLatin1(kPictureDragFormat), bytes);
        QVERIFY(!readPictureDrag(&foreign));
        QMimeData text;
        text.setText(QStringLiteral("a.png"));
        QVERIFY(!readPictureDrag(&text));
        QVERIFY(!readPictureDrag(nullptr));
    }

    // A move of the pointer with the button held starts a drag once a range exists; a
    // drop on another mark moves the pictures there, with Ctrl copies them; a drop on the
    // mark shown changes nothing; " Sans marque" takes every mark off.
    void aDragToAMarkMovesAndWithCtrlCopies() {
        PictureRun run;
        MarkStore& marks = run.app().marks();
        const int32_t from = marks.create("Vacances", 0).id;
        const int32_t to = marks.create("Famille", 0).id;
        AppItemListener listener(run.app());
        Annotator annotator(run.app().catalog(), run.app().stores(), &listener);
        const int32_t a = run.key("rouge.png"), b = run.key("vert.bmp"), c = run.key("bleu.gif");
        QVERIFY(annotator.setMark({{run.id, a}, {run.id, b}, {run.id, c}}, from, true).ok());
        run.view->showMark(from);
        QCOMPARE(run.view->list().count(), 3);

        // No range yet: a move starts nothing.
        QTest::mousePress(run.view->viewport(), Qt::LeftButton, Qt::NoModifier, run.centre(4));
        QTest::mouseMove(run.view->viewport(), run.centre(1) + QPoint(30, 0));
        QVERIFY(run.view->drags.empty());
        QTest::mouseRelease(run.view->viewport(), Qt::LeftButton, Qt::NoModifier, run.centre(4));
        run.click(1);
        run.click(2, Qt::ControlModifier);
        QTest::mousePress(run.view->viewport(), Qt::LeftButton, Qt::NoModifier, run.centre(2));
        QMouseEvent move(QEvent::MouseMove, run.centre(2) + QPoint(25, 10),
                         run.view->viewport()->mapToGlobal(run.centre(2) + QPoint(25, 10)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(run.view->viewport(), &move);
        QCOMPARE(run.view->drags.size(), size_t(1));
        const auto& [drag, count] = run.view->drags[0];
        QCOMPARE(count, 2);
        QVERIFY(drag);
        QCOMPARE(drag->shownMark, from);
        const Selection dragged = {{run.id, run.view->list().at(1)->itemKey},
                                   {run.id, run.view->list().at(2)->itemKey}};
        QVERIFY(drag->pairs == dragged);
        // The release after a drag keeps both chosen.
        QTest::mouseRelease(run.view->viewport(), Qt::LeftButton, Qt::NoModifier, run.centre(2));
        QCOMPARE(run.selected(), (std::vector<int32_t>{1, 2}));

        QCOMPARE(run.view->dropOnMark(drag->pairs, from, false).status, EditResult::Refused);
        QVERIFY(run.view->dropOnMark(drag->pairs, to, false).ok());
        for (const auto& [volume, key] : dragged) {
            QVERIFY(marks.hasLink(volume, key, to));
            QVERIFY(!marks.hasLink(volume, key, from));
        }
        QTRY_COMPARE(run.view->list().count(), 1);  // they left the mark shown

        run.view->showMark(to);
        run.click(1);
        const Selection one = {{run.id, run.view->list().at(1)->itemKey}};
        QVERIFY(run.view->dropOnMark(one, from, true).ok());  // Ctrl: a copy
        QVERIFY(marks.hasLink(run.id, one[0].second, from));
        QVERIFY(marks.hasLink(run.id, one[0].second, to));

        QVERIFY(run.view->dropOnMark(one, PictureSource::kUnmarked, false).ok());
        QVERIFY(!marks.hasAnyMark(run.id, one[0].second));
        QVERIFY(!run.stored(run.id, one[0].second).hasMarks());
        QTRY_COMPARE(run.view->list().count(), 1);
    }
};

QTEST_MAIN(PictureViewTest)
#include "picture_view_test.moc"
