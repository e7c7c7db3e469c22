// The "Préférences" sheet on the offscreen platform: each page shows the settings, OK gives
// them back and the windows follow, Cancel leaves everything, and the checks refuse what
// the command line refuses.
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include "app/ui/preferences_dialog.h"
#include "catalog/text_codec.h"
#include "picture_windows/ui/picture_frame.h"
#include "resources/commands.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

// Each test builds its own Run, so each starts from a fresh application, frame and fake drive
// list. The constructor adds one drive, which gives page 2 a second row after C:.
struct Run : WindowRun {
    Run() {
        // D: is plugged in; H: was watched once and is not there now.
        drives.list.push_back({"/dev/sdb1", "/media/u/CLE", "CLE", "1234-ABCD", {}});
    }
    Settings& settings() { return app().settings(); }
};

// Collects the text of every row in order, so a whole list is compared in one QCOMPARE; an empty
// list gives an empty QStringList.
QStringList rows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

QStringList checkedRows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out << list->item(i)->text();
    return out;
}

// Goes into the chooser's folder and takes the file, once the chooser shows it chosen (it
// reads folders on a thread of its own).
void pickFile(QFileDialog* chooser, const QString& file) {
    chooser->selectFile(file);
    // Polls at most 100 times, 20 ms apart (about two seconds), until the selection is exactly
    // this one file. If it never gets there, the loop just ends and the chooser is accepted with
    // whatever it holds.
    for (int i = 0; i < 100 && chooser->selectedFiles() != QStringList{file}; ++i) QTest::qWait(20);
    // Calls the accept slot by name, which closes the chooser with its current selection as the
    // answer.
    QMetaObject::invokeMethod(chooser, "accept");
}

}  // namespace

