// Printing from the windows into PDF files: the dialog "Impression du catalogue" (what it
// shows and stores, "Annuler"), the box "Impression en cours" and its "Annuler" in the
// middle of a document, and the file search window's "&Imprimer".
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "catalog/text_codec.h"
#include "output/ui/print_dialog.h"
#include "resources/commands.h"
#include "search/ui/find_file_frame.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

// Looks up the radio button named "mode<n>" anywhere under d; null when there is none.
QRadioButton* mode(QWidget* d, int n) {
    return d->findChild<QRadioButton*>(QStringLiteral("mode%1").arg(n));
}
// Same lookup by object name for check boxes; a null result is how a test shows that a field does
// not exist.
QCheckBox* box(QWidget* d, const QString& name) {
    return d->findChild<QCheckBox*>(name);
}

// The printer dialog answered with a PDF file.
PrinterChooser pdfInto(const fs::path& file, int* asked = nullptr) {
    // Copies the path and the counter pointer into the lambda. Each call counts itself when a
    // counter was given, points the printer at the PDF file and returns true, as if the user
    // confirmed. The counter must outlive every call.
    return [file, asked](QPrinter& printer, QWidget*) {
        if (asked) ++*asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file.string()));
        return true;
    };
}

std::string pdfText(const fs::path& pdf, const fs::path& scratch) {
    // pdftotext with "-" writes the text to standard output, which runProgram returns; -layout
    // keeps each row's columns on one line.
    return runProgram({"pdftotext", "-layout", pdf.string(), "-"}, scratch).out;
}

int pdfPages(const fs::path& pdf, const fs::path& scratch) {
    const std::string info = runProgram({"pdfinfo", pdf.string()}, scratch).out;
    const size_t at = info.find("Pages:");
    // Reads the number six characters after "Pages:". atoi skips the spaces, so "Pages:   1" gives
    // 1; when there is no such line, as with a missing file, the result is 0.
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

}  // namespace

class PrintDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    // Builds the dialog directly from stored folder-mode options, checks what it shows, then
    // checks what Imprimer stores back.
    void theCatalogDialogShowsAndStoresThePrintSettings() {
        WindowRun run;
        const int32_t volume = run.scan("Docs", {{"sous/a.txt", 500}, {"sous/b.txt", 2'000'000}});
        QVERIFY(volume);
        // Puts the frame on the first file, inside "sous"; the selection exported below is taken
        // from there, so the dialog names that folder.
        run.walkToFirstFile();
        PrintSettings s;
        s.mode = PrintSettings::kFolder;
        s.withDocuments = s.fieldType = s.fieldVolume = s.showLevel = 1;
        // Stored in the application's OutputSettings form; exportSettingsFrom turns it back into
        // PrintSettings for the checks.
        run.app().settings().printOptions = toOutputSettings(s);

        CPrintCatalogDialog d(run.app(), run.frame->exportSelection());
        QCOMPARE(d.windowTitle(), QStringLiteral("Impression du catalogue"));
        QVERIFY(mode(&d, 3)->isChecked());
        QCOMPARE(d.findChild<QLabel*>("folderName")->text(), QStringLiteral("Sous"));
        QCOMPARE(box(&d, "field0")->text(), QStringLiteral(" Taille"));
        QCOMPARE(box(&d, "field4")->text(), QStringLiteral(" Type"));
        QVERIFY(box(&d, "field4")->isChecked());
        // There are five field boxes, field0 to field4, so findChild gives null for field5.
        QVERIFY(!box(&d, "field5"));  // five columns only
        QCOMPARE(box(&d, "noSubLevels")->text(),
                 QStringLiteral("Ne pas imprimer les sous-dossiers"));
        QVERIFY(box(&d, "kind2")->isChecked());
        box(&d, "field0")->setChecked(true);
        clickButton(&d, QStringLiteral("Imprimer"));
        const PrintSettings stored = exportSettingsFrom(run.app().settings().printOptions);
        QCOMPARE(stored.mode, int32_t(PrintSettings::kFolder));
        QCOMPARE(stored.volumeId, volume);
        // fieldSize is 1 from the field0 box checked before Imprimer; volumeId is the scanned
        // volume holding the current file.
        QCOMPARE(stored.fieldSize, uint8_t(1));
        // Never printed, so never kept.
        QCOMPARE(stored.fieldVolume, uint8_t(0));
        // showLevel, set to 1 before, likewise comes back 0.
        QCOMPARE(stored.showLevel, uint8_t(0));
    }

    void annulerPrintsNothingAndImprimerPrintsTheFolder() {
        WindowRun run;
        QVERIFY(run.scan("Docs", {{"sous/a.txt", 500}, {"sous/b.txt", 2'000'000}}));
        run.walkToFirstFile();
        const fs::path pdf = run.dir.path() / "catalogue.pdf";
        int asked = 0;
        run.frame->choosePrinter = pdfInto(pdf, &asked);
        QVERIFY(run.frame->command(cmd::kPrint)->isEnabled());
        const OutputSettings before = run.app().settings().printOptions;

        whenModal<CPrintCatalogDialog>([](CPrintCatalogDialog* d) {
            box(d, "kind0")->setChecked(true);
            clickButton(d, QStringLiteral("Annuler"));
        });
        run.frame->run(cmd::kPrint);
        // Annuler never reached the printer chooser, wrote no file and stored nothing, although
        // kind0 had been checked.
        QCOMPARE(asked, 0);
        QVERIFY(!fs::exists(pdf));
        QVERIFY(exportSettingsFrom(run.app().settings().printOptions) ==
                exportSettingsFrom(before));

        whenModal<CPrintCatalogDialog>([](CPrintCatalogDialog* d) {
            mode(d, 3)->setChecked(true);
            box(d, "kind2")->setChecked(true);
            box(d, "field0")->setChecked(true);
            clickButton(d, QStringLiteral("Imprimer"));
        });
        run.frame->run(cmd::kPrint);
        QCOMPARE(asked, 1);
        QVERIFY(run.frame->isEnabled());
        const std::string text = pdfText(pdf, run.dir.path());
        QVERIFY2(text.find("Dossier : Sous") != std::string::npos, text.c_str());
        // b.txt is 2,000,000 bytes; 2,000,000 / 1024 is 1953.1, printed as "1 953" with a space
        // between the thousands.
        QVERIFY2(text.find("1 953") != std::string::npos, text.c_str());
        // Both files fit on one page.
        QCOMPARE(pdfPages(pdf, run.dir.path()), 1);
    }

    void annulerInTheProgressBoxStopsTheDocument() {
        WindowRun run;
        std::vector<std::pair<std::string, size_t>> files;
        // Names f1000 to f1399, 10 bytes each, which gives enough rows for several pages.
        for (int i = 0; i < 400; ++i) files.push_back({"f" + std::to_string(1000 + i), 10});
        QVERIFY(run.scan("Long", files));
        const fs::path pdf = run.dir.path() / "long.pdf";
        PrintSettings s;
        s.mode = PrintSettings::kCategory;
        s.withDocuments = 1;
        run.app().settings().printOptions = toOutputSettings(s);

        std::vector<int> pages;
        QString title, document, printer;
        bool windowDisabled = false;
        // Called with the progress box once it opens. It reads the box's title and labels, notes
        // whether the frame is disabled at that moment, and follows its pages.
        printProgressOpened = [&](CPrintProgress& progress) {
            title = progress.windowTitle();
            document = progress.findChild<QLabel*>("document")->text();
            printer = progress.findChild<QLabel*>("printer")->text();
            windowDisabled = !run.frame->isEnabled();
            // The box is the connection's context, so the connection ends with it; at page 2 the
            // test clicks the box's Annuler.
            QObject::connect(&progress, &CPrintProgress::pageShown, &progress, [&](int page) {
                pages.push_back(page);
                QCOMPARE(progress.pageLabel()->text(), QString::number(page));
                if (page == 2) QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
            });
        };
        run.frame->choosePrinter = pdfInto(pdf);
        whenModal<CPrintCatalogDialog>(
            [](CPrintCatalogDialog* d) { clickButton(d, QStringLiteral("Imprimer")); });
        run.frame->run(cmd::kPrint);
        // Cleared at once, because the hook captured locals by reference and a later print would
        // call it after they are gone.
        printProgressOpened = nullptr;
        QCOMPARE(title, QStringLiteral("Impression en cours"));
        QCOMPARE(document, QStringLiteral("Orvanex - Contenu du volume Long"));
        QVERIFY(printer.startsWith(QStringLiteral("PDF ")));
        QVERIFY(windowDisabled);
        // Only pages 1 and 2 were shown: the click on page 2 stopped the document before a third
        // page.
        QCOMPARE(pages, (std::vector<int>{1, 2}));
        // The frame, disabled while printing, is enabled again after the abort.
        QVERIFY(run.frame->isEnabled());
        // Aborted: no whole document was written.
        QVERIFY(!fs::exists(pdf) || pdfPages(pdf, run.dir.path()) <= 2);
    }

    void theFileSearchWindowPrintsItsList() {
        WindowRun run;
        QVERIFY(run.scan("Docs", {{"alpha.txt", 500}, {"beta.txt", 2'000'000}}));
        CFindFileFrame* f = run.shell->openFindWindow();
        f->patternEdit()->setText(QStringLiteral(".txt"));
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        // Polls until the print command turns on as the search fills the list.
        QTRY_VERIFY(f->command(cmd::kPrintResult)->isEnabled());
        const fs::path pdf = run.dir.path() / "resultats.pdf";
        f->choosePrinter = pdfInto(pdf);
        f->command(cmd::kPrintResult)->trigger();
        const std::string text = pdfText(pdf, run.dir.path());
        QVERIFY2(text.find("Résultat de la recherche") != std::string::npos, text.c_str());
        QVERIFY2(text.find("beta.txt") != std::string::npos, text.c_str());
        // beta.txt's 2,000,000 bytes print as "1 953", as in the catalog print.
        QVERIFY2(text.find("1 953") != std::string::npos, text.c_str());
        // The window's columns were printed; the settings are as they were.
        QCOMPARE(exportSettingsFrom(run.app().settings().printOptions).fieldVolume, uint8_t(0));
    }
};

QTEST_MAIN(PrintDialogsTest)
#include "print_dialogs_test.moc"
