// The export dialog as the browser runs it: what it shows of the export settings, what
// "Exporter" stores per mode, "Annuler", the file written, and a file that cannot be.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QtTest>

#include "catalog/text_codec.h"
#include "output/ui/export_dialog.h"
#include "resources/commands.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

// Looks up the radio button named "mode<n>" among the dialog's descendants. It returns null when
// there is no such child, and every caller dereferences the result without a check, so only
// existing mode numbers may be passed.
QRadioButton* mode(QWidget* d, int n) {
    return d->findChild<QRadioButton*>(QStringLiteral("mode%1").arg(n));
}
// Same lookup for check boxes by object name, such as "kind1" or "field3"; callers also
// dereference the result directly.
QCheckBox* box(QWidget* d, const QString& name) {
    return d->findChild<QCheckBox*>(name);
}

}  // namespace

class ExportDialogTest : public QObject {
    Q_OBJECT
  private slots:
    // The stored settings ask for folder mode, but the dialog gets an empty ExportSelection. It
    // therefore falls back to mode 0 and disables modes 2 and 3, which the next test shows enabled
    // once a browser selection exists.
    void showsTheSettingsAndGreysWhatIsNotSelected() {
        WindowRun run;
        const fs::path root = run.app().catalog().root();
        fs::create_directories(root / "Photos");
        QVERIFY(run.app().catalog().addCategory(root / "Photos"));
        // The settings go into the application settings before the dialog is built, because every
        // check below runs right after construction, on what the dialog read then.
        ExportSettings s;
        s.mode = ExportSettings::kFolder;  // no folder selected: becomes 0
        // The chained assignment sets all four flags to 1; the checks show withArchives as "kind1"
        // and fieldCreated as "field3".
        s.withArchives = s.fieldCreated = s.fieldPath = s.showLevel = 1;
        // Stored through toStoredText, so the read back at the end goes through fromStoredText
        // before comparing with a path string.
        s.categoryPath = toStoredText((root / "Photos").string());
        run.app().settings().exportOptions = toOutputSettings(s);

        CExportDialog d(run.app(), ExportSelection{});
        QCOMPARE(d.windowTitle(), QStringLiteral("Export des éléments de la base"));
        QVERIFY(mode(&d, 0)->isChecked());
        QVERIFY(!mode(&d, 2)->isEnabled());
        QVERIFY(!mode(&d, 3)->isEnabled());
        // Kinds and fields in the dialog's own order.
        QVERIFY(box(&d, "kind1")->isChecked());  // Archives
        QCOMPARE(box(&d, "kind1")->text(), QStringLiteral("Archives"));
        QVERIFY(!box(&d, "kind0")->isChecked());
        QCOMPARE(box(&d, "field3")->text(), QStringLiteral(" Date de Création"));
        QVERIFY(box(&d, "field3")->isChecked());
        QVERIFY(!box(&d, "field4")->isChecked());  // " Date de Modif."
        QVERIFY(box(&d, "field7")->isChecked());
        auto* categories = d.findChild<QComboBox*>("category");
        // The combo box shows only the category's name, "Photos", although the setting holds the
        // full path.
        QCOMPARE(categories->currentText(), QStringLiteral("Photos"));

        // Choosing an entry asks for the volumes of the category; "Exporter" stores it.
        categories->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the
        // test emits it by hand to run the dialog's handler; that handler switches to mode 1.
        emit categories->activated(1);
        QVERIFY(mode(&d, 1)->isChecked());
        box(&d, "field4")->setChecked(true);
        clickButton(&d, QStringLiteral("Exporter"));
        // "Exporter" writes the dialog's state back into the application settings. Entry 1 comes
        // back as category mode with withoutCategory set and the catalog root as its path, and the
        // folder key and volume are zero.
        const ExportSettings stored = exportSettingsFrom(run.app().settings().exportOptions);
        QCOMPARE(stored.mode, int32_t(ExportSettings::kCategory));
        QCOMPARE(stored.withoutCategory, uint8_t(1));
        QCOMPARE(fromStoredText(stored.categoryPath), root.string());
        QCOMPARE(stored.fieldModified, uint8_t(1));
        QCOMPARE(stored.fieldCreated, uint8_t(1));
        QCOMPARE(stored.folderKey, 0);
        QCOMPARE(stored.volumeId, 0);

        // The volumes without category come back as that entry, not as every category.
        CExportDialog again(run.app(), ExportSelection{});
        QCOMPARE(again.findChild<QComboBox*>("category")->currentIndex(), 1);
        QVERIFY(mode(&again, 1)->isChecked());
    }

