// The stores every catalog shares (the bookmarks, the applications list), as a command opens
// and saves them: a file that did not read whole is reported (exit 2) and never written, so
// what it holds is not lost to the next save.
#pragma once

#include <iostream>
#include <string>
#include <string_view>

#include "cli/catalog_context.h"
#include "cli/commands.h"

namespace orvanex::cli {

// Opens the catalog and the shared stores; false with `exitCode` set when the catalog or the
// store `file` gives ("bookmarks" or "applications" file in the message) cannot be used.
inline bool openSharedStore(CatalogContext& ctx, const std::string& catalogOption, int& exitCode,
                            const StoreFile& (CatalogStores::*file)() const,
                            std::string_view what) {
    if (!ctx.open(catalogOption)) {
        exitCode = ctx.failure;
        return false;
    }
    ctx.loadSharedStores();
    const StoreFile& f = (ctx.stores.*file)();
    if (f.status == StoreStatus::Damaged || f.status == StoreStatus::Unreadable) {
        std::cerr << "orvanex-cli: the " << what << " file " << escapeControls(f.path.string())
                  << " cannot be used: " << escapeControls(f.error) << "\n";
        exitCode = kExitBadFile;
        return false;
    }
    return true;
}

// Writes the shared stores back; exit 2 saying `what` could not be written.
inline int saveSharedStores(CatalogContext& ctx, std::string_view what) {
    if (ctx.stores.save()) return kExitOk;
    std::cerr << "orvanex-cli: " << what << " could not be written\n";
    return kExitBadFile;
}

}  // namespace orvanex::cli
