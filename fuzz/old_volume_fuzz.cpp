// Any bytes as a volume file of an earlier format: the header and records converted as the
// import converts them, and what comes out is always a records block every reader walks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "catalog/volume_file.h"
#include "output/import_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    const std::span<const uint8_t> bytes(data, size);
    const SourceFormat format = sourceFormatOf(bytes);
    ConvertedHeader header;
    if (convertSourceHeader(format, bytes, header) !=
        (size >= sourceHeaderSize(format) && format != SourceFormat::None &&
         format != SourceFormat::Current))
        std::abort();
    ConvertedRecords records;
    convertSourceRecords(format, bytes, 0xFF, records);
    const uint8_t origin = format == SourceFormat::Ov25 ? 0 : 1;
    const RecordWalk walk = walkRecords(records.records.records(), origin);
    if (!walk.ok || walk.count != records.converted) std::abort();
    if (records.comments.count() > records.converted) std::abort();
    return 0;
}
