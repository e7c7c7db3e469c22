// "Importer une base" in the window, on folders that tests/output/make_old_catalog.py writes
// from the earlier formats' tables: the sheet's two pages, the progress window and its Stop
// while the presence question waits, the closing summary and the catalog read again.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "catalog/text_codec.h"
#include "organisation/marks.h"
#include "output/ui/import_dialog.h"
#include "resources/commands.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

// Runs the Python generator from the source tree with the scenario and output folder, in the
// folder's parent; a non-zero status ends the whole process through qFatal with the script's error
// output.
void makeOld(const fs::path& out, const std::string& scenario, int n = 0) {
    std::vector<std::string> args = {
        "python3", (fs::path(ORVANEX_TEST_SOURCE) / "output/make_old_catalog.py").string(),
        scenario, out.string()};
    // n = 0 means the count is left out of the arguments.
    if (n) args.push_back(std::to_string(n));
    const ProgramRun made = runProgram(args, out.parent_path());
    if (made.status != 0) qFatal("make_old_catalog.py: %s", made.err.c_str());
}

// Chooses `folder` in the folder chooser, once the chooser shows it as the one chosen (it
// reads folders on a thread of its own).
void chooseFolder(const fs::path& folder, QString* title = nullptr) {
    // The handler runs later, when the chooser opens: folder is captured by copy, but title is a
    // pointer whose string must still be alive then.
    whenModal<QFileDialog>([folder, title](QFileDialog* chooser) {
        if (title) *title = chooser->windowTitle();
        const QString wanted = QString::fromStdString(folder.string());
        chooser->setDirectory(wanted);
        // Waits up to 100 × 20 ms = 2 s for the chooser to show exactly that folder as selected;
        // it accepts afterwards in every case.
        for (int i = 0; i < 100 && chooser->selectedFiles() != QStringList{wanted}; ++i)
            QTest::qWait(20);
        QMetaObject::invokeMethod(chooser, "accept");
    });
}

// The text of the next message box, which is then closed.
void readMessage(QString* text, QString* caption = nullptr) {
    // text must not be null; caption is optional. The box is accepted once read, so the code that
    // opened it goes on.
    whenModal<QMessageBox>([text, caption](QMessageBox* box) {
        *text = box->text();
        if (caption) *caption = box->windowTitle();
        box->accept();
    });
}

// Only regular files, as paths relative to folder, sorted so that a comparison does not depend on
// the order in which directories are listed.
QStringList filesBelow(const fs::path& folder) {
    QStringList out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out << QString::fromStdString(fs::relative(e.path(), folder).string());
    out.sort();
    return out;
}

// Empty when the sheet has no field at i, as with field 8 on the one-page sheet.
QString field(CImportSheet* sheet, size_t i) {
    return sheet->field(i) ? sheet->field(i)->text() : QString();
}

}  // namespace

class ImportDialogTest : public QObject {
    Q_OBJECT
  private slots:
    void theSheetHasOnePageForFormatTwoAndTwoForFormatThree() {
        ImportNames names;
        for (size_t i = 0; i < names.size(); ++i) names[i] = importDefault(i);
        // Name 2 is kept in stored form; the sheet must show it decoded and give it back in the
        // same stored form.
        names[2] = toStoredText("Été");

        // false gives the sheet with the marks page only: fields 0 to 7, and no field at index 8.
        CImportSheet two(names, false);
        QCOMPARE(two.windowTitle(), QStringLiteral("Configuration de l'importation..."));
        QCOMPARE(two.tabs()->count(), 1);
        QCOMPARE(two.tabs()->tabText(0), QStringLiteral("Marques"));
        QStringList texts;
        for (auto* label : two.findChildren<QLabel*>()) texts << label->text();
        for (const char* t :
             {"Marque 1 :", "Marque 8 :",
              "Utilisez les champs ci-dessus afin de saisir les intitulés des marques de fichiers "
              "définies dans les versions antérieures de Orvanex.",
              "Utilisez les champs du panneau 'Types et groupes' pour saisir les intitulés des "
              "types et groupes d'images des versions antérieures de Orvanex.",
              "Ces marques, types et groupes seront alors recréés dans la liste des marques "
              "Orvanex Images 4."})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
        QCOMPARE(field(&two, 0), QStringLiteral("Marque 1"));
        QCOMPARE(field(&two, 2), QStringLiteral("Été"));
        QVERIFY(!two.field(8));
        QVERIFY(two.findChild<QWidget*>(QStringLiteral("types")) == nullptr);

        // true adds a second page whose 28 edits follow the eight marks: field 8 is the first and
        // field 35 = 8 + 28 − 1 the last.
        CImportSheet three(names, true);
        QCOMPARE(three.tabs()->count(), 2);
        QCOMPARE(three.tabs()->tabText(1), QStringLiteral("Types et groupes"));
        QWidget* page = three.tabs()->widget(1);
        QCOMPARE(page->findChildren<QLineEdit*>().size(), 28);
        QStringList labels;
        for (auto* label : page->findChildren<QLabel*>()) labels << label->text();
        for (const char* t : {"Type 1 :", "Type 7 :", "Groupe 11 :", "Groupe 27 :", "Groupe 37 :"})
            QVERIFY2(labels.contains(QString::fromLatin1(t)), t);
        QCOMPARE(field(&three, 8), QStringLiteral("Type 1"));
        QCOMPARE(field(&three, 35), QStringLiteral("Groupe 37"));
        // A name longer than a mark's 31 characters cannot be typed.
        three.field(9)->setText(QStringLiteral("Paysages"));
        // Typing 40 characters leaves 31 in the edit, the length limit of a mark.
        QTest::keyClicks(three.field(10), QString(40, QLatin1Char('x')));
        QCOMPARE(three.field(10)->text().size(), 31);
        const ImportNames back = three.names();
        QCOMPARE(back[9], std::string("Paysages"));
        QCOMPARE(back[2], toStoredText("Été"));
    }

