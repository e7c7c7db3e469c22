// Any bytes as a IFF ILBM file: the reader ends with a thumbnail of the size it announces,
// or with an error code, whatever size the bytes claim.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pictures/picture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    // The default size, and one small enough to need the second stage on most inputs.
    for (const int32_t maximum : {48, 5}) {
        auto reader = createReader("fuzz.lbm");
        reader->useBytes({data, size});
        const auto image = reader->readPicture(maximum);
        if (!image || reader->error() != kPictureOk) continue;
        const ThumbnailHeader h = image->header();
        if (h.thumbWidth < 1 || h.thumbHeight < 1 || h.thumbWidth > maximum ||
            h.thumbHeight > maximum ||
            image->bytes.size() != size_t(20 + 3 * h.thumbWidth * h.thumbHeight) ||
            h.size != int32_t(image->bytes.size()))
            std::abort();
    }
    return 0;
}
