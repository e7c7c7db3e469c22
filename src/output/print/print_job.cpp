/*
 * Keeps the state of one print run, which may hold several documents, and draws its pages. One
 * QPainter is begun on the first BeginPrintJob and ended by finish or the destructor. The layout
 * is recomputed from the device and the settings for each document, and pages are counted per
 * document and for the whole job. A document runs BeginPrintJob, then rows placed through makeRoom
 * and PrintItemRow or PrintTextRow, then EndPrintJob. makeRoom closes and opens pages, and each
 * new page draws the framed header and, when asked, the column titles. After a cancel, or a failed
 * new sheet (which cancels too), every later makeRoom and BeginPrintJob returns false.
 */
#include "output/print/print_job.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPen>
#include <QPrinter>
#include <algorithm>

#include "catalog/formatting.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The program's printed fonts were "MS Sans Serif" and "Arial"; both become the one sans
// serif face the bootstrap installs everywhere, so pages measure the same on every machine.
QFont printFont(int pixelSize, bool italic = false, bool underline = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // At very low resolutions a pixel size can round down to 0; for example 10 × 5 / 72 = 0, so 1
    // is the floor.
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

struct ColumnDef {
    PrintColumn::Field field;
    // Points to the PrintSettings member that ticks the column; it is read as s.*flag.
    uint8_t PrintSettings::*flag;
    const char* title;
};
// The layout's order, which is neither the dialog's nor the export's.
constexpr ColumnDef kColumns[6] = {
    {PrintColumn::kSize, &PrintSettings::fieldSize, "Taille (Ko)"},
    {PrintColumn::kVersion, &PrintSettings::fieldVersion, "Version"},
    {PrintColumn::kCreated, &PrintSettings::fieldCreated, "Date Création"},
    {PrintColumn::kModified, &PrintSettings::fieldModified, "Date Modification"},
    {PrintColumn::kType, &PrintSettings::fieldType, "Type"},
    {PrintColumn::kVolume, &PrintSettings::fieldVolume, "Volume"},
};

QString dateText(DayNumber day) {
    const int64_t time = decodeDayNumber(day);
    // A DayNumber that decodes to time 0 prints as an empty cell.
    return time == 0 ? QString() : qt(formatDate(time));
}

}  // namespace

const PrintColumn* PrintLayout::column(PrintColumn::Field field) const {
    // Gives the first column with the field, or null when the settings left that column out.
    for (const PrintColumn& c : columns)
        if (c.field == field) return &c;
    return nullptr;
}

std::string printedSizeText(uint64_t bytes) {
    // Sizes print in whole kilobytes, truncated: 5 000 bytes prints 4 and 2 047 prints 1. Anything
    // under 1 024, zero included, also prints 1.
    return bytes >= 1024 ? FormatSize64(bytes / 1024, kGroupDigits) : std::string("1");
}

std::string printedName(std::string_view stored, bool foreign) {
    const std::string shown = foreign ? macRomanForDisplay(stored) : std::string(stored);
    return fromStoredText(displayCase(shown));
}

PrintJob::PrintJob(QPagedPaintDevice& device, std::string printerName, PrintObserver* observer)
    : device_(device), printerName_(std::move(printerName)), observer_(observer) {}

PrintJob::~PrintJob() {
    // A job dropped without finish still ends the painter, so it is not left active.
    if (painter_.isActive()) painter_.end();
}

bool PrintJob::finish() {
    bool ok = started_ && !failed_;
    // end() runs whenever the painter is active, even after a failure. It is evaluated before ok
    // is combined, so a failed end also makes the result false.
    if (painter_.isActive()) ok = painter_.end() && ok;
    return ok;
}

void PrintJob::pump() {
    if (observer_) observer_->pump();
}