    void theCommandImportsThroughTheSheetAndReadsTheCatalogAgain() {
        WindowRun run;
        const fs::path old = run.dir.path() / "ancien";
        makeOld(old, "edge");
        QString title, summary, caption;
        bool twoPages = false;
        // Each handler is registered before the command runs, because the command waits in modal
        // loops; the summary reader is registered inside the sheet handler, as the summary opens
        // after the sheet.
        chooseFolder(old, &title);
        whenModal<CImportSheet>([&](CImportSheet* sheet) {
            twoPages = sheet->tabs()->count() == 2;
            sheet->field(0)->setText(QStringLiteral("Favoris"));
            sheet->field(2)->setText(QStringLiteral("A revoir"));
            readMessage(&summary, &caption);
            clickButton(sheet, QStringLiteral("OK"));
        });
        QVERIFY(run.frame->command(cmd::kImportCatalog)->isEnabled());
        run.frame->run(cmd::kImportCatalog);
        QCOMPARE(title, QStringLiteral("Choisissez le dossier contenant le catalogue à importer."));
        QVERIFY(twoPages);
        // The sheet's names are kept in the settings, and became marks under "Version 3".
        QCOMPARE(run.app().settings().importNames[0].text, std::string("Favoris"));
        const MarkStore& marks = run.app().marks();
        // indexOf returns 0 when no mark is found; the id of "Version 3" is then the parent used
        // to look up the names below it.
        const int32_t version3 = marks.indexOf("Version 3", 0);
        QVERIFY(version3);
        const int32_t v3 = marks.record(version3)->id;
        QVERIFY(marks.indexOf("Favoris", v3));
        QVERIFY(marks.indexOf("A revoir", v3));
        QVERIFY(marks.indexOf("Groupe 37", v3));
        // Read again from its folder: the three volumes are in the catalog and the lists.
        QCOMPARE(run.app().catalog().volumeCount(), 3);
        // Polled until the browser's first level holds the three imported volumes.
        QTRY_COMPARE(run.model().level(0).elements.size(), size_t(3));
        QVERIFY(fs::exists(run.app().catalog().root() / "Import/Photos/Vacances/VAC3.cat"));
        // The mark bits 0 and 2 of "Plage" are links to the two names under "Version 3".
        QVERIFY(marks.countUnder(v3) >= 2);
        QCOMPARE(caption, QStringLiteral("Importation..."));
        QVERIFY2(summary.startsWith(QStringLiteral("3 volumes importés.")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("Mise à jour du volume")), qPrintable(summary));
        // The marks were written with the import, before the catalog was read again.
        MarkStore saved;
        QVERIFY(saved.load(run.app().catalog().root() / "Orvanex.mark"));
        QVERIFY(saved.indexOf("Version 3", 0));
    }

