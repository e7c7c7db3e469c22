// Thumbnail stores for the tests: written from the pictures of a scanned folder as the
// picture pass writes them, and read back by the independent reader of tests/data.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalog/byte_order.h"
#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "pictures/picture_reader.h"
#include "pictures/thumbnail_store.h"
#include "test_support.h"

namespace orvanex::test {

// Every picture of volume `id` (a scanned folder, whose records hold the whole path from
// "/"), in the volume's order, made a thumbnail of at most `maxSize` pixels and written
// into a new store that is installed as the volume's.
inline bool writeStoreFor(Catalog& catalog, ThumbnailStores& stores, int32_t id,
                          int32_t maxSize = 64) {
    auto reader = catalog.openVolume(id);
    if (!reader) return false;
    struct Picture {
        int32_t key;
        std::filesystem::path path;
    };
    std::vector<Picture> pictures;
    std::vector<std::string> folders(64);
    forEachItem(*reader, [&](VolumeReader& r) {
        ItemRecord item;
        if (!parseItemRecord(r.currentRecord(), size_t(r.recordsSize() - r.cursor()), r.origin(),
                             item))
            return false;
        folders[item.level()] = fromStoredText(item.name.view());
        if (item.kind == kKindDocument && isPictureName(item.name.view())) {
            std::filesystem::path p = "/";
            for (int l = 1; l <= item.level(); ++l) p /= folders[size_t(l)];
            pictures.push_back({r.cursor(), p});
        }
        return true;
    });
    const VolumeDescriptor d = catalog.descriptor(catalog.findVolume(id));
    StoreHeader header;
    header.volume = id;
    header.volumeField = loadBE32(d.record.data() + vf::kVolStoreField4);
    header.pictures = uint32_t(pictures.size());
    std::vector<StoreIndexEntry> index(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i)
        index[i].key = uint32_t(pictures[i].key + store::kKeyBias);
    StoreWriter writer;
    if (!writer.create(d.category / std::string(store::kScanTemporaryName), header, index))
        return false;
    for (size_t i = 0; i < pictures.size(); ++i) {
        auto picture = createReader(pictures[i].path);
        const ThumbnailRecord record = picture->makeThumbnail(maxSize, nullptr);
        index[i].header = record.header();
        writer.put(i, index[i], std::span(record.bytes).subspan(kThumbnailHeaderSize));
        ++header.records;
    }
    if (!writer.writeHeader(header) || !writer.finish()) return false;
    return stores.installStore(d.record.fileName().view(), store::kScanTemporaryName,
                               {id, header.pictures, header.records, {}}, d.category);
}

// The store as tests/data/read_store.py reads it.
inline nlohmann::json readStoreIndependently(const std::filesystem::path& store,
                                             const std::filesystem::path& scratch) {
    const auto run = runProgram(
        {"python3", std::string(ORVANEX_TEST_DATA) + "/read_store.py", store.string()}, scratch);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? nlohmann::json::parse(run.out) : nlohmann::json();
}

}  // namespace orvanex::test