    // Here the browser shows a file inside "sous", so its export selection names that volume and
    // folder, and folder mode (3) is enabled.
    void exportsTheBrowsersFolderIntoTheChosenFile() {
        WindowRun run;
        // scan returns the new volume's id; the QVERIFY treats zero as a failed scan.
        const int32_t volume = run.scan("Docs", {{"sous/a.txt", 10}, {"sous/b.txt", 2000}});
        QVERIFY(volume);
        run.walkToFirstFile();
        const ExportSelection selection = run.frame->exportSelection();
        QCOMPARE(selection.volumeId, volume);
        QCOMPARE(selection.folderName, QStringLiteral("Sous"));
        QVERIFY(run.frame->command(cmd::kExport)->isEnabled());

        const fs::path target = run.dir.path() / "Catalogue.txt";
        bool asked = false;
        // whenModal handlers must be registered before the command runs, because the dialog's exec
        // blocks. The file dialog handler is registered inside, before "Exporter" is clicked,
        // because that click opens the file dialog.
        whenModal<CExportDialog>([&](CExportDialog* d) {
            QVERIFY(mode(d, 3)->isEnabled());
            QCOMPARE(d->findChild<QLabel*>("folderName")->text(), QStringLiteral("Sous"));
            mode(d, 3)->setChecked(true);
            box(d, "kind2")->setChecked(true);   // Autres fichiers
            box(d, "field1")->setChecked(true);  // Taille
            whenModal<QFileDialog>([&](QFileDialog* f) {
                asked = true;
                QCOMPARE(f->nameFilters(), QStringList{QStringLiteral("Fichiers texte (*.txt)")});
                QCOMPARE(f->defaultSuffix(), QStringLiteral("txt"));
                f->selectFile(QString::fromStdString(target.string()));
                static_cast<QDialog*>(f)->accept();
            });
            clickButton(d, QStringLiteral("Exporter"));
        });
        run.frame->run(cmd::kExport);
        QVERIFY(asked);
        const auto bytes = readFile(target);
        const std::string text(bytes.begin(), bytes.end());
        // Each file is a row of name, TAB and size, ended by CR LF; 2000 bytes is written as "2
        // 000", with a space between thousands.
        QVERIFY2(text.find("\r\na.txt\t10\r\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("\r\nb.txt\t2 000\r\n") != std::string::npos, text.c_str());
        // Mode 3 in the dialog is stored as kFolder, together with the selection's volume, folder
        // key and level.
        const ExportSettings stored = exportSettingsFrom(run.app().settings().exportOptions);
        QCOMPARE(stored.mode, int32_t(ExportSettings::kFolder));
        QCOMPARE(stored.volumeId, volume);
        QCOMPARE(stored.folderKey, selection.folderKey);
        QCOMPARE(stored.folderLevel, selection.folderLevel);
    }

    // The chooser lambda stands in for the file dialog. Its path lies under an "absent" directory
    // that is never created, so the second export cannot write the file.
    void cancelChangesNothingAndAFailedWriteIsSaid() {
        WindowRun run;
        QVERIFY(run.scan("Docs", {{"a.txt", 10}}));
        const OutputSettings before = run.app().settings().exportOptions;
        bool chooserAsked = false;
        auto chooser = [&](QWidget*) {
            chooserAsked = true;
            return run.dir.path() / "absent" / "Catalogue.txt";
        };
        // Ticking "kind0" and then pressing "Annuler" must neither ask for a file nor keep that
        // change in the settings.
        whenModal<CExportDialog>([](CExportDialog* d) {
            box(d, "kind0")->setChecked(true);
            clickButton(d, QStringLiteral("Annuler"));
        });
        runExportCommand(run.app(), run.frame->exportSelection(), run.frame, chooser);
        QVERIFY(!chooserAsked);
        QVERIFY(exportSettingsFrom(run.app().settings().exportOptions) ==
                exportSettingsFrom(before));

        QString said;
        whenModal<CExportDialog>([&](CExportDialog* d) {
            // Registered before "Exporter" is clicked, because the failed write opens the message
            // box only after the chooser returns.
            whenModal<QMessageBox>([&](QMessageBox* box) {
                said = box->text();
                box->accept();
            });
            clickButton(d, QStringLiteral("Exporter"));
        });
        runExportCommand(run.app(), run.frame->exportSelection(), run.frame, chooser);
        QVERIFY(chooserAsked);
        QCOMPARE(said, QStringLiteral("Le fichier %1 n'a pas pu être écrit.")
                           .arg(QString::fromStdString(
                               (run.dir.path() / "absent" / "Catalogue.txt").string())));
    }
};

QTEST_MAIN(ExportDialogTest)
#include "export_dialog_test.moc"
