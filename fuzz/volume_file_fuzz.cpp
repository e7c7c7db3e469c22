// Any bytes as a volume file: the read must end in a result, never in a crash, a hang or
// an allocation the file cannot justify.
#include <cstddef>
#include <cstdint>

#include "catalog/volume_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    for (bool checkRecords : {true, false}) {
        VolumeFileImage image;
        MemorySource source({data, size});
        const VolumeReadResult result =
            readVolumeFile(source, image, {.checkMagic = false, .checkRecords = checkRecords});
        if (result.status == VolumeReadStatus::Damaged) continue;
        // Walk what was read the way every user does.
        const VolumeRecord volume = image.volume();
        const RecordWalk walk = walkRecords(image.records, volume.origin());
        if (checkRecords && !walk.ok) __builtin_trap();  // the read let a fault through
        for (int32_t n = 1; n <= image.comments.count(); ++n) {
            char text[64];
            image.comments.get(n, text, sizeof text);
        }
        computeFolderTotals(image.records);
        (void)volume.label().view();
        (void)volume.name().view();
    }
    return 0;
}