    void anEmptyFolderOrTheCatalogItselfIsSaidSo() {
        WindowRun run;
        const fs::path empty = run.dir.path() / "vide";
        fs::create_directories(empty);
        // The empty folder and the open catalog's own root are both refused with a message, and no
        // volume is added.
        const struct {
            fs::path folder;
            const char* message;
        } cases[] = {
            {empty, "Aucun fichier à importer"},
            {run.app().catalog().root(),
             "Le dossier choisi contient le catalogue ouvert ou en fait partie."},
        };
        for (const auto& c : cases) {
            QString text, caption;
            chooseFolder(c.folder);
            readMessage(&text, &caption);
            run.frame->run(cmd::kImportCatalog);
            QCOMPARE(text, QString::fromUtf8(c.message));
            QCOMPARE(caption, QStringLiteral("Importation..."));
        }
        QCOMPARE(run.app().catalog().volumeCount(), 0);
    }

    void stopWhileThePresenceQuestionWaitsKeepsTheVolumesBefore() {
        WindowRun run;
        const fs::path five = run.dir.path() / "cinq";
        makeOld(five, "five", 200);
        // The third volume is in the catalog already, imported on its own before.
        const fs::path one = run.dir.path() / "un";
        fs::create_directories(one);
        // The third volume is copied alone into "un" and imported first, so it is already present
        // when all five are imported.
        fs::copy_file(five / "V3.CAT", one / "V3.CAT");
        QString summary;
        chooseFolder(one);
        whenModal<CImportSheet>([&](CImportSheet* sheet) {
            readMessage(&summary);
            sheet->reject();  // no marks: the import goes on
        });
        run.frame->run(cmd::kImportCatalog);
        QVERIFY2(summary.startsWith(QStringLiteral("1 volume importé.")), qPrintable(summary));
        const fs::path imported = run.app().catalog().root() / "Import";
        // Its bytes are kept to show below that refusing the replacement leaves the file exactly
        // as it was.
        const std::vector<uint8_t> third = readFile(imported / "VOL3.cat");
        QVERIFY(!third.empty());

        QString question, caption;
        bool stopGreyed = false;
        chooseFolder(five);
        whenModal<CImportSheet>([&](CImportSheet* sheet) {
            // The presence question opens over the progress window; its handler reads the
            // question, sets up the summary reader, then presses Stop while the question is still
            // open.
            whenModal<QMessageBox>([&](QMessageBox* box) {
                question = box->text();
                caption = box->windowTitle();
                auto* progress = qobject_cast<CImportProgressDialog*>(box->parentWidget());
                QVERIFY(progress);
                QCOMPARE(progress->windowTitle(), QStringLiteral("Importation d'un catalogue"));
                readMessage(&summary);
                // Stop while the worker waits for the answer: neither side waits for ever.
                progress->stopButton()->click();
                stopGreyed = !progress->stopButton()->isEnabled();
            });
            sheet->reject();
        });
        run.frame->run(cmd::kImportCatalog);
        QVERIFY2(question.startsWith(QStringLiteral("Vol 3 : le volume est déjà présent dans la "
                                                    "base.\nVoulez-vous le remplacer par la "
                                                    "version d'importation ?")),
                 qPrintable(question));
        QCOMPARE(caption, QStringLiteral("Importation..."));
        QVERIFY(stopGreyed);
        QVERIFY2(summary.contains(QStringLiteral("arrêtée")), qPrintable(summary));
        // Volumes 1 and 2 were imported before the stop, volume 3 was kept as it was, and the
        // summary says the import was stopped.
        QVERIFY2(summary.startsWith(QStringLiteral("2 volumes importés.")), qPrintable(summary));
        // Two stay, the third is the one that was there, nothing of the fourth and fifth,
        // no half-written file.
        QCOMPARE(filesBelow(imported),
                 (QStringList{QStringLiteral("VOL1.cat"), QStringLiteral("VOL2.cat"),
                              QStringLiteral("VOL3.cat")}));
        QCOMPARE(readFile(imported / "VOL3.cat"), third);
        // Three volumes in all; the scanning flag back at 0 and the command enabled again show
        // that the stopped import left nothing running.
        QCOMPARE(run.app().catalog().volumeCount(), 3);
        QCOMPARE(run.app().scanningFlag().load(), 0);
        QVERIFY(run.frame->command(cmd::kImportCatalog)->isEnabled());
    }
};

QTEST_MAIN(ImportDialogTest)
#include "import_dialog_test.moc"
