// The page engine every printed document goes through: a painter on any paged device (a
// printer chosen in the print dialog, or a PDF file), fixed margins, a boxed page header
// with the title and the page number, an optional line of column titles, and rows of text
// or picture cells with page breaks at the bottom of the printable area.
//
// All lengths are device pixels of the printable area (HORZRES × VERTRES; LOGPIXELS is the
// device's resolution) and all divisions drop their remainder, so a page comes out the same
// on every device of one resolution.
#pragma once

#include <QFont>
#include <QPainter>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/formatting.h"
#include "catalog/volume_format.h"
#include "output/export_catalog.h"

class QPagedPaintDevice;

namespace orvanex {

// The print settings ("\Print") hold the export's fields; printing reads the mode, the four
// kinds, six field flags, noSubLevels, withoutCategory, folderKey, volumeId and
// categoryPath.
using PrintSettings = ExportSettings;

// One optional column: its title, its start X measured from the left margin, and its
// width CW (the gap G already taken off).
struct PrintColumn {
    enum Field { kSize, kVersion, kCreated, kModified, kType, kVolume };
    Field field = kSize;
    std::string title;  // UTF-8
    int x = 0;
    int width = 0;
};

struct PrintLayout {
    int horzres = 0, vertres = 0;        // the printable area
    int logPixelsX = 0, logPixelsY = 0;  // the resolution
    int H = 0;                           // body line height: text height + external leading
    int M = 0, T = 0, G = 0;             // left (and right) margin, top margin, gap
    int W = 0;                           // HORZRES - 2M
    int NW = 0;                          // the name column
    std::vector<PrintColumn> columns;    // those the settings print, in the layout's order

    const PrintColumn* column(PrintColumn::Field field) const;
};

// What one document printed, for the command line and the tests.
struct PrintedDocument {
    std::string name;   // the document name, UTF-8
    std::string title;  // the page title
    int pages = 0;
    int rows = 0;   // text rows (items, volumes, found items)
    int cells = 0;  // picture cells drawn
    bool aborted = false;
};

// Told what the job does, so that a window can show it and keep itself alive.
class PrintObserver {
  public:
    virtual ~PrintObserver() = default;
    virtual void documentBegun(const std::string& /*printer*/, const std::string& /*document*/) {}
    virtual void pageBegun(int /*page*/) {}
    virtual void documentEnded() {}
    // Pending window messages dispatched: a cancel button is handled here.
    virtual void pump() {}
};

// One item row as printed: what an item record or a found item holds.
struct PrintRow {
    uint8_t kind = 0;
    std::string name;  // stored text (foreign names already mapped)
    uint64_t sizeBytes = 0;
    uint16_t version = 0;
    DayNumber created = 0, modified = 0;  // 0 or 24105 and below: none
    TypeCode type;                        // reading order
    std::string volume;                   // UTF-8; printed in the volume column when set
};

class PrintJob {
  public:
    // `printerName` is shown in the progress; the device is painted from the first
    // document to finish(). Every document of one job goes into the device one after the
    // other, each starting on a new page numbered from 1.
    PrintJob(QPagedPaintDevice& device, std::string printerName, PrintObserver* observer = nullptr);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The cancel flag: set by a cancel button and when a page cannot be ended; cleared when
    // a document begins unless the job was cancelled already (a cancelled run stays so).
    void cancel() { cancel_.store(1); }
    bool cancelled() const { return cancel_.load() != 0; }

    // Ends the painting; false when nothing was painted or the device failed. A job that
    // was cancelled was aborted: what the device holds is not a whole document.
    bool finish();

    // ---- Documents ----
    // Begins the document and its first page; false (nothing printed) when the device
    // cannot start or the run was cancelled.
    bool BeginPrintJob(const std::string& documentName, const std::string& title, bool columnTitles,
                       const PrintSettings& settings);
    void EndPrintJob();
    // Header (and column titles when the document has them); y at the body.
    void BeginPrintPage();
    int PrintPageHeader(const QString& title, int page);
    int PrintColumnTitles(int y);
    void EndPrintPage();
    // Makes room for something `height` high at y: a new page when it would pass the
    // bottom (a row never starts where it does not fit). False when the run was cancelled.
    bool makeRoom(int height);
    int PrintItemRow(const PrintRow& row, int indent, int y);
    // A text row at the left margin (volume names); y grows by the text's height.
    int PrintTextRow(const std::string& utf8, int y);

    // Shortening with "..." until narrower than `limit` (stored text in, UTF-8 out).
    QString shortened(const std::string& stored, int limit, ShortenMode mode) const;

    // ---- State, for the document walkers ----
    int y = 0;
    QPainter& painter() { return painter_; }
    const QFont& bodyFont() const { return body_; }
    const PrintLayout& layout() const { return layout_; }
    int bodyTop() const { return bodyTop_; }
    bool pageOpen() const { return pageOpen_; }
    PrintedDocument& document() { return documents_.back(); }
    const std::vector<PrintedDocument>& documents() const { return documents_; }
    int totalPages() const { return totalPages_; }
    void pump();

  private:
    void computeLayout(const PrintSettings& settings);
    void text(int x, int top, const QString& s);
    int textWidth(const QString& s) const;
    void rightText(int rightEnd, int top, const QString& s);

    QPagedPaintDevice& device_;
    std::string printerName_;
    PrintObserver* observer_;
    QPainter painter_;
    std::atomic<int32_t> cancel_{0};
    bool started_ = false;  // the painter is on the device
    bool failed_ = false;
    QFont body_, titles_, signature_;
    PrintLayout layout_;
    QString title_;
    bool columnTitles_ = false;
    bool pageOpen_ = false;
    bool inDocument_ = false;
    int page_ = 0;
    int bodyTop_ = 0;
    int totalPages_ = 0;
    std::vector<PrintedDocument> documents_;
};

// Sizes in "Taille (Ko)": kilobytes with digits grouped by three, "1" below 1024 bytes.
std::string printedSizeText(uint64_t bytes);
// A volume's or item's name as titles show it: lower case, first letter upper case, UTF-8.
std::string printedName(std::string_view stored, bool foreign);

}  // namespace orvanex
