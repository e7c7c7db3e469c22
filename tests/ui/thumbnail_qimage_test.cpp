// Thumbnails as Qt images: rows of an odd width land on Qt's padded scan lines, and stored
// records come out decoded or not at all.
#include <QtTest>

#include "pictures/ui/thumbnail_qimage.h"

using namespace orvanex;

namespace {

// The header's size counts a 20-byte head plus three bytes a pixel, so a 5x3 thumbnail takes 20 +
// 45 = 65 bytes.
ThumbnailImage makeImage(int w, int h) {
    ThumbnailHeader header;
    header.thumbWidth = int16_t(w);
    header.thumbHeight = int16_t(h);
    header.size = int32_t(20 + 3 * w * h);
    ThumbnailImage image;
    image.bytes.resize(size_t(header.size));
    header.write(image.bytes.data());
    // Each byte is 16 times its index modulo 16, so every value is one of 0, 16, …, 240.
    for (int i = 0; i < 3 * w * h; ++i) image.pixels()[i] = uint8_t(16 * (i % 16));
    return image;
}

}  // namespace

class ThumbnailQImageTest : public QObject {
    Q_OBJECT

  private slots:
    // At five pixels of three bytes, a row is 15 bytes and lands on Qt's padded scan lines, so
    // every pixel is compared with its own source bytes.
    void pixelsKeepTheirPlaces() {
        const ThumbnailImage image = makeImage(5, 3);
        const QImage q = thumbnailImage(image);
        QCOMPARE(q.size(), QSize(5, 3));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const uint8_t* p = image.pixels() + 3 * (y * 5 + x);
                QCOMPARE(q.pixelColor(x, y), QColor(p[0], p[1], p[2]));
            }
        }
    }

    void recordsDecodeOrGiveNothing() {
        const auto record = encodeThumbnail(makeImage(7, 2));
        QVERIFY(record);
        const QImage q = thumbnailRecordImage(record->bytes);
        QCOMPARE(q, thumbnailImage(makeImage(7, 2)));  // every value is a multiple of 16

        std::vector<uint8_t> noPixels = record->bytes;
        // Byte 18 of the record carries the flag bits; with kThumbnailNoPixels set, the record
        // must decode to a null image.
        noPixels[18] |= kThumbnailNoPixels;
        QVERIFY(thumbnailRecordImage(noPixels).isNull());
        // Nineteen bytes are fewer than the 20-byte head, so there is nothing to decode.
        QVERIFY(thumbnailRecordImage(std::vector<uint8_t>(19)).isNull());
        // A zero width gives a null image.
        QVERIFY(thumbnailImage(makeImage(0, 4)).isNull());
        ThumbnailImage cut = makeImage(4, 4);
        // One byte fewer than the header's size leaves the pixels short, and the result is null.
        cut.bytes.pop_back();
        QVERIFY(thumbnailImage(cut).isNull());
    }
};

QTEST_MAIN(ThumbnailQImageTest)
#include "thumbnail_qimage_test.moc"