void PrintJob::computeLayout(const PrintSettings& s) {
    PrintLayout& l = layout_;
    l.horzres = device_.width();
    l.vertres = device_.height();
    l.logPixelsX = device_.logicalDpiX();
    l.logPixelsY = device_.logicalDpiY();
    // Font sizes are given in points: at 600 dpi the body is 10 × 600 / 72 = 83 pixels, and the
    // title and signature fonts are 66.
    body_ = printFont(l.logPixelsY * 10 / 72);
    titles_ = printFont(l.logPixelsY * 8 / 72, false, true);
    signature_ = printFont(l.logPixelsY * 8 / 72, true);
    const QFontMetrics metrics(body_, &device_);
    l.H = metrics.height() + metrics.leading();
    // Margins and gaps are fractions of the page: on a page 4960 pixels wide, M is 396, G is 99
    // and W is 4168.
    l.M = l.horzres * 8 / 100;
    l.T = l.vertres * 2 / 100;
    l.G = l.horzres * 2 / 100;
    l.W = l.horzres - 2 * l.M;
    int n = 0;
    for (const ColumnDef& c : kColumns) n += s.*c.flag != 0;
    // With four columns ticked, share is 15: the columns start at 45, 60, 75 and 90 % of W, and
    // each is 15 % of W less G wide.
    const int share = n == 0 ? 60 : 60 / n;
    l.NW = l.W * 45 / 100;
    // 45 % for the names and 60 % shared by the columns: 105 % of W, the last column
    // reaching into the right margin, as pages have always been laid out.
    l.columns.clear();
    int k = 0;
    for (const ColumnDef& c : kColumns) {
        if (!(s.*c.flag)) continue;
        l.columns.push_back(
            {c.field, c.title, l.W * (45 + k * share) / 100, l.W * share / 100 - l.G});
        ++k;
    }
}

bool PrintJob::BeginPrintJob(const std::string& documentName, const std::string& title,
                             bool columnTitles, const PrintSettings& settings) {
    // A cancelled run stays cancelled: the next volume of a category is not begun.
    if (cancelled() || failed_) return false;
    // Layout and fonts are computed again for each document, so a later document of the same job
    // follows its own settings.
    computeLayout(settings);
    title_ = qt(title);
    columnTitles_ = columnTitles;
    // The painter is begun once per job, so only the first document names the printer job or the
    // PDF.
    if (!started_) {
        if (auto* printer = dynamic_cast<QPrinter*>(&device_))
            printer->setDocName(qt(documentName));
        else if (auto* pdf = dynamic_cast<QPdfWriter*>(&device_))
            pdf->setTitle(qt(documentName));
        if (!painter_.begin(&device_)) {
            failed_ = true;
            return false;
        }
        started_ = true;
    }
    documents_.push_back({documentName, title});
    if (observer_) observer_->documentBegun(printerName_, documentName);
    inDocument_ = true;
    // Page numbers restart for each document, while totalPages_ keeps counting across the whole
    // job.
    page_ = 0;
    BeginPrintPage();
    // BeginPrintPage cancels the job when a new sheet fails, so this result reports that as well.
    return !cancelled();
}

void PrintJob::EndPrintJob() {
    if (!inDocument_) return;
    if (pageOpen_) EndPrintPage();
    inDocument_ = false;
    // A cancelled document is still ended normally: its page is closed, it is marked aborted, and
    // the observer is told.
    if (cancelled()) {
        document().aborted = true;
        // A printer drops what it was given; a PDF is left to its caller to throw away.
        if (auto* printer = dynamic_cast<QPrinter*>(&device_)) printer->abort();
    }
    if (observer_) observer_->documentEnded();
}

void PrintJob::BeginPrintPage() {
    ++page_;
    // Every page after the job's first, whichever document it opens, is a new sheet.
    if (totalPages_ > 0 && !device_.newPage()) {
        failed_ = true;
        cancel();
        return;
    }
    ++totalPages_;
    ++document().pages;
    if (observer_) observer_->pageBegun(page_);
    painter_.setFont(body_);
    y = PrintPageHeader(title_, page_);
    if (columnTitles_) y = PrintColumnTitles(y);
    // bodyTop_ marks an empty page for makeRoom.
    bodyTop_ = y;
    pageOpen_ = true;
}

void PrintJob::EndPrintPage() {
    // Only the flag changes and the observer is pumped; nothing is drawn at a page's foot.
    pageOpen_ = false;
    pump();
}

bool PrintJob::makeRoom(int height) {
    if (cancelled()) return false;
    // There is no bottom margin: a row fits while its bottom stays within vertres, and a row
    // placed at bodyTop_ always fits.
    if (pageOpen_ && (y + height <= layout_.vertres || y == bodyTop_)) return true;
    // (A page that cannot hold even one row still gets it, so that printing goes on.)
    if (pageOpen_) EndPrintPage();
    if (cancelled()) return false;
    BeginPrintPage();
    return !cancelled();
}

void PrintJob::text(int x, int top, const QString& s) {
    // `top` is the line's top; the baseline goes one ascent lower, using the painter's current
    // font.
    painter_.drawText(x, top + painter_.fontMetrics().ascent(), s);
}

int PrintJob::textWidth(const QString& s) const {
    // Widths use the painter's current font, so callers set the font before measuring.
    return QFontMetrics(painter_.font(), &device_).horizontalAdvance(s);
}

