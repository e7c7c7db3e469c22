// The volume files of earlier versions, read for the import and converted into the records
// of a current volume file. Pure byte work: no file is opened here, so the fuzz target and
// the tests feed it any bytes.
//
//   format 2 file := header(172) oldRecord*        magic "CA20" or "CD20"
//   format 3 file := header(180) oldRecord*        magic "CA30" or "CD30"
//   oldRecord     := length:u8 levelKind:u8 markBits:u8 masked:u8 fields name:PString
//                    [comment:PString]             (kind: 0x40 folder, 0x80 document,
//                                                    0xC0 archive, 0x00 skipped)
//   "OV25" file   := header(688, volume record in its last 170) ov25Record*
//   ov25Record    := length:u8 kind:u8 state:u8 markBits:u8 fields name:PString [comment]
// The length byte counts the whole record; a comment lies between the name's end and it.
// Every offset below was fixed by the programs that wrote these files: never change one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "catalog/record_list.h"
#include "catalog/volume_file.h"
#include "catalog/volume_format.h"

namespace orvanex {

enum class SourceFormat : uint8_t { None, Format2, Format3, Ov25, Current };

// The format a file's first four bytes announce; None for fewer than four or any other.
SourceFormat sourceFormatOf(std::span<const uint8_t> bytes);
// The kind the import speaks of: 2, 3 ("OV25" counts as 3), 4, or 0.
int sourceKind(SourceFormat format);
// The header's size: what a source must hold at least to be read.
size_t sourceHeaderSize(SourceFormat format);

// The volume record made from a source header, and the category the header names.
struct ConvertedHeader {
    VolumeRecord record;
    std::string category;  // stored text, as the header holds it (formats 2 and 3)
};
// False when the bytes are shorter than the format's header (or the format is not an
// earlier one). Names longer than the 31 characters of their field are cut.
bool convertSourceHeader(SourceFormat format, std::span<const uint8_t> bytes, ConvertedHeader& out);

// What converting the records of a source gave.
struct ConvertedRecords {
    RecordsBlockBuilder records;
    RecordList comments{RecordList::kLengthWord32};
    // (item key, mark bits) of every record that had mark bits, in record order.
    std::vector<std::pair<int32_t, uint8_t>> markBits;
    // Item keys of the documents whose names are pictures, in record order.
    std::vector<int32_t> pictureKeys;
    int32_t converted = 0;
    int32_t folders = 0;
    int32_t files = 0;
    // False when a record could not be read: the ones before it are kept.
    bool whole = true;
    std::string damage;  // why not, naming the record's offset in the source
    bool stopped = false;
};

// Converts the records following the header of `bytes`. `markBitsInUse` says which of the
// eight mark bits have a mark to go to: only those set the record's has-marks flag.
// `afterRecord` runs after each converted record; returning false stops the conversion
// (`stopped` is then set).
void convertSourceRecords(SourceFormat format, std::span<const uint8_t> bytes,
                          uint8_t markBitsInUse, ConvertedRecords& out,
                          const std::function<bool(const ConvertedRecords&)>& afterRecord = {});

}  // namespace orvanex
