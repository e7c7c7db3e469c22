/*
 * Runs the picture passes' dialogs. CPictureWorkerDialog runs a job on a worker thread while it is
 * shown modally. Each report the job makes goes through forward() as a queued call, so widgets are
 * only touched on the dialog's thread. A shared atomic flag carries Stop to the job and silences
 * reports after it. CPictureScanDialog wires the scan pass's report callbacks to its labels, bars
 * and the CPreviewStrip of recent thumbnails. runWithPreparationBox keeps a small box drawn while
 * a job runs on the calling thread; prepareReplacement shows it only when the old volume has a
 * store.
 */
#include "pictures/ui/picture_scan_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "pictures/picture_reader.h"
#include "pictures/ui/thumbnail_qimage.h"

namespace orvanex {

namespace {

// The explicit length keeps any embedded NUL byte from cutting the text short.
QString qt(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString stored(const std::string& text) {
    return qt(fromStoredText(text));
}

// Counts above INT32_MAX are shown as INT32_MAX instead of wrapping negative: 3,000,000,000
// becomes 2,147,483,647.
QString count(uint32_t n) {
    return qt(FormatInteger(int32_t(std::min<uint32_t>(n, INT32_MAX)), kGroupDigits));
}

// The bars of both passes move by steps of 5 from 0 to 100.
QProgressBar* passBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

void setStepped(QProgressBar* bar, int percent) {
    // Clamps, then rounds down to a step of 5: 47 gives 45, 120 gives 100, -3 gives 0.
    bar->setValue(std::clamp(percent, 0, 100) / 5 * 5);
}

// A label for a path or a name that may be long: shortened in its middle to its width,
// the whole text kept as its tool tip.
void setLongText(QLabel* label, const QString& text) {
    label->setToolTip(text);
    // Elides to at least 300 pixels, even while the label is narrower than that.
    label->setText(
        label->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(label->width(), 300)));
}

}  // namespace

// ---- The worker ----------------------------------------------------------------------------

CPictureWorkerDialog::CPictureWorkerDialog(std::atomic<int32_t>* cancel, QWidget* parent)
    : QDialog(parent), stop_(new QPushButton(QStringLiteral("Stop"), this)), cancel_(cancel) {
    setModal(true);
    connect(stop_, &QPushButton::clicked, this, &CPictureWorkerDialog::reject);
}

// Stop, Escape and closing the window all come here. If the job is still running, the dialog stays
// open; the worker's final queued call then closes it with Accepted. Disabling the button keeps
// the request from being repeated.
void CPictureWorkerDialog::reject() {
    // The job looks at the flag between pictures; the dialog goes when the job has.
    cancel_->store(1);
    stop_->setEnabled(false);
    if (ended_) QDialog::reject();
}

void CPictureWorkerDialog::forward(std::function<void()> apply) {
    // Once cancelled, new reports are dropped instead of queued.
    if (cancel_->load()) return;
    QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
}

// `work` and `worker` are captured by reference. This holds because exec() blocks until the job
// has ended, and the thread is joined before this frame returns.
void CPictureWorkerDialog::runWorker(const std::function<void()>& work, int delayMs) {
    ended_ = false;
    std::thread worker;
    // The worker starts once the dialog is up, so that its first reports have somewhere
    // to go.
    QTimer::singleShot(delayMs, this, [this, &work, &worker] {
        worker = std::thread([this, &work] {
            work();
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Set before done() so that a reject arriving afterwards closes the dialog at
                    // once.
                    ended_ = true;
                    done(QDialog::Accepted);
                },
                Qt::QueuedConnection);
        });
    });
    exec();
    // The thread exists only if the timer fired while exec() was running.
    if (worker.joinable()) worker.join();
    // Reports still queued must not reach widgets whose pass is over.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

// ---- The preview strip ---------------------------------------------------------------------

CPreviewStrip::CPreviewStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("preview"));
    // The 12 pixels are 4 above the picture, 4 between the picture and its name, and 4 below the
    // name.
    setFixedSize(kCells * kCellWidth, kPictureSide + 12 + fontMetrics().height());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void CPreviewStrip::addPicture(const QImage& image) {
    // The name given by setNextName goes with the next picture only; clearing it gives a later
    // unnamed picture an empty name.
    cells_.push_back({image, nextName_});
    nextName_.clear();
    if (cells_.size() > size_t(kCells)) {
        cells_.pop_front();
        // The four kept cells move one place left; only the freed cell is drawn anew.
        scrolled_ += kCellWidth;
        scroll(-kCellWidth, 0);
    }
    // Only the last cell, which holds the newest picture, is redrawn.
    update(QRect((count() - 1) * kCellWidth, 0, kCellWidth, height()));
}

