// The picture window over a whole program run: folders of ImageMagick pictures scanned as
// volumes, their stores written as the picture pass writes them, and the window's trees,
// bars, commands and settings as the user meets them. Only what the grid's header
// promises is used of the grid, so that these tests hold for any grid behind it.
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QtTest>

#include "browser/ui/info_window.h"
#include "picture_windows/picture_commands.h"
#include "picture_windows/ui/picture_frame.h"
#include "picture_windows/ui/picture_run.h"
#include "picture_windows/ui/thumbnail_pane.h"
#include "resources/commands.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

using test::PictureRun;

// Returns the first direct child whose column-0 text matches, or null. Folder items exist only
// once their parent has been expanded.
QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

}  // namespace

class PictureFrameTest : public QObject {
    Q_OBJECT

  private slots:
    // Rows for `pictureWindowRect`. Unplaced, a 630 × 450 window is centred in 1920 × 1080:
    // (1920−630)/2 = 645 and (1080−450)/2 = 315. Each window already at a candidate spot pushes
    // the next one 30 pixels down and right (645, 675, 705). A work area smaller than 630 × 450 is
    // used whole. A stored rectangle outside the work area keeps its size but moves to the area's
    // corner.
    void placementRule_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QList<QPoint>>("others");
        QTest::addColumn<QRect>("expected");
        const QRect big(0, 0, 1920, 1080), none;
        QTest::newRow("first, centred")
            << none << big << QList<QPoint>{} << QRect(645, 315, 630, 450);
        QTest::newRow("small screen: the work area")
            << none << QRect(0, 20, 600, 400) << QList<QPoint>{} << QRect(0, 20, 600, 400);
        QTest::newRow("second at the same place")
            << none << big << QList<QPoint>{{645, 315}} << QRect(675, 345, 630, 450);
        QTest::newRow("third beside two")
            << none << big << QList<QPoint>{{645, 315}, {675, 345}} << QRect(705, 375, 630, 450);
        QTest::newRow("stored") << QRect(100, 50, 500, 300) << big << QList<QPoint>{}
                                << QRect(100, 50, 500, 300);
        QTest::newRow("stored on a screen that is gone")
            << QRect(3000, 2000, 500, 300) << big << QList<QPoint>{} << QRect(0, 0, 500, 300);
    }
    void placementRule() {
        QFETCH(QRect, stored);
        QFETCH(QRect, work);
        QFETCH(QList<QPoint>, others);
        QFETCH(QRect, expected);
        // A null `QRect` stands for no stored place. Otherwise right and bottom become exclusive,
        // since `QRect::right()` is left + width − 1: (100, 50, 500, 300) becomes {100, 50, 600,
        // 350}.
        const WindowRect r = stored.isNull() ? WindowRect{}
                                             : WindowRect{stored.left(), stored.top(),
                                                          stored.right() + 1, stored.bottom() + 1};
        QCOMPARE(pictureWindowRect(r, work, std::vector<QPoint>(others.begin(), others.end())),
                 expected);
    }

    // The first window is 630 × 450 and centred on its screen's available area. The next one is
    // moved by the window offset. A closed window's place is stored and the next window opens
    // there.
    void windowsOpenAtTheirPlaceAndKeepItOnClose() {
        PictureRun run;
        CPictureFrame* first = run.open();
        // A first start shows the window's three bars, as it does the browser's.
        QVERIFY(first->toolBar()->isVisibleTo(first));
        QVERIFY(first->infoBar()->isVisibleTo(first));
        QVERIFY(first->statusBar()->isVisibleTo(first));
        QCOMPARE(first->geometry().size(), QSize(630, 450));
        QCOMPARE(first->geometry().center(), first->screen()->availableGeometry().center());
        CPictureFrame* second = run.open();
        QCOMPARE(second->geometry().topLeft(),
                 first->geometry().topLeft() + QPoint(kPictureWindowOffset, kPictureWindowOffset));
        // The splitter's left column starts at 35 % of the width.
        QCOMPARE(first->splitter()->sizes().front(), 630 * 35 / 100);
        second->setGeometry(40, 60, 500, 320);
        second->close();
        // Stored as left, top, right, bottom: 40 + 500 = 540 and 60 + 320 = 380.
        QCOMPARE(run.app().settings().picturePos, (WindowRect{40, 60, 540, 380}));
        CPictureFrame* third = run.open();
        QCOMPARE(third->geometry(), QRect(40, 60, 500, 320));
    }

    // The third argument `false` scans the "vide" volume without writing its store. The labels
    // then read "aucune image", "1 image" or "2 images" after the capitalised name. Choosing a
    // scanned folder item sets folder mode, and the store's count fills the grid.
    void volumeLabelsTellTheStoresCounts() {
        PictureRun run;
        const int32_t none = run.volume("vide", {{"a.png", "20x20"}}, false);
        const int32_t one = run.volume("une", {{"a.png", "20x20"}});
        const int32_t two = run.volume("deux", {{"a.png", "20x20"}, {"b.bmp", "30x10"}});
        CPictureFrame* w = run.open();
        CPictureVolumeView* tree = w->volumeTree();
        QCOMPARE(tree->volumeItem(none)->text(0), QStringLiteral("Vide - aucune image"));
        QCOMPARE(tree->volumeItem(one)->text(0), QStringLiteral("Une - 1 image"));
        QCOMPARE(tree->volumeItem(two)->text(0), QStringLiteral("Deux - 2 images"));
        // A volume without a store shows an empty grid.
        tree->setCurrentItem(run.scanned(w, none, "vide"));
        QCOMPARE(w->grid()->source().mode, PictureSource::kFolder);
        QCOMPARE(w->grid()->list().count(), 0);
        tree->setCurrentItem(run.scanned(w, two, "deux"));
        QCOMPARE(w->grid()->list().count(), 2);
        QVERIFY(w->statusText().endsWith(QStringLiteral(" - 2 affichée(s)")));
    }

    // Folders are read only when expanded. Until then an item holds a single "Folder" dummy whose
    // data is −1, and only an item with sub-folders gets one. Collapsing the volume moves the
    // selection and the grid's source up to the volume's folder and puts the dummy back.
    void foldersAreReadWhenOpened() {
        PictureRun run;
        const int32_t id = run.volume(
            "photos", {{"top.png", "20x20"}, {"sub/a.png", "10x10"}, {"sub/inner/b.png", "8x8"}});
        CPictureFrame* w = run.open();
        QTreeWidgetItem* top = w->volumeTree()->volumeItem(id);
        QCOMPARE(top->childCount(), 1);
        QCOMPARE(top->child(0)->text(0), QStringLiteral("Folder"));
        QCOMPARE(top->child(0)->data(0, CPictureVolumeView::kDataRole).toInt(), -1);
        QTreeWidgetItem* volume = run.scanned(w, id, "photos");
        QCOMPARE(volume->text(0), QStringLiteral("Photos"));
        QCOMPARE(volume->childCount(), 1);
        QCOMPARE(volume->child(0)->text(0), QStringLiteral("Folder"));
        volume->setExpanded(true);
        QTreeWidgetItem* sub = childNamed(volume, QStringLiteral("Sub"));
        QVERIFY(sub);
        QCOMPARE(volume->childCount(), 1);
        QCOMPARE(sub->data(0, CPictureVolumeView::kDataRole).toInt(), run.key(id, "sub"));
        QCOMPARE(sub->childCount(), 1);  // its dummy: it has a folder
        sub->setExpanded(true);
        QTreeWidgetItem* inner = childNamed(sub, QStringLiteral("Inner"));
        QVERIFY(inner);
        QCOMPARE(inner->childCount(), 0);
        // A folder chosen shows its own pictures; closing the volume takes the selection
        // up to it and leaves a dummy in place of the folders.
        w->volumeTree()->setCurrentItem(inner);
        QCOMPARE(w->grid()->source().mode, PictureSource::kFolder);
        QCOMPARE(w->grid()->list().count(), 1);
        volume->setExpanded(false);
        QCOMPARE(w->volumeTree()->currentItem(), volume);
        QCOMPARE(w->grid()->source().mode, PictureSource::kFolder);
        QCOMPARE(w->grid()->source().itemKey, run.key(id, "photos"));
        QCOMPARE(volume->childCount(), 1);
        QCOMPARE(volume->child(0)->text(0), QStringLiteral("Folder"));
    }

    // The volume tree and the mark tree each keep their own current item across switches.
    // Switching to marks stores view-by 1 and disables its own command. The mark tree lists
    // "Marques", the two special items, then each mark, labelled with its favourite slot.
    // `QTRY_COMPARE` waits for the label to follow a slot change.
    void volumesAndMarksKeepBothSelections() {
        PictureRun run;
        const int32_t id = run.volume("photos", {{"a.png", "20x20"}, {"b.png", "30x30"}});
        const int32_t mark = run.app().marks().create("Vacances", 0).id;
        run.app().marks().addLink(id, run.key(id, "a.png"), mark);
        run.app().favourites().toggle(3, mark);
        CPictureFrame* w = run.open();
        QVERIFY(!w->byMarks());
        // The whole volume's pictures, its folders' included.
        w->run(cmd::kToggleSubFolders);
        QVERIFY(w->grid()->subFolders());
        w->volumeTree()->setCurrentItem(w->volumeTree()->volumeItem(id));
        QCOMPARE(w->grid()->source().mode, PictureSource::kVolume);

        w->run(cmd::kPicturesByMarks);
        QVERIFY(w->byMarks());
        QCOMPARE(run.app().settings().pictureViewBy, 1);
        QVERIFY(!w->command(cmd::kPicturesByMarks)->isEnabled());
        auto* stack = static_cast<QStackedWidget*>(w->splitter()->widget(0));
        QCOMPARE(stack->currentWidget(), w->markTree());
        // The marks' tree: root, the two special items first, the mark with its slot.
        QTreeWidgetItem* root = w->markTree()->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("Marques"));
        QVERIFY(root->isExpanded());
        QCOMPARE(root->child(0)->text(0), QStringLiteral("  Toutes les images"));
        QCOMPARE(root->child(1)->text(0), QStringLiteral(" Sans marque"));
        QCOMPARE(root->child(2)->text(0), QStringLiteral("Vacances - Ctrl+3"));
        QCOMPARE(w->grid()->source().mark, PictureSource::kAllPictures);
        // "  Toutes les images" is current after the switch and lists both pictures; the mark
        // lists only the linked a.png.
        QCOMPARE(w->grid()->list().count(), 2);
        w->markTree()->setCurrentItem(root->child(2));
        QCOMPARE(w->grid()->source().mark, mark);
        QCOMPARE(w->grid()->list().count(), 1);

        w->run(cmd::kPicturesByVolumes);
        QCOMPARE(stack->currentWidget(), w->volumeTree());
        QCOMPARE(w->volumeTree()->currentItem(), w->volumeTree()->volumeItem(id));
        QCOMPARE(w->grid()->source().mode, PictureSource::kVolume);
        QCOMPARE(w->grid()->list().count(), 2);
        w->run(cmd::kPicturesByMarks);
        QCOMPARE(w->markTree()->currentItem(), root->child(2));
        QCOMPARE(w->grid()->source().mark, mark);

        // Renamed or taken out of its slot, the mark's label follows.
        run.app().favourites().toggle(3, mark);
        QTRY_COMPARE(root->child(2)->text(0), QStringLiteral("Vacances"));
    }

    // The six sizes run from 48 to 256 pixels. Each window's grid keeps its own size, while the
    // settings hold the last one chosen in any window. Closing a window writes its size back, so
    // the next window opens with the closed window's size.
    void eachWindowStoresItsOwnSizeOnClose() {
        PictureRun run;
        CPictureFrame* a = run.open();
        CPictureFrame* b = run.open();
        QCOMPARE(a->sizeBox()->count(), 6);
        QCOMPARE(a->sizeBox()->itemText(0), QStringLiteral("48 x 48 pixels"));
        QCOMPARE(a->sizeBox()->itemText(5), QStringLiteral("256 x 256 pixels"));
        emit a->sizeBox()->activated(3);
        QCOMPARE(a->grid()->sizeIndex(), 3);
        QCOMPARE(run.app().settings().displayThumbnailSize, 3u);
        emit b->sizeBox()->activated(5);
        QCOMPARE(run.app().settings().displayThumbnailSize, 5u);
        QCOMPARE(a->grid()->sizeIndex(), 3);
        a->updateCommands();
        QCOMPARE(a->sizeBox()->currentIndex(), 3);
        a->close();
        QCOMPARE(run.app().settings().displayThumbnailSize, 3u);
        // The next window opens at the size the closed one had.
        QCOMPARE(run.open()->grid()->sizeIndex(), 3);
    }

    // `canPrint(false)` means the whole list and `canPrint(true)` only the selection. Commands
    // follow them only after `updateCommands`, which is why it is called before the command
    // checks. The info bar shows "Aucune sélection" until a picture is announced through
    // `pictureSelected`.
    void emptyListDisablesPrintingAndClearsTheBar() {
        PictureRun run;
        const int32_t id = run.volume("photos", {{"a.png", "20x10"}, {"b.png", "30x30"}});
        CPictureFrame* w = run.open();
        // A category (or nothing) chosen: an empty list.
        QCOMPARE(w->grid()->list().count(), 0);
        QVERIFY(!w->canPrint(false));
        QVERIFY(!w->canPrint(true));
        QVERIFY(!w->command(cmd::kPrintPictures)->isEnabled());
        QVERIFY(!w->command(cmd::kPrintPictureSelection)->isEnabled());
        QCOMPARE(w->infoField("name"), QStringLiteral("Aucune sélection"));
        QVERIFY(w->statusText().endsWith(QStringLiteral(" - 0 affichée(s)")));
        // The library commands are always there.
        QVERIFY(w->command(cmd::kNewLibrary)->isEnabled());
        QVERIFY(w->command(cmd::kOpenLibrary)->isEnabled());

        w->volumeTree()->setCurrentItem(run.scanned(w, id, "photos"));
        QVERIFY(w->canPrint(false));
        QVERIFY(!w->canPrint(true));
        w->updateCommands();
        QVERIFY(w->command(cmd::kPrintPictures)->isEnabled());
        QVERIFY(!w->command(cmd::kPrintPictureSelection)->isEnabled());
        QCOMPARE(w->infoField("name"), QStringLiteral("Aucune sélection"));
        // A picture chosen: its record's texts and the store's picture text.
        QVERIFY(w->grid()->selectItem(run.key(id, "a.png")));
        // Selecting the item alone does not fill the info bar; the signal the grid emits is what
        // updates it.
        emit w->grid()->pictureSelected(run.key(id, "a.png"), id);
        QVERIFY(w->canPrint(true));
        QVERIFY(w->command(cmd::kPrintPictureSelection)->isEnabled());
        QCOMPARE(w->infoField("name"), QStringLiteral("A.png"));
        QCOMPARE(w->infoField("type"), QStringLiteral("Fichier PNG"));
        const auto header = indexedHeader(run.app().thumbnails(), {id, run.key(id, "a.png")});
        QVERIFY(header);
        // The picture text takes the width and height from the scan (20x10) and the bit depth from
        // the store's header.
        QCOMPARE(w->infoField("infos"), QStringLiteral("20x10 - %1bits/pixel").arg(header->depth));
    }

    // A chosen category shows its counts in the info bar. "Photos" holds no volume and one
    // sub-category ("Anciennes"). The window is activated and the tree focused before choosing,
    // and `QTRY_COMPARE` waits for the bar to update.
    void categoryShowsItsCountsInTheBar() {
        PictureRun run;
        run.app().catalog().addCategory(run.app().catalog().root() / "Photos");
        run.app().catalog().addCategory(run.app().catalog().root() / "Photos" / "Anciennes");
        CPictureFrame* w = run.open();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTreeWidgetItem* photos =
            w->volumeTree()->categoryItem(run.app().catalog().root() / "Photos");
        QVERIFY(photos);
        w->volumeTree()->setFocus();
        w->volumeTree()->setCurrentItem(photos);
        QTRY_COMPARE(w->infoField("type"), QStringLiteral("Catégorie"));
        QCOMPARE(w->infoField("name"), QStringLiteral("Photos"));
        QCOMPARE(w->infoField("infos"), QStringLiteral("0 volume(s) - 1 sous-catégorie(s)"));
        QCOMPARE(w->grid()->source().mode, PictureSource::kCategory);
    }

    // Deleting a volume's pictures is enabled only when a volume is chosen. The first refusal
    // keeps the store, and the acceptance drops it and refreshes both windows. A third run finds
    // no store and asks nothing, so the prompt count stays at two.
    void deletingAVolumesPicturesAsksFirst() {
        PictureRun run;
        const int32_t id = run.volume("photos", {{"a.png", "20x20"}, {"b.png", "30x30"}});
        CPictureFrame* w = run.open();
        CPictureFrame* other = run.open();
        w->run(cmd::kToggleSubFolders);
        QVERIFY(!w->command(cmd::kDeleteVolumePictures)->isEnabled());
        w->volumeTree()->setCurrentItem(w->volumeTree()->volumeItem(id));
        QVERIFY(w->command(cmd::kDeleteVolumePictures)->isEnabled());
        // A folder volume is read again by scanning its folder, never by this update.
        QVERIFY(!w->command(cmd::kUpdateVolumePictures)->isEnabled());

        run.prompt.answer = false;
        w->run(cmd::kDeleteVolumePictures);
        QCOMPARE(run.prompt.asked.size(), size_t(1));
        QCOMPARE(run.prompt.asked[0], std::string(kDropStoreText));
        QVERIFY(run.app().thumbnails().findStore(id));
        QCOMPARE(w->grid()->list().count(), 2);

        run.prompt.answer = true;
        w->run(cmd::kDeleteVolumePictures);
        QVERIFY(!run.app().thumbnails().findStore(id));
        QCOMPARE(w->grid()->list().count(), 0);
        QCOMPARE(w->volumeTree()->volumeItem(id)->text(0), QStringLiteral("Photos - aucune image"));
        // `VolumePicturesChanged` reached the other window at once.
        QCOMPARE(other->volumeTree()->volumeItem(id)->text(0),
                 QStringLiteral("Photos - aucune image"));
        // Without a store there is nothing more to ask.
        w->run(cmd::kDeleteVolumePictures);
        QCOMPARE(run.prompt.asked.size(), size_t(2));
    }

    // A drag is offered to the mark tree as enter and move events at an item's centre. The move's
    // acceptance tells whether the item takes the drop. Children 0 and 1 of the root are the
    // special items, so the mark "Famille" is child 2. The drop links the picture to the mark,
    // flags its stored record as marked, and clears the drawn target.
    void picturesDroppedOnAMarkGetIt() {
        PictureRun run;
        const int32_t id = run.volume("photos", {{"a.png", "20x20"}});
        const int32_t key = run.key(id, "a.png");
        const int32_t mark = run.app().marks().create("Famille", 0).id;
        CPictureFrame* w = run.open();
        w->resize(800, 500);
        w->run(cmd::kPicturesByMarks);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        CPictureMarkView* tree = w->markTree();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QTreeWidgetItem* famille = root->child(2);
        QTreeWidgetItem* all = root->child(0);

        std::unique_ptr<QMimeData> data(pictureDragData({{id, key}}, 0));
        const auto moveOver = [&](QTreeWidgetItem* item) {
            QDragEnterEvent enter(tree->visualItemRect(item).center(),
                                  Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(tree->viewport(), &enter);
            QDragMoveEvent move(tree->visualItemRect(item).center(),
                                Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(tree->viewport(), &move);
            return move.isAccepted();
        };
        // "  Toutes les images" takes no drop; a mark does, and is drawn as the target.
        QVERIFY(!moveOver(all));
        QVERIFY(!tree->dropTarget());
        QVERIFY(moveOver(famille));
        QCOMPARE(tree->dropTarget(), famille);
        // Anything that is not a drag of pictures is refused.
        QMimeData text;
        text.setText(QStringLiteral("a.png"));
        QDragMoveEvent foreign(tree->visualItemRect(famille).center(), Qt::CopyAction, &text,
                               Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &foreign);
        QVERIFY(!foreign.isAccepted());

        // Passes over the mark again so the tree has the drop target set when the drop arrives.
        moveOver(famille);
        QDropEvent drop(tree->visualItemRect(famille).center(), Qt::CopyAction | Qt::MoveAction,
                        data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        QVERIFY(run.app().marks().hasLink(id, key, mark));
        QVERIFY(run.stored(id, key).hasMarks());
        QVERIFY(!tree->dropTarget());
    }

    // A zero value shows as "-" inside a resolution pair. Pixel sizes keep their zeros ("640x0")
    // unless both are zero. With nothing known, every field is "-".
    void infoWindowShowsThePicturePane_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("hres");
        QTest::addColumn<int>("vres");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("colours");
        QTest::addColumn<QString>("resolution");
        QTest::newRow("all known") << 640 << 480 << 24 << 300 << 150 << "640x480 pixels"
                                   << "24 bits/pixel"
                                   << "300x150 dpi";
        QTest::newRow("horizontal only") << 640 << 0 << 8 << 72 << 0 << "640x0 pixels"
                                         << "8 bits/pixel"
                                         << "72x- dpi";
        QTest::newRow("vertical only") << 0 << 10 << 1 << 0 << 96 << "0x10 pixels"
                                       << "1 bits/pixel"
                                       << "-x96 dpi";
        QTest::newRow("nothing known") << 0 << 0 << 0 << 0 << 0 << "-"
                                       << "-"
                                       << "-";
    }
    void infoWindowShowsThePicturePane() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, depth);
        QFETCH(int, hres);
        QFETCH(int, vres);
        QFETCH(QString, image);
        QFETCH(QString, colours);
        QFETCH(QString, resolution);
        // Only the header's size, depth and resolution fields are set; the item info is empty.
        ThumbnailHeader h;
        h.width = int16_t(width);
        h.height = int16_t(height);
        h.depth = uint8_t(depth);
        h.hres = int16_t(hres);
        h.vres = int16_t(vres);
        const PicturePaneTexts t = picturePaneTexts(ItemInfo{}, h);
        QCOMPARE(t.image, image);
        QCOMPARE(t.colours, colours);
        QCOMPARE(t.resolution, resolution);
    }

    // A picture opens the info window on its thumbnail pane, which shows the scan's size and
    // format. The file size shows as a plain number up to 1023 bytes, else as whole kilobytes: 2
    // 500 bytes gives "2K". A text document gets no thumbnail pane.
    void infoWindowOfAPictureOpensOnItsPane() {
        PictureRun run;
        const int32_t id = run.volume("photos", {{"a.png", "40x30"}, {"notes.txt", "1x1"}});
        const int32_t key = run.key(id, "a.png");
        CInfoWindow* window = CInfoWindow::open(run.app(), {id, key});
        QVERIFY(window);
        QVERIFY(window->thumbnail());
        QCOMPARE(window->thumbnail()->state(), CThumbnailPane::kPicture);
        QCOMPARE(window->field("image"), QStringLiteral("40x30 pixels"));
        QCOMPARE(window->field("format"), QStringLiteral("PNG"));
        QCOMPARE(window->field("resolution"), QStringLiteral("-"));
        const uint64_t bytes = fs::file_size(run.dir.path() / "photos" / "a.png");
        QCOMPARE(window->field("file"),
                 bytes <= 1023 ? QString::number(bytes) : QStringLiteral("%1K").arg(bytes / 1024));
        QVERIFY(!window->thumbnail()->pictureRect().isEmpty());
        QVERIFY(window->windowTitle().endsWith(QStringLiteral("A.png")));
        window->close();
        // Any other document keeps the item's particulars.
        CInfoWindow* text = CInfoWindow::open(run.app(), {id, run.key(id, "notes.txt")});
        QVERIFY(text && !text->thumbnail());
    }

    // Each row sets a header's status and encoding bytes and names the pane state the record must
    // give.
    void thumbnailPaneStates_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("state");
        QTest::newRow("read error") << 0x03 << 0 << int(CThumbnailPane::kReadError);
        QTest::newRow("duplicate") << 0 << 0xA0 << int(CThumbnailPane::kDuplicate);
        // A GIF's variant code shares the duplicate flag's bit, but in the status byte.
        QTest::newRow("gif") << 0x30 << 0x80 << int(CThumbnailPane::kPicture);
    }
    void thumbnailPaneStates() {
        QFETCH(int, status);
        QFETCH(int, encoding);
        QFETCH(int, state);
        // A pane without any record reports no thumbnail before a record is set.
        CThumbnailPane pane;
        pane.setRecord(std::nullopt);
        QCOMPARE(pane.state(), CThumbnailPane::kNoThumbnail);
        ThumbnailHeader h;
        h.status = uint8_t(status);
        h.encoding = uint8_t(encoding);
        ThumbnailRecord record;
        // The record holds just a header, written into bytes sized to the header's size, so the
        // state comes from those two bytes alone.
        record.bytes.resize(kThumbnailHeaderSize);
        h.write(record.bytes.data());
        pane.setRecord(record);
        QCOMPARE(int(pane.state()), state);
    }

    // The browser's command opens one picture window, which becomes the active frame. Its own New
    // command adds a second. Windows are counted by their kind.
    void browserCommandOpensAPictureWindow() {
        PictureRun run;
        QVERIFY(run.frame->command(cmd::kPicturesWindow)->isEnabled());
        run.frame->run(cmd::kPicturesWindow);
        int windows = 0;
        for (AppWindow* w : run.app().windows()) windows += w->kind() == WindowKind::PictureWindow;
        QCOMPARE(windows, 1);
        auto* picture = dynamic_cast<CPictureFrame*>(run.app().activeFrame());
        QVERIFY(picture);
        picture->run(cmd::kNewPictureWindow);
        windows = 0;
        for (AppWindow* w : run.app().windows()) windows += w->kind() == WindowKind::PictureWindow;
        QCOMPARE(windows, 2);
    }
};

// Provides `main`, which creates the application and runs every private slot as a test.
QTEST_MAIN(PictureFrameTest)
#include "picture_frame_test.moc"
