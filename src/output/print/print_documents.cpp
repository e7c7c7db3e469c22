/*
 * Turns catalog listings, search results and picture lists into printed documents by driving a
 * PrintJob. Each entry point calls BeginPrintJob, places rows or cells through makeRoom and the
 * row or cell printers, and finishes with EndPrintJob, which also closes a page left open. Catalog
 * listings walk a VolumeReader record by record, and the records' levels decide where a folder's
 * contents end and how far each row is indented. Picture lists go through printCells, which takes
 * pictures from a 1-based reader function, skips those without usable pixels, and lays cells out
 * across, then down, then onto new pages. Between rows and cells, pump lets the observer run.
 */
#include "output/print/print_documents.h"

#include <QFontMetrics>
#include <QImage>
#include <QPagedPaintDevice>
#include <cstring>
#include <map>
#include <memory>

#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "catalog/volume_reader.h"

namespace orvanex {

namespace {

QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Unknown kinds print nothing, and both archive kinds follow the one archives setting.
bool kindTicked(const PrintSettings& s, uint8_t kind) {
    switch (kind) {
        case kKindFolder: return s.withFolders;
        case kKindArchive:
        case kKindArchive2: return s.withArchives;
        case kKindApplication: return s.withApplications;
        case kKindDocument: return s.withDocuments;
        default: return false;
    }
}

bool isForeign(const VolumeRecord& record) {
    return record.origin() == vf::kOriginForeign;
}

// Foreign names are mapped with macRomanForDisplay before they reach the row; other names are
// taken as stored.
PrintRow rowOf(const ItemRecord& item, bool foreign) {
    PrintRow row;
    row.kind = item.kind;
    row.name = foreign ? macRomanForDisplay(item.name.view()) : std::string(item.name.view());
    row.sizeBytes = item.sizeBytes();
    row.version = item.version;
    row.created = item.created;
    row.modified = item.modified;
    row.type = item.type;
    return row;
}

// The records after the reader's current one while they lie deeper than `startLevel`:
// each ticked kind one row, indented by its depth below the start.
void PrintItemWalk(PrintJob& job, VolumeReader& reader, int startLevel, const PrintSettings& s) {
    const bool foreign = reader.origin() == vf::kOriginForeign;
    int since = 0;
    while (!job.cancelled()) {
        const int level = reader.level();
        // A record at or above the start's level lies outside the subtree being printed, so it
        // ends the walk.
        if (level <= startLevel) break;
        // With noSubLevels only direct children (level startLevel + 1) print. Deeper records and
        // unticked kinds are still stepped over, so the walk reaches the subtree's end, and the
        // contents of an unticked folder can still print.
        if ((!s.noSubLevels || level == startLevel + 1) && kindTicked(s, reader.kind())) {
            ItemRecord item;
            // The reader's load checked every record; one it cannot decode ends the walk.
            if (!parseItemRecord(reader.currentRecord(),
                                 size_t(reader.recordsSize() - reader.cursor()), reader.origin(),
                                 item))
                break;
            // makeRoom returns false only once the job is cancelled (a failed new sheet cancels it
            // too), so the walk stops rather than drawing past the page.
            if (!job.makeRoom(job.layout().H)) break;
            // The indent is the depth below the start less one: a direct child prints at indent 0,
            // a grandchild one gap G to the right.
            job.y = job.PrintItemRow(rowOf(item, foreign), level - startLevel - 1, job.y);
        }
        // The progress box's cancel button is heard between rows too, not only at pages.
        if (++since % 32 == 0) job.pump();
        if (!reader.next()) break;
    }
    // Only the page is closed here; the caller ends the document with EndPrintJob.
    if (job.pageOpen()) job.EndPrintPage();
}

// Opens the volume's file: none (said in the report unless the volume is merely empty)
// when it cannot be read.
std::unique_ptr<VolumeReader> openForPrint(Catalog& catalog, int32_t id,
                                           PrintCatalogReport& report) {
    VolumeReadResult why;
    auto reader = catalog.openVolumeChecked(id, why);
    // An empty volume is not counted as unreadable, although nothing prints for it either.
    if (!reader && why.status != VolumeReadStatus::EmptyRecords) report.unreadable.push_back(id);
    return reader;
}

void printVolumeList(PrintJob& job, Catalog& catalog, const PrintSettings& s) {
    if (!job.BeginPrintJob("Orvanex - Liste des volumes", "Liste des volumes", false, s)) return;
    // Volume names print as text rows, which advance by the font's height without leading, so this
    // same height is what each row asks room for.
    const int height = QFontMetrics(job.bodyFont(), job.painter().device()).height();
    for (int32_t position = 1; position <= catalog.volumeCount(); ++position) {
        const VolumeRecord& record = catalog.descriptor(position).record;
        if (!job.makeRoom(height)) break;
        job.y = job.PrintTextRow(printedName(record.name().str(), isForeign(record)), job.y);
    }
    job.EndPrintJob();
}

void printVolume(PrintJob& job, Catalog& catalog, int32_t position, const PrintSettings& s,
                 PrintCatalogReport& report) {
    const VolumeDescriptor& d = catalog.descriptor(position);
    auto reader = openForPrint(catalog, d.id(), report);
    // A volume whose reader cannot seek to record 0 prints nothing and, unlike one that could not
    // be opened, is not reported.
    if (!reader || !reader->seek(0)) return;
    const std::string name = printedName(d.record.name().str(), isForeign(d.record));
    // Each volume begins its own document with column titles; BeginPrintJob refuses once the job
    // is cancelled or has failed.
    if (!job.BeginPrintJob("Orvanex - Contenu du volume " + name, "Volume  : " + name, true, s))
        return;
    PrintItemWalk(job, *reader, 0, s);
    job.EndPrintJob();
}

void printFolder(PrintJob& job, Catalog& catalog, const PrintSettings& s,
                 PrintCatalogReport& report) {
    const int32_t position = catalog.findVolume(s.volumeId);
    // findVolume gives 0 for an id that is not in the catalog.
    if (position == 0) {
        report.missing = true;
        return;
    }
    const VolumeDescriptor& d = catalog.descriptor(position);
    auto reader = openForPrint(catalog, d.id(), report);
    if (!reader) return;
    // An archive's listed contents print as a folder's do, since the dialog offers the
    // deepest folder or archive chosen, as the export does.
    if (!reader->seek(s.folderKey) ||
        (reader->kind() != kKindFolder && !isArchiveKind(reader->kind()))) {
        report.missing = true;
        return;
    }
    ItemRecord folder;
    if (!parseItemRecord(reader->currentRecord(), size_t(reader->recordsSize() - reader->cursor()),
                         reader->origin(), folder)) {
        report.unreadable.push_back(d.id());
        return;
    }
    // The folder's own level bounds the walk: every following record deeper than it belongs to its
    // contents.
    const int startLevel = folder.level();
    const bool foreign = isForeign(d.record);
    const std::string volume = printedName(d.record.name().str(), foreign);
    // A foreign name has already been mapped here, so printedName is told not to map it a second
    // time.
    const std::string name = printedName(
        foreign ? macRomanForDisplay(folder.name.view()) : std::string(folder.name.view()), false);
    if (!job.BeginPrintJob("Orvanex - Contenu du dossier " + name,
                           "Volume  : " + volume + " - Dossier : " + name, true, s))
        return;
    // The walk starts with the reader's current record, so the reader is first moved past the
    // folder itself. When the folder is the last record, nothing is walked and the page that
    // BeginPrintJob opened is closed directly.
    if (reader->next())
        PrintItemWalk(job, *reader, startLevel, s);
    else
        job.EndPrintPage();
    job.EndPrintJob();
}

// Bits run most significant first: position 10 is byte 1, shift 7 - 1 = 6, mask 0x40. Positions
// past the vector's end are not selected, and neither are positions of 0 or below, whose size_t
// index is huge.
bool selected(const std::vector<uint8_t>& bits, int32_t position) {
    const size_t byte = size_t(position - 1) / 8;
    return byte < bits.size() && (bits[byte] >> (7 - (position - 1) % 8) & 1) != 0;
}

// The thumbnail's pixels as an image (rows of the thumbnail follow each other; Qt pads).
QImage thumbnailPixels(const ThumbnailRecord& record) {
    const auto image = decodeThumbnail(record.bytes);
    if (!image) return {};
    const ThumbnailHeader h = image->header();
    // RGB888 takes three bytes per pixel. Clamping a negative width to 0 keeps the product from
    // wrapping, and the width test runs before the division, so the division never sees a zero
    // rowBytes.
    const size_t rowBytes = 3 * size_t(std::max<int16_t>(h.thumbWidth, 0));
    if (h.thumbWidth <= 0 || h.thumbHeight <= 0 ||
        (image->bytes.size() - kThumbnailHeaderSize) / rowBytes < size_t(h.thumbHeight))
        return {};
    // QImage aligns each scanline to four bytes, so rows are copied one at a time: a width of 5
    // gives 15 source bytes per row but a 16-byte scanline.
    QImage out(h.thumbWidth, h.thumbHeight, QImage::Format_RGB888);
    if (out.isNull()) return {};
    for (int row = 0; row < h.thumbHeight; ++row)
        std::memcpy(out.scanLine(row), image->pixels() + size_t(row) * rowBytes, rowBytes);
    return out;
}

// "512", "12K", "25M": bytes up to 1023, kilobytes while they stay below 10 240.
std::string cellSizeText(uint64_t s) {
    // 500 000 bytes gives 500 000 / 1024 = 488, printed as 488K. 20 000 000 bytes gives 19 531,
    // which is over 10 239, so it prints as 20 000 000 / 1 048 576 = 19, that is 19M. Both cases
    // truncate.
    if (s <= 1023) return FormatSize64(s, kGroupDigits);
    if (s / 1024 > 10239) return FormatSize64(s / 1048576, kGroupDigits) + "M";
    return FormatSize64(s / 1024, kGroupDigits) + "K";
}

// Where each picture's record and item come from: one volume file open at a time.
class CellSource {
  public:
    // Keeps the reader of the last volume used, so consecutive pictures of one volume share it; a
    // change of volume replaces it.
    CellSource(Catalog& catalog, ThumbnailStores& stores) : catalog_(catalog), stores_(stores) {}

