// The file the program is started on: a volume file of the catalog shows its volume, its
// category chosen; another file is told, and nothing moves.
#include <QtTest>
#include <fstream>

#include "app/ui/start_file.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

class StartFileTest : public QObject {
    Q_OBJECT
  private slots:
    void aVolumeFileShowsItsVolume() {
        WindowRun run;
        const int32_t docs = run.scan("Docs", {{"a.txt", 10}});
        const int32_t music = run.scan("Music", {{"b.mp3", 10}});
        Catalog& catalog = run.app().catalog();
        fs::create_directory(catalog.root() / "Archives");
        QVERIFY(catalog.addCategory(catalog.root() / "Archives"));
        QVERIFY(catalog.moveVolume(music, catalog.root() / "Archives"));
        run.model().setCategoryFilter(catalog.root() / "Archives");
        run.model().navigate(music, -1);

        // Named by another path to the same file: "Docs" shows, its category chosen.
        const fs::path file = catalog.descriptor(catalog.findVolume(docs)).file();
        QVERIFY(isVolumeFile(file));
        const fs::path link = run.dir.path() / "lien.cat";
        fs::create_symlink(file, link);
        QVERIFY(showVolumeFile(run.app(), *run.frame, link));
        QCOMPARE(run.currentPair(), (ItemPair{docs, -1}));
        QCOMPARE(run.model().categoryFilter(),
                 catalog.descriptor(catalog.findVolume(docs)).category);

        // A copy outside the catalog is no volume of it: said, and the window stays.
        const fs::path copy = run.dir.path() / "copie.cat";
        fs::copy_file(file, copy);
        QVERIFY(isVolumeFile(copy));
        QVERIFY(!showVolumeFile(run.app(), *run.frame, copy));
        QCOMPARE(run.prompt.errors.size(), size_t(1));
        QVERIFY(run.prompt.errors[0].find("copie.cat") != std::string::npos);
        QCOMPARE(run.currentPair(), (ItemPair{docs, -1}));

        // A picture library or anything else is not taken for a volume.
        std::ofstream(run.dir.path() / "album.lim", std::ios::binary)
            << std::string("\x56\x34\x05\x00", 4);
        QVERIFY(!isVolumeFile(run.dir.path() / "album.lim"));
        QVERIFY(!isVolumeFile(run.dir.path() / "absent.cat"));
    }
};

QTEST_MAIN(StartFileTest)
#include "start_file_test.moc"