void CPreviewStrip::clear() {
    cells_.clear();
    nextName_.clear();
    update();
}

QStringList CPreviewStrip::names() const {
    QStringList out;
    for (const Cell& c : cells_) out << c.name;
    return out;
}

QRect CPreviewStrip::pictureRect(int cell) const {
    const QImage& image = cells_[size_t(cell)].image;
    const int left = cell * kCellWidth + (kCellWidth - kPictureSide) / 2;
    const int top = 4;
    PictureBox box{0, 0, kPictureSide, kPictureSide};
    // Pictures larger than the square are fitted inside it. Smaller ones keep their size and are
    // centred; for example, a 40 by 20 picture starts (kPictureSide - 40) / 2 from the left.
    if (image.width() > kPictureSide || image.height() > kPictureSide) {
        fitInside(box, image.width(), image.height());
    } else {
        box.left = (kPictureSide - image.width()) / 2;
        box.top = (kPictureSide - image.height()) / 2;
        box.right = box.left + image.width();
        box.bottom = box.top + image.height();
    }
    return QRect(left + box.left, top + box.top, box.width(), box.height());
}

void CPreviewStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int nameTop = 4 + kPictureSide + 4;
    for (int i = 0; i < count(); ++i) {
        const Cell& c = cells_[size_t(i)];
        // A cell whose image is null stays blank, but its name is still drawn.
        if (!c.image.isNull()) painter.drawImage(pictureRect(i), c.image);
        const QRect nameRect(i * kCellWidth + 2, nameTop, kCellWidth - 4, fontMetrics().height());
        painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
                         fontMetrics().elidedText(c.name, Qt::ElideMiddle, nameRect.width()));
    }
}

// ---- Dialog 300 ----------------------------------------------------------------------------