class PreferencesDialogTest : public QObject {
    Q_OBJECT
  private slots:
    // Builds the sheet on the stack and only reads it. Every widget is looked up by page index and
    // control number through control<T>, and each expected state follows from the settings written
    // just before.
    void everyPageShowsItsSettings() {
        Run run;
        Settings& s = run.settings();
        // A first start shows the bars and reads versions: these pages say otherwise.
        s.infoBar = s.toolBar = s.scanVersions = 0;
        // nbCols 2 is expected to check radio 1116; in the next test, checking 1117 stores nbCols
        // 3.
        s.nbCols = 2;
        s.masked = 1;
        s.thumbnailInfos = 1;
        s.openWith[0] = "/usr/bin/gimp";
        s.scanArchives = 1;
        s.replaceConfirm = 1;
        // Index 3 is D:, since anAbsentDriveKeepsItsChoice indexes by the letter minus 'A', so the
        // D: row is expected checked.
        s.autoScanVolumes[3] = 1;
        s.autoScanQuit = 1;
        s.autoScanDelay = 30;
        s.scanPictures = 1;
        // Slider position 3, with the label "128 x 128 pixels"; the loop below walks all six
        // positions, 0 to 5, from 48 to 256 pixels.
        s.thumbnailSize = 3;
        // Indices 2 and 11 are the third and last entries of the twelve-type list checked below,
        // JPEG and PICT, which is why exactly those two rows come out checked.
        s.pictureTypes[2] = 1;
        s.pictureTypes[11] = 1;
        std::vector<Drive> drives;
        {
            RememberedDrives known(run.drives, s);
            drives = known->list();
        }
        CPreferencesSheet sheet(s, drives);
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Préférences"));
        QStringList tabs;
        for (int i = 0; i < sheet.tabs()->count(); ++i) tabs << sheet.tabs()->tabText(i);
        // The tab order fixes the page index that every control<T> call takes: 0 Générales, 1
        // Analyse, 2 Analyse automatique, 3 Images.
        QCOMPARE(tabs,
                 (QStringList{QStringLiteral("Générales"), QStringLiteral("Analyse"),
                              QStringLiteral("Analyse automatique"), QStringLiteral("Images")}));

        // "Générales" (210).
        QCOMPARE(sheet.control<QGroupBox>(0, 1113)->title(),
                 QStringLiteral("Options du navigateur"));
        QCOMPARE(sheet.control<QGroupBox>(0, 1127)->title(), QStringLiteral("Options des images"));
        QVERIFY(sheet.control<QRadioButton>(0, 1116)->isChecked());  // nbCols 2: "4"
        QCOMPARE(sheet.control<QRadioButton>(0, 1114)->text(), QStringLiteral("Automatique"));
        // One row per check box: page, control number, expected text and expected state. Numbers
        // are unique only within a page: 1127 is a group box on pages 0 and 1 and a check box on
        // page 2.
        const struct {
            int page, number;
            const char* text;
            bool checked;
        } checks[] = {
            {0, 1118, "Afficher/chercher les éléments masqués", true},
            {0, 1119, "Afficher la barre d'information", false},
            {0, 1120, "Afficher la liste des signets", false},
            {0, 1121, "Afficher la barre d'outils", false},
            {0, 1176, "Affichage proportionnel", false},
            {0, 1177, "Affichage des images des sous-niveaux", false},
            {0, 1178, "Affichage des informations", true},
            {0, 1179, "Affichage par marques", false},
            {1, 1131, "Lire les numéros de version des applications", false},
            {1, 1173, "Mettre à jour la liste des applications", false},
            {1, 1180, "Cataloguer le contenu des archives ZIP.", true},
            {1, 1134, "Ne pas demander confirmation lors de la mise à jour d'un volume", true},
            {2, 1126, "Analyse des volumes au lancement", false},
            {2, 1127, "Analyse des volumes à la fermeture", true},
            {2, 1128, "Analyse des volumes toutes les :", false},
            {3, 1135, "Analyser les images après l'ajout d'un volume", true},
        };
        for (const auto& c : checks) {
            auto* box = sheet.control<QCheckBox>(c.page, c.number);
            // Puts the control number in the failure message and stops the test there, before the
            // next lines would use a null box.
            QVERIFY2(box, qPrintable(QString::number(c.number)));
            QCOMPARE(box->text(), QString::fromUtf8(c.text));
            QCOMPARE(box->isChecked(), c.checked);
        }
        QCOMPARE(sheet.control<QLabel>(0, 1122)->text(), QStringLiteral("Menu \"Ouvrir avec...\""));
        // The button shows only the file name of the stored path, so "/usr/bin/gimp" gives "gimp";
        // slot 1, unset here, shows "Aucun logiciel".
        QCOMPARE(sheet.control<QPushButton>(0, 1123)->text(), QStringLiteral("gimp"));
        QCOMPARE(sheet.control<QPushButton>(0, 1124)->text(), QStringLiteral("Aucun logiciel"));

        // "Analyse" (211): its sections.
        QCOMPARE(sheet.control<QGroupBox>(1, 1125)->title(),
                 QStringLiteral("Applications et numéros de version"));
        QCOMPARE(sheet.control<QGroupBox>(1, 1127)->title(),
                 QStringLiteral("Analyse des archives"));
        QCOMPARE(sheet.control<QGroupBox>(1, 1126)->title(),
                 QStringLiteral("Options d'analyse des volumes"));

        // "Analyse automatique" (213): the drives present, by letter, label and mount point.
        auto* list = sheet.control<QListWidget>(2, 1097);
        // A row is the letter, two spaces, then the label followed by two more spaces when there
        // is one, then the mount point in brackets. "C:  (/)" has no label; "D:  CLE
        // (/media/u/CLE)" has one.
        QCOMPARE(rows(list), (QStringList{QStringLiteral("C:  (/)"),
                                          QStringLiteral("D:  CLE  (/media/u/CLE)")}));
        QCOMPARE(checkedRows(list), QStringList{QStringLiteral("D:  CLE  (/media/u/CLE)")});
        QCOMPARE(sheet.control<QLineEdit>(2, 1129)->text(), QStringLiteral("30"));

        // "Images" (212): the slider's label follows it.
        auto* slider = sheet.control<QSlider>(3, 1137);
        auto* label = sheet.control<QLabel>(3, 1138);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 5);
        QCOMPARE(slider->value(), 3);
        QCOMPARE(label->text(), QStringLiteral("128 x 128 pixels"));
        const char* labels[] = {"48 x 48 pixels",   "64 x 64 pixels",   "96 x 96 pixels",
                                "128 x 128 pixels", "192 x 192 pixels", "256 x 256 pixels"};
        for (int p = 0; p < 6; ++p) {
            slider->setValue(p);
            QCOMPARE(label->text(), QString::fromLatin1(labels[p]));
        }
        auto* types = sheet.control<QListWidget>(3, 1136);
        QCOMPARE(rows(types).join(QLatin1Char(',')),
                 QStringLiteral("BMP,PCX,JPEG,GIF,PNG,TARGA,TIFF,PSD,EPS,PNTG,ILBM,PICT"));
        QCOMPARE(checkedRows(types), (QStringList{QStringLiteral("JPEG"), QStringLiteral("PICT")}));
    }

    // Goes through the frame's Preferences command. The sheet is answered inside its modal loop,
    // and afterwards the stored settings and both open windows are checked.
    void okGivesEveryPageBackAndTheWindowsFollow() {
        Run run;
        run.settings().toolBar = 1;
        run.settings().pictureViewBy = 0;
        // Makes the frame apply the settings just set, so the tool bar is visible before the sheet
        // opens; its later hiding can then only come from OK.
        run.frame->receive({kPreferencesChanged, 0, 0, {}, {}});
        QVERIFY(run.frame->toolBar()->isVisible());
        CPictureFrame* pictures = run.shell->openPictureWindow();
        QVERIFY(!pictures->byMarks());
        run.frame->activateWindow();
        run.app().setActiveFrame(run.frame);

        // Armed before the command, because the command blocks in the sheet's modal loop; the
        // callback runs while the sheet is shown and closes it with OK.
        whenModal<CPreferencesSheet>([](CPreferencesSheet* sheet) {
            sheet->control<QCheckBox>(0, 1121)->setChecked(false);  // tool bar
            sheet->control<QRadioButton>(0, 1117)->setChecked(true);
            sheet->control<QCheckBox>(0, 1179)->setChecked(true);  // by marks
            // Each change here has its check after the command: 1173 updateApplications, 1128
            // autoScanPeriodic, 1129 the delay 45, slider position 1 thumbnailSize, row 4
            // pictureTypes[4].
            sheet->control<QCheckBox>(1, 1173)->setChecked(true);
            sheet->control<QCheckBox>(2, 1128)->setChecked(true);
            sheet->control<QLineEdit>(2, 1129)->setText(QStringLiteral("45"));
            sheet->control<QSlider>(3, 1137)->setValue(1);
            sheet->control<QListWidget>(3, 1136)->item(4)->setCheckState(Qt::Checked);  // PNG
            clickButton(sheet, QStringLiteral("OK"));
        });
        run.frame->run(cmd::kPreferences);
        const Settings& s = run.settings();
        QCOMPARE(s.toolBar, uint8_t(0));
        QCOMPARE(s.nbCols, uint8_t(3));
        QCOMPARE(s.pictureViewBy, uint8_t(1));
        QCOMPARE(s.updateApplications, uint8_t(1));
        QCOMPARE(s.autoScanPeriodic, uint8_t(1));
        QCOMPARE(s.autoScanDelay, 45u);
        QCOMPARE(s.thumbnailSize, 1u);
        QCOMPARE(s.displayThumbnailSize, 0u);  // the picture window's own size is not this one
        QCOMPARE(s.pictureTypes[4], uint8_t(1));
        // 0x41F: the browser hides its tool bar, the picture window lists by marks.
        QVERIFY(!run.frame->toolBar()->isVisible());
        QVERIFY(pictures->byMarks());
        pictures->close();
    }

    void cancelAfterOpenWithChangesNothing() {
        Run run;
        run.settings().openWith[1] = "/usr/bin/ancien";
        // A full copy taken before the sheet opens; after Annuler, the fields the sheet touched
        // must still equal it.
        const Settings before = run.settings();
        QString shown;
        whenModal<CPreferencesSheet>([&](CPreferencesSheet* sheet) {
            // Armed inside the sheet's callback and before the click, since the click opens the
            // chooser modally and does not return until it closes.
            whenModal<QFileDialog>([](QFileDialog* chooser) {
                QCOMPARE(chooser->windowTitle(), QStringLiteral("Ouvrir avec..."));
                QVERIFY(chooser->filter() & QDir::Executable);
                pickFile(chooser, QStringLiteral("/bin/sh"));
            });
            sheet->control<QPushButton>(0, 1124)->click();
            shown = sheet->control<QPushButton>(0, 1124)->text();
            sheet->control<QCheckBox>(1, 1180)->setChecked(!before.scanArchives);
            clickButton(sheet, QStringLiteral("Annuler"));
        });
        run.frame->run(cmd::kPreferences);
        QCOMPARE(shown, QStringLiteral("sh"));
        QCOMPARE(run.settings().openWith, before.openWith);
        QCOMPARE(run.settings().scanArchives, before.scanArchives);

        // The same choice with OK is kept, as its full path.
        whenModal<CPreferencesSheet>([&](CPreferencesSheet* sheet) {
            whenModal<QFileDialog>(
                [](QFileDialog* chooser) { pickFile(chooser, QStringLiteral("/bin/sh")); });
            sheet->control<QPushButton>(0, 1124)->click();
            clickButton(sheet, QStringLiteral("OK"));
        });
        run.frame->run(cmd::kPreferences);
        QCOMPARE(run.settings().openWith[1], std::string("/bin/sh"));
    }

    void anAbsentDriveKeepsItsChoice() {
        Run run;
        run.settings().autoScanVolumes['H' - 'A'] = 1;  // not plugged in now
        run.settings().autoScanVolumes['C' - 'A'] = 1;
        QStringList listed;
        whenModal<CPreferencesSheet>([&](CPreferencesSheet* sheet) {
            auto* list = sheet->control<QListWidget>(2, 1097);
            listed = rows(list);
            // Rows follow the drive order seen in the first test: item 0 is C:, item 1 is D:.
            list->item(0)->setCheckState(Qt::Unchecked);  // C:
            list->item(1)->setCheckState(Qt::Checked);    // D:
            clickButton(sheet, QStringLiteral("OK"));
        });
        run.frame->run(cmd::kPreferences);
        QCOMPARE(listed.size(), 2);
        const auto& watched = run.settings().autoScanVolumes;
        QCOMPARE(watched['C' - 'A'], uint8_t(0));
        QCOMPARE(watched['D' - 'A'], uint8_t(1));
        // H: had no row the sheet could clear, so OK leaves its 1, while C: and D: take their
        // rows' states.
        QCOMPARE(watched['H' - 'A'], uint8_t(1));
    }

    void aDelayOutOfRangeIsRefusedWithTheSheetOpen() {
        Run run;
        run.settings().autoScanDelay = 20;
        QString message;
        bool stayedOpen = false;
        int pageShown = -1;
        whenModal<CPreferencesSheet>([&](CPreferencesSheet* sheet) {
            // Leaves the Images page current, so the page shown after the refusal proves the sheet
            // moved to the page holding the bad field.
            sheet->tabs()->setCurrentIndex(3);
            // 10001 is one past the top of the 0 to 10000 range the message names.
            sheet->control<QLineEdit>(2, 1129)->setText(QStringLiteral("10001"));
            // Armed before OK, since the refusal opens a modal box; accepting it returns to this
            // callback with the sheet still up.
            whenModal<QMessageBox>([&](QMessageBox* box) {
                message = box->text();
                box->accept();
            });
            clickButton(sheet, QStringLiteral("OK"));
            stayedOpen = sheet->isVisible();
            pageShown = sheet->tabs()->currentIndex();
            QCOMPARE(run.settings().autoScanDelay, 20u);
            // 10000, the bound itself, is accepted, so the top bound is included; this OK closes
            // the sheet and ends the command.
            sheet->control<QLineEdit>(2, 1129)->setText(QStringLiteral("10000"));
            clickButton(sheet, QStringLiteral("OK"));
        });
        run.frame->run(cmd::kPreferences);
        QCOMPARE(message, QStringLiteral("Tapez un nombre entier compris entre 0 et 10000."));
        QVERIFY(stayedOpen);
        QCOMPARE(pageShown, 2);
        QCOMPARE(run.settings().autoScanDelay, 10000u);
    }
};

QTEST_MAIN(PreferencesDialogTest)
#include "preferences_dialog_test.moc"