void PrintJob::rightText(int rightEnd, int top, const QString& s) {
    if (!s.isEmpty()) text(rightEnd - textWidth(s), top, s);
}

QString PrintJob::shortened(const std::string& stored, int limit, ShortenMode mode) const {
    std::string s = stored;
    QString shown = qt(fromStoredText(s));
    // One character less at each step, measured again each time; a text that cannot get
    // narrow enough ends as "..." and printing goes on.
    while (textWidth(shown) >= limit && storedCodePoints(s).size() > 3) {
        std::string shorter = ShortenText(s, 1, mode);
        // A step that does not make the text shorter ends the loop, so it cannot run forever.
        if (shorter.size() >= s.size()) break;
        s = std::move(shorter);
        shown = qt(fromStoredText(s));
    }
    return shown;
}

int PrintJob::PrintPageHeader(const QString& title, int page) {
    const PrintLayout& l = layout_;
    // The pen is a hundredth of an inch wide, and at least one pixel: 6 pixels at 600 dpi.
    painter_.setPen(QPen(Qt::black, std::max(1, l.logPixelsX / 100)));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(l.M, l.T, l.horzres - 2 * l.M, 2 * l.H);
    painter_.setFont(body_);
    // The header text sits half a line below the top of the frame, which is 2H tall.
    const int y0 = l.T + l.H / 2;
    const int x0 = l.M + l.horzres / 100;
    const QString pageWord = QStringLiteral("Page :");
    const int pageWidth = textWidth(pageWord), nines = textWidth(QStringLiteral("9999"));
    // The title gets the frame's width less the "Page :" label, room for four digits and 10
    // pixels.
    const int limit = l.horzres - l.M - x0 - pageWidth - nines - 10;
    text(x0, y0, shortened(toStoredText(title.toStdString()), limit, ShortenMode::End));
    text(l.horzres - l.M - pageWidth - nines - 10, y0, pageWord);
    // The page number, counted within the document, ends 10 pixels inside the frame's right edge.
    rightText(l.horzres - l.M - 10, y0, QString::number(page));
    painter_.setFont(signature_);
    text(l.M, l.T + 2 * l.H + 10, QStringLiteral("Orvanex 4"));
    painter_.setFont(body_);
    // The body starts 4H below T: the 2H frame, then room for the signature under it.
    return l.T + 4 * l.H;
}

int PrintJob::PrintColumnTitles(int top) {
    painter_.setFont(titles_);
    text(layout_.M, top, QStringLiteral("Nom"));
    for (const PrintColumn& c : layout_.columns) text(layout_.M + c.x, top, qt(c.title));
    painter_.setFont(body_);
    // Column titles take one line plus one blank line.
    return top + 2 * layout_.H;
}

int PrintJob::PrintItemRow(const PrintRow& row, int indent, int top) {
    const PrintLayout& l = layout_;
    // Each level of indent moves the name right by one gap G.
    const int x = l.M + indent * l.G;
    // The limit is the name column's width less the whole x, margin included, as rows were
    // always measured: the name keeps clear of the first column.
    text(x, top, shortened(row.name, l.NW - x, ShortenMode::End));
    // A folder prints only its name and, when known, its volume; the version cell fills only for
    // applications.
    const bool folder = row.kind == kKindFolder;
    for (const PrintColumn& c : l.columns) {
        const int left = l.M + c.x, right = left + c.width;
        switch (c.field) {
            case PrintColumn::kSize:
                if (!folder) rightText(right, top, qt(printedSizeText(row.sizeBytes)));
                break;
            case PrintColumn::kVersion:
                if (row.kind == kKindApplication)
                    rightText(right, top, qt(formatVersion(row.version)));
                break;
            case PrintColumn::kCreated:
                if (!folder) rightText(right, top, dateText(row.created));
                break;
            case PrintColumn::kModified:
                if (!folder) rightText(right, top, dateText(row.modified));
                break;
            case PrintColumn::kType:
                if (!folder) text(left, top, qt(fromStoredText(row.type.display())));
                break;
            case PrintColumn::kVolume:
                if (!row.volume.empty())
                    text(left, top, shortened(toStoredText(row.volume), c.width, ShortenMode::End));
                break;
        }
    }
    ++document().rows;
    return top + l.H;
}

int PrintJob::PrintTextRow(const std::string& utf8, int top) {
    text(layout_.M, top, shortened(toStoredText(utf8), layout_.W, ShortenMode::End));
    ++document().rows;
    // Advances by the font's height without the leading that H includes, so text rows lie closer
    // together than item rows.
    return top + QFontMetrics(body_, &device_).height();
}

}  // namespace orvanex
