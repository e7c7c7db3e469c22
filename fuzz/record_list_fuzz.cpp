// Any bytes as a stored record list of every framing, with and without its index.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalog/record_list.h"

namespace {

// Reads the bytes into the given list, and only if the read is accepted fetches every record by
// index, from 1 to count, and then edits the list.
template <typename List>
void exercise(List& list, const uint8_t* data, size_t size, bool withIndex) {
    orvanex::MemorySource source({data, size});
    if (!list.read(source, withIndex)) return;
    std::vector<uint8_t> buffer(512);
    for (int32_t i = 1; i <= list.count(); ++i) {
        // Each record is copied into the same 512-byte buffer, with that size passed as the limit
        // whatever length the record claims.
        list.get(i, buffer.data(), int32_t(buffer.size()));
        (void)list.pointer(i);
    }
    // With two or more records, the replaced first record and the removed last one are never the
    // same record.
    if (list.count() > 1) {
        list.set(1, "replacement", 11);
        list.removeRecord(list.count());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    for (bool withIndex : {true, false}) {
        // Every mode value from 0 to 5 reads the same bytes.
        for (int mode = 0; mode <= 5; ++mode) {
            RecordList list(static_cast<RecordList::Mode>(mode), 6);
            exercise(list, data, size, withIndex);
        }
        // The same bytes are also read as a LeRecordList, once default-constructed and once with
        // SelfSized framing.
        LeRecordList framed;
        exercise(framed, data, size, withIndex);
        LeRecordList selfSized(1, LeRecordList::Framing::SelfSized);
        exercise(selfSized, data, size, withIndex);
    }
    return 0;
}