CPictureScanDialog::CPictureScanDialog(Settings& settings, QWidget* parent)
    : CPictureWorkerDialog(&control_.cancel, parent),
      settings_(settings),
      volume_(new QLabel(this)),
      file_(new QLabel(this)),
      size_(new QLabel(this)),
      type_(new QLabel(this)),
      fileBar_(passBar(this)),
      written_(new QLabel(QStringLiteral("0"), this)),
      total_(new QLabel(QStringLiteral("0"), this)),
      overallBar_(passBar(this)),
      previewBox_(new QCheckBox(QStringLiteral("Afficher une prévisualistion"), this)),
      strip_(new CPreviewStrip(this)) {
    setWindowTitle(QStringLiteral("Analyse des images..."));
    volume_->setObjectName(QStringLiteral("volume"));
    file_->setObjectName(QStringLiteral("file"));
    file_->setMinimumWidth(300);
    size_->setObjectName(QStringLiteral("size"));
    size_->setMinimumWidth(110);
    type_->setObjectName(QStringLiteral("type"));
    written_->setObjectName(QStringLiteral("written"));
    total_->setObjectName(QStringLiteral("total"));
    fileBar_->setObjectName(QStringLiteral("fileBar"));
    overallBar_->setObjectName(QStringLiteral("overallBar"));

    auto* group = new QGroupBox(QStringLiteral("Informations"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Volume :"), group), 0, 0);
    grid->addWidget(volume_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Fichier :"), group), 1, 0);
    grid->addWidget(file_, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Taille :"), group), 2, 0);
    grid->addWidget(size_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Type :"), group), 2, 2);
    grid->addWidget(type_, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Analyse du fichier :"), group), 3, 0);
    grid->addWidget(fileBar_, 3, 1, 1, 3);
    auto* counts = new QHBoxLayout;
    counts->addWidget(written_);
    counts->addWidget(new QLabel(QStringLiteral("Fichier(s) sur"), group));
    counts->addWidget(total_);
    counts->addStretch();
    grid->addLayout(counts, 4, 0);
    grid->addWidget(overallBar_, 4, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(stop_);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(group, 1);
    top->addLayout(side);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(previewBox_);
    layout->addWidget(strip_, 0, Qt::AlignHCenter);
    // The dialog takes the size of what it shows: it grows and shrinks with the strip.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // showPreview also sets control_.preview, which the pass reads, so the saved setting applies
    // from the first picture.
    previewBox_->setChecked(settings_.pictureScanPrev != 0);
    showPreview(previewBox_->isChecked());
    connect(previewBox_, &QCheckBox::toggled, this, [this](bool on) {
        // The setting is written back on each toggle, not when the dialog closes.
        settings_.pictureScanPrev = on ? 1 : 0;
        showPreview(on);
    });

    // The pass's reports, from its worker, each applied on this dialog's thread.
    reports_.volume = [this](const std::string& name) {
        // The captured texts are converted where the report is made, on the worker's thread; only
        // setting them on the widgets waits for this dialog's thread.
        forward([this, text = stored(displayCase(name))] { volume_->setText(text); });
    };
    reports_.total = [this](uint32_t pictures) {
        forward([this, text = count(pictures)] { total_->setText(text); });
    };
    reports_.file = [this](const std::string& path, const std::string& size,
                           const std::string& type) {
        forward([this, p = qt(fromStoredPath(path)), s = stored(size), t = stored(type)] {
            setLongText(file_, p);
            size_->setText(s);
            type_->setText(t);
            // Each new file starts its own bar from zero.
            fileBar_->setValue(0);
        });
    };
    reports_.fileBar = [this](int percent) {
        forward([this, percent] { setStepped(fileBar_, percent); });
    };
    reports_.written = [this](uint32_t written, int percent) {
        forward([this, text = count(written), percent] {
            written_->setText(text);
            setStepped(overallBar_, percent);
        });
    };
    reports_.previewName = [this](const std::string& name) {  // 0x420
        forward([this, text = stored(name)] { strip_->setNextName(text); });
    };
    reports_.preview = [this](ThumbnailImage image) {  // 0x421, then the redraw of 0x423
        forward([this, image = std::move(image)] {
            // The flag is read again here, so a picture queued before the preview was turned off
            // is not added.
            if (control_.preview.load()) strip_->addPicture(thumbnailImage(image));
        });
    };
}

CPictureScanDialog::~CPictureScanDialog() = default;

void CPictureScanDialog::showPreview(bool on) {
    // control_.preview is atomic because the worker and the queued preview reports both read it.
    control_.preview.store(on);
    strip_->setVisible(on);
}

void CPictureScanDialog::run(const PictureScanWork& work) {
    runWorker([this, &work] { work(reports_, control_); });
}

void runPictureScanDialog(QWidget* parent, Settings& settings, const PictureScanWork& work) {
    // The dialog lives on this stack frame; run() returns only after the worker has been joined.
    CPictureScanDialog dialog(settings, parent);
    dialog.run(work);
}

// ---- Dialog 286 ----------------------------------------------------------------------------

void runWithPreparationBox(QWidget* parent, const PreparationJob& job) {
    QDialog box(parent);
    box.setWindowTitle(QStringLiteral("Mise à jour d'un volume..."));
    // The box is not modal; user input is held off by the pump, which lets only drawing and other
    // non-input events through.
    box.setModal(false);
    auto* layout = new QVBoxLayout(&box);
    auto* text =
        new QLabel(QStringLiteral("Préparation de la mise à jour.\nVeuillez patienter..."), &box);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    box.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only drawing: a click let through here could start another change of the catalog
    // in the middle of this one.
    const auto pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    // Shows the box before the job starts, so it is already drawn when the first slow step begins.
    pump();
    job(pump);
    QApplication::restoreOverrideCursor();
    box.hide();
}

void WindowPicturePass::prepareReplacement(int32_t oldVolume) {
    // findStore returns 0 when the volume has no listed store.
    if (!stores_.findStore(oldVolume)) {
        runner_.prepareReplacement(oldVolume);  // nothing to read: no box to show
        return;
    }
    runWithPreparationBox(parent_, [&](const std::function<void()>& pumpEvents) {
        // The pump is installed only for this run and cleared afterwards, so later replacements
        // made without the box do not process events between entries.
        runner_.setBetweenEntries(pumpEvents);
        runner_.prepareReplacement(oldVolume);
        runner_.setBetweenEntries(nullptr);
    });
}

}  // namespace orvanex