    std::optional<PrintPicture> read(const FoundPicture& found) {
        const auto volume = int32_t(found.volumeId);
        StoreEntry entry;
        // The thumbnail is looked up before the volume is touched, so a picture without one never
        // switches the open reader.
        if (!stores_.findStore(volume, &entry)) return std::nullopt;
        auto record = stores_.loadThumbnail(entry, found.itemKey);
        if (!record) return std::nullopt;
        // volume_ starts at 0, so a picture whose volume id is 0 finds no reader. A volume that
        // failed to open stays current with a null reader, and its later pictures fail without
        // another attempt.
        if (volume != volume_) {
            volume_ = volume;
            reader_ = catalog_.openVolume(volume);
        }
        ItemRecord item;
        if (!reader_ || !reader_->seek(found.itemKey) ||
            !parseItemRecord(reader_->currentRecord(),
                             size_t(reader_->recordsSize() - reader_->cursor()), reader_->origin(),
                             item))
            return std::nullopt;
        const bool foreign = reader_->origin() == vf::kOriginForeign;
        PrintPicture picture;
        picture.record = std::move(*record);
        picture.name =
            foreign ? macRomanForDisplay(item.name.view()) : std::string(item.name.view());
        picture.type = item.type;
        picture.size = item.sizeBytes();
        return picture;
    }

