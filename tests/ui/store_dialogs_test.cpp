// The picture window's commands on whole stores, over a folder of ImageMagick pictures
// scanned into a catalog with its store: the cleaning asked, run, stopped or refused, with
// its duplicates shown, and the deletion of a volume's pictures on its question.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "pictures/store_support.h"
#include "pictures/ui/store_dialogs.h"
#include "scan_support.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

// ImageMagick as Debian installs it.
const std::string kConvert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";

// Answers the next modal window of type W once it shows. (window_run.h has the same for
// the windows over a whole program run; its stand-ins clash with the scan's.)
template <typename W>
void whenModal(std::function<void(W*)> act) {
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

void clickButton(QWidget* dialog, const QString& text) {
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) return b->click();
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

// Records the questions and gives one answer.
struct AskedPrompt : UserPrompt {
    bool answer = false;
    std::vector<std::pair<std::string, std::string>> asked;
    bool ask(std::string_view title, std::string_view text) override {
        asked.emplace_back(title, text);
        return answer;
    }
    void error(std::string_view, std::string_view) override {}
};

// A volume "Vacances d'été" scanned from a folder holding one picture twice (same name,
// size and dates in two folders) and another one, with the store the pass would write.
struct PictureCatalog : test::ScanSurroundings {
    test::TempDir dir;
    fs::path stick, root;
    ThumbnailStores thumbs{trash};
    int32_t id = 0;
    int32_t now = 1000000;

    PictureCatalog() {
        stick = dir.path() / "Vacances d'été";
        fs::create_directories(stick / "a");
        fs::create_directories(stick / "b");
        draw({"-size", "40x30", "gradient:red-blue"}, stick / "a" / "degrade.bmp");
        draw({"-size", "25x25", "xc:green"}, stick / "b" / "vert.tga");
        fs::copy_file(stick / "a" / "degrade.bmp", stick / "b" / "degrade.bmp");
        fs::last_write_time(stick / "b" / "degrade.bmp",
                            fs::last_write_time(stick / "a" / "degrade.bmp"));
        root = dir.path() / "Volumes";
        fs::create_directories(root / "Photos");
        catalog.setStoreKeeper(&thumbs);
        catalog.load(root);
        settings.pictureTypes.fill(1);
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        id = driver.scanFolder(stick, root / "Photos").volumeId;
        if (!id || !test::writeStoreFor(catalog, thumbs, id)) qFatal("no catalog with a store");
    }
    void draw(std::vector<std::string> args, const fs::path& out) {
        args.insert(args.begin(), kConvert);
        args.push_back(out.string());
        if (test::runProgram(args, dir.path()).status != 0) qFatal("convert failed");
    }
    fs::path storeFile() {
        StoreEntry e;
        thumbs.findStore(id, &e);
        return root / "Photos" / fromStoredText(e.name);  // stored text
    }
    // Entries of the store, as its one parser reads them.
    std::vector<StoreIndexEntry> entries() { return readStoreIndex(storeFile()).entries; }
};

}  // namespace

class StoreDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void cleaningAskedThenRunShowsAndDropsTheDuplicate() {
        PictureCatalog c;
        QString question, volume, duplicates;
        bool stopShown = false;
        whenModal<CCleaningQuestion>([&](CCleaningQuestion* q) {
            question = q->windowTitle();
            q->duplicatesBox()->setChecked(true);
            clickButton(q, QStringLiteral("Nettoyer"));
        });
        whenModal<CCleaningDialog>([&](CCleaningDialog* d) {
            stopShown = d->stopButton()->isVisible();
            // What the dialog shows as the cleaning ends, before it closes.
            QObject::connect(d, &QDialog::finished, [&, d] {
                volume = d->volumeLabel()->text();
                duplicates = d->duplicatesLabel()->text();
            });
        });
        const auto cleaned = cleanPictureStoresWithDialog(nullptr, c.catalog, c.thumbs, c.settings);
        QCOMPARE(question, QStringLiteral("Nettoyage de la base des images"));
        QVERIFY(stopShown);
        QVERIFY(cleaned);
        QCOMPARE(cleaned->size(), size_t(1));
        QCOMPARE((*cleaned)[0].duplicates, 1u);
        QCOMPARE(duplicates, QStringLiteral("1"));
        QCOMPARE(volume, QStringLiteral("Vacances d'été"));
        // The list was built anew from the new store: three pictures, two with pixels.
        StoreEntry e;
        QVERIFY(c.thumbs.findStore(c.id, &e));
        QCOMPARE(e.pictures, 3u);
        QCOMPARE(e.records, 2u);
        int flagged = 0;
        for (const StoreIndexEntry& entry : c.entries())
            if (entry.header.encoding & kThumbnailNoPixels) {
                ++flagged;
                QCOMPARE(entry.header.size, 20);
            }
        QCOMPARE(flagged, 1);
        QVERIFY(!fs::exists(c.root / "Photos" / std::string(store::kCleanTemporaryName)));
    }

    void cleaningRefusedOrStoppedLeavesTheStoreAsItWas() {
        PictureCatalog c;
        const std::vector<uint8_t> before = test::readFile(c.storeFile());

        whenModal<CCleaningQuestion>(
            [](CCleaningQuestion* q) { clickButton(q, QStringLiteral("Annuler")); });
        QVERIFY(!cleanPictureStoresWithDialog(nullptr, c.catalog, c.thumbs, c.settings));

        // Stop within the half second before the cleaning starts: it cleans nothing.
        bool cancelSet = false;
        whenModal<CCleaningQuestion>([](CCleaningQuestion* q) {
            q->duplicatesBox()->setChecked(true);
            clickButton(q, QStringLiteral("Nettoyer"));
        });
        whenModal<CCleaningDialog>([&](CCleaningDialog* d) {
            d->stopButton()->click();
            cancelSet = d->cancelFlag().load() != 0;
        });
        const auto cleaned = cleanPictureStoresWithDialog(nullptr, c.catalog, c.thumbs, c.settings);
        QVERIFY(cancelSet);
        QVERIFY(cleaned);
        QVERIFY(cleaned->empty());
        QCOMPARE(test::readFile(c.storeFile()), before);
        QVERIFY(!fs::exists(c.root / "Photos" / std::string(store::kCleanTemporaryName)));
    }

    void deletingAVolumesPicturesAsksFirst() {
        PictureCatalog c;
        const fs::path file = c.storeFile();
        AskedPrompt prompt;
        QVERIFY(!deleteVolumePictures(prompt, c.catalog, c.thumbs, c.id));
        QCOMPARE(prompt.asked.size(), size_t(1));
        QCOMPARE(prompt.asked[0].first, std::string("Suppression des images d'un volume"));
        QCOMPARE(prompt.asked[0].second,
                 std::string("Etes-vous certain de vouloir définitivement supprimer\n"
                             "les images du volume sélectionné ?"));
        QVERIFY(fs::exists(file));
        QVERIFY(c.thumbs.findStore(c.id));

        prompt.answer = true;
        QVERIFY(deleteVolumePictures(prompt, c.catalog, c.thumbs, c.id));
        QVERIFY(!fs::exists(file));
        QCOMPARE(c.thumbs.findStore(c.id), 0);
        QCOMPARE(c.thumbs.totalPictures(), 0u);

        // Without a store (or a volume) there is nothing to ask.
        prompt.asked.clear();
        QVERIFY(!deleteVolumePictures(prompt, c.catalog, c.thumbs, c.id));
        QVERIFY(!deleteVolumePictures(prompt, c.catalog, c.thumbs, 12345));
        QVERIFY(prompt.asked.empty());
    }
};

QTEST_MAIN(StoreDialogsTest)
#include "store_dialogs_test.moc"