  private:
    Catalog& catalog_;
    ThumbnailStores& stores_;
    int32_t volume_ = 0;
    std::unique_ptr<VolumeReader> reader_;
};

}  // namespace

VolumeLookup catalogVolumeLookup(const Catalog& catalog) {
    // The lambda holds the catalog by reference and returns pointers to records the catalog holds,
    // so the lookup must not outlive the catalog.
    return [&catalog](uint32_t id) -> const VolumeRecord* {
        const int32_t position = catalog.findVolume(int32_t(id));
        return position == 0 ? nullptr : &catalog.descriptor(position).record;
    };
}

PrintCatalogReport PrintCatalog(PrintJob& job, Catalog& catalog, const PrintSettings& s) {
    PrintCatalogReport report;
    switch (s.mode) {
        case PrintSettings::kVolumeList: printVolumeList(job, catalog, s); break;
        case PrintSettings::kCategory:
            // Each volume the export would take becomes a separate document in the same job;
            // checking for a cancel here means no further volume is begun.
            for (int32_t position = 1; position <= catalog.volumeCount() && !job.cancelled();
                 ++position)
                if (exportTakesVolume(catalog, s, position))
                    printVolume(job, catalog, position, s, report);
            break;
        case PrintSettings::kVolume:
            if (const int32_t position = catalog.findVolume(s.volumeId); position != 0)
                printVolume(job, catalog, position, s, report);
            else
                report.missing = true;
            break;
        case PrintSettings::kFolder: printFolder(job, catalog, s, report); break;
        // Any mode other than the four handled is reported as missing, and nothing prints.
        default: report.missing = true; break;
    }
    return report;
}

void PrintFoundItems(PrintJob& job, const ItemResultList& list, const VolumeLookup& volumes,
                     const PrintSettings& s) {
    if (!job.BeginPrintJob("Orvanex - Résultat de la recherche", "Résultat de la recherche", true,
                           s))
        return;
    for (size_t i = 0; i < list.rowCount(); ++i) {
        const FoundItem& item = list.row(i);
        PrintRow row;
        row.kind = item.kind();
        row.name = std::string(item.name());
        if (!item.isFolder()) {
            row.sizeBytes = item.sizeBytes();
            // Search results keep day counts; multiplied by 86 400 they become times for
            // encodeDayNumber, so day 3 becomes time 259 200.
            row.created = encodeDayNumber(int64_t(item.createdDay()) * 86400);
            row.modified = encodeDayNumber(int64_t(item.modifiedDay()) * 86400);
            row.type = item.type();
        }
        // A zero day is stored as a zero DayNumber directly rather than by passing time 0 through
        // encodeDayNumber. This also holds for folders, whose dates were never set above.
        if (item.createdDay() == 0) row.created = 0;
        if (item.modifiedDay() == 0) row.modified = 0;
        // (The version is left out: the result windows never print that column.)
        if (const VolumeRecord* v = volumes ? volumes(item.volumeId()) : nullptr)
            row.volume = printedName(v->name().str(), isForeign(*v));
        if (!job.makeRoom(job.layout().H)) break;
        job.y = job.PrintItemRow(row, 0, job.y);
        // i % 32 == 31 pumps after the 32nd, 64th and every further 32nd row.
        if (i % 32 == 31) job.pump();
    }
    if (job.pageOpen()) job.EndPrintPage();
    job.EndPrintJob();
}

void PrintVolumeResults(PrintJob& job, const VolumeResultList& list, const VolumeLookup& volumes,
                        const PrintSettings& s) {
    if (!job.BeginPrintJob("Orvanex - Résultat de la recherche", "Résultat de la recherche", true,
                           s))
        return;
    const int height = QFontMetrics(job.bodyFont(), job.painter().device()).height();
    for (size_t i = 0; i < list.rowCount(); ++i) {
        // Rows hold volume ids. Without a lookup, or once the volume has left the catalog, the row
        // is dropped rather than printed blank.
        const VolumeRecord* v = volumes ? volumes(list.row(i)) : nullptr;
        if (!v) continue;
        if (!job.makeRoom(height)) break;
        job.y = job.PrintTextRow(printedName(v->name().str(), isForeign(*v)), job.y);
    }
    if (job.pageOpen()) job.EndPrintPage();
    job.EndPrintJob();
}

int pictureCellWidth(const PrintLayout& l) {
    // Points become device pixels: at 600 dpi a cell is 600 × 160 / 72 = 1333 pixels wide and 600
    // × 125 / 72 = 1041 high.
    return l.logPixelsX * 160 / 72;
}
int pictureCellHeight(const PrintLayout& l) {
    return l.logPixelsY * 125 / 72;
}

QPoint PrintImageCell(PrintJob& job, const PrintPicture& picture, QPoint at) {
    // Short records, read errors and headers whose size holds no pixels return `at` unchanged, so
    // the caller's next cell takes this spot.
    if (picture.record.bytes.size() < kThumbnailHeaderSize) return at;
    const ThumbnailHeader h = picture.record.header();
    if (h.error() != 0 || h.size <= int32_t(kThumbnailHeaderSize)) return at;
    const QImage image = thumbnailPixels(picture.record);
    if (image.isNull()) return at;

    const PrintLayout& l = job.layout();
    QPainter& p = job.painter();
    const int cw = pictureCellWidth(l), ch = pictureCellHeight(l);
    const int x = at.x(), y = at.y();
    p.setFont(job.bodyFont());
    const QFontMetrics metrics(job.bodyFont(), p.device());
    const int ascent = metrics.ascent();

    // The information block: seven lines, values on the block's right end.
    const int bw = l.logPixelsX * 50 / 72;
    // The seven lines of height H are centred vertically in the cell, and every value ends at x +
    // bw, 50 points from the cell's left edge.
    const int yb = y + (ch - 7 * l.H) / 2;
    // A null label prints only the value, right-aligned.
    auto line = [&](int n, const char* label, const QString& value) {
        const int top = yb + n * l.H;
        if (label) p.drawText(x, top + ascent, QString::fromLatin1(label));
        p.drawText(x + bw - metrics.horizontalAdvance(value), top + ascent, value);
    };
    auto number = [](int v) { return qt(FormatInteger(v, kGroupDigits)); };
    line(0, nullptr, qt(fromStoredText(picture.type.display())));
    line(1, nullptr, qt(cellSizeText(picture.size)));
    line(2, "x :", number(h.width));
    line(3, "y :", number(h.height));
    line(4, "c :", number(h.depth));
    line(5, "h :", number(h.hres));
    line(6, "v :", number(h.vres));

    // The thumbnail fitted into 96 × 96 points, centred in the rest of the cell.
    int tw = h.thumbWidth, th = h.thumbHeight;
    // A thumbnail below 96 on both sides keeps its size. A larger one is scaled so its longer side
    // is 96: 200 × 100 becomes 96 × 48 (100 × 96 / 200), and any square becomes 96 × 96.
    if (tw >= 96 || th >= 96) {
        if (tw == th) {
            tw = th = 96;
        } else if (tw > th) {
            th = th * 96 / tw;
            tw = 96;
        } else {
            tw = tw * 96 / th;
            th = 96;
        }
    }
    // Thumbnail pixels count as points here, so at 600 dpi a side of 96 spans 800 device pixels.
    const int pw = l.logPixelsX * tw / 72, ph = l.logPixelsY * th / 72;
    p.save();
    // Smooth scaling is used because the image is stretched to device pixels; save and restore
    // keep the hint from affecting the rest of the page.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(x + bw + (cw - bw - pw) / 2, y + (ch - ph) / 2, pw, ph), image);
    p.restore();

    // The name, shortened in the middle, centred on the cell's bottom.
    const QString name = job.shortened(picture.name, cw, ShortenMode::Middle);
    // The name's line ends at the cell's bottom edge: its top is one font height above it.
    p.drawText(x + (cw - metrics.horizontalAdvance(name)) / 2, y + ch - metrics.height() + ascent,
               name);
    ++job.document().cells;

    // Across while the next cell starts inside the page and stays within it.
    const int next = x + cw;
    // On a page 4960 pixels wide at 600 dpi (M 396, cw 1333), cells start at 396, 1729 and 3062.
    // The next start, 4395, is beyond 4960 - 792 = 4168, so the fourth picture wraps to x = M one
    // cell lower. Vertical room is left to printCells.
    if (next > l.horzres - 2 * l.M || next + cw > l.horzres) return {l.M, y + ch};
    return {next, y};
}

namespace {

// The cells of a list of pictures, one document: every picture the reader gives with pixels
// and without a read error, or with `selectionOnly` those whose bit is set.
void printCells(PrintJob& job, const std::string& document, const std::string& title, int32_t count,
                const PictureReaderAt& read, const std::vector<uint8_t>& selectionBits,
                bool selectionOnly, const PrintSettings& settings) {
    if (!job.BeginPrintJob(document, title, false, settings)) return;
    const int ch = pictureCellHeight(job.layout());
    // Cells begin at the left margin of the body position that BeginPrintJob left in y.
    QPoint at(job.layout().M, job.y);
    for (int32_t i = 1; i <= count && !job.cancelled(); ++i) {
        if (selectionOnly && !selected(selectionBits, i)) continue;
        const auto picture = read(i);
        // No thumbnail data, or none with pixels: no cell.
        if (!picture || picture->record.header().size <= int32_t(kThumbnailHeaderSize)) continue;
        if (picture->record.header().error() != 0) continue;
        // A cell starts only where it fits whole; the next page starts at its body.
        const int pages = job.totalPages();
        // makeRoom measures from job.y, so it is set to the cell's top first; a row of cells that
        // does not fit starts a new page.
        job.y = at.y();
        if (!job.makeRoom(ch)) break;
        // If makeRoom opened a page, the cell moves to the new body's top at the left margin
        // rather than to its old column.
        if (job.totalPages() != pages) at = QPoint(job.layout().M, job.y);
        at = PrintImageCell(job, *picture, at);
        job.pump();
    }
    if (job.pageOpen()) job.EndPrintPage();
    job.EndPrintJob();
}

}  // namespace

void PrintImageList(PrintJob& job, Catalog& catalog, ThumbnailStores& stores,
                    const std::vector<FoundPicture>& list,
                    const std::vector<uint8_t>& selectionBits, bool selectionOnly, bool fromSearch,
                    const PrintSettings& settings) {
    const std::string document =
        fromSearch ? "Orvanex - Résultat de la recherche" : "Orvanex - Liste d'images";
    CellSource pictures(catalog, stores);
    printCells(
        job, document, "Liste des images", int32_t(list.size()),
        [&](int32_t i) { return pictures.read(list[size_t(i - 1)]); }, selectionBits, selectionOnly,
        settings);
}

void PrintLibraryPictures(PrintJob& job, const std::string& title, int32_t count,
                          const PictureReaderAt& read, const std::vector<uint8_t>& selectionBits,
                          bool selectionOnly, const PrintSettings& settings) {
    printCells(job, "Orvanex - " + title, title, count, read, selectionBits, selectionOnly,
               settings);
}

}  // namespace orvanex
