// orvanex-cli drives: the mounted drives with the letters Orvanex gives them.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "catalog/formatting.h"
#include "catalog/layout.h"
#include "catalog/settings.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "platform/linux_drives.h"

namespace orvanex::cli {

namespace {

// Drive type codes in the listing's own words; an unknown code shows as "?".
const char* typeName(uint8_t type) {
    switch (type) {
        case kDriveRemovable: return "amovible";
        case kDriveFixed: return "fixe";
        case kDriveRemote: return "réseau";
        case kDriveOptical: return "CD-ROM";
        case kDriveRamDisk: return "disque virtuel";
        default: return "?";
    }
}

int run(bool asJson) {
    LinuxDriveSystem system;
    // The letters are those the program gives: read from the settings, kept there.
    Settings settings = startSettings(resolveStartFolder());
    // Letters come from the settings. Listing the drives may change the map, which is found by
    // comparing its serialization afterwards.
    DriveLetterMap letters = DriveLetterMap::parse(settings.driveLetters);
    Drives drives(system, letters);
    const std::vector<Drive> list = drives.list();
    // The settings are written only when the letters changed. A failed write is reported, but the
    // listing still goes out and the exit code stays 0.
    if (letters.serialize() != settings.driveLetters) {
        settings.driveLetters = letters.serialize();
        std::string error;
        if (!saveSettingsFile(settings, settingsFilePath(), &error))
            std::cerr << "orvanex-cli: cannot keep the drive letters: " << error << "\n";
    }
    if (asJson) {
        nlohmann::ordered_json doc = nlohmann::ordered_json::array();
        for (const Drive& d : list)
            doc.push_back({{"letter", std::string(1, d.letter) + ":"},
                           {"mount", d.mountPoint},
                           {"label", d.label},
                           {"serial", d.serial},
                           {"type", d.type},
                           {"capacity", d.space.capacity},
                           {"free", d.space.available}});
        // With the replace handler, bytes in labels or mount points that are not valid UTF-8 are
        // replaced in the output instead of throwing.
        std::cout << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return kExitOk;
    }
    for (const Drive& d : list) {
        char serial[16];
        // The serial is shown as two groups of four hex digits: 0x12AB34CD gives "12AB-34CD".
        std::snprintf(serial, sizeof serial, "%04X-%04X", d.serial >> 16, d.serial & 0xFFFF);
        // A label or mount point is whatever the disk's owner wrote, escape sequences included.
        std::cout << d.letter << ":  " << escapeControls(d.mountPoint) << "  ["
                  << escapeControls(d.label) << "]  " << serial << "  " << typeName(d.type) << "  "
                  << FormatSize64(d.space.capacity, kGroupDigits) << " octets, "
                  << FormatSize64(d.space.available, kGroupDigits) << " libres\n";
    }
    return kExitOk;
}

}  // namespace

void registerDrives(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("drives", "List the mounted drives and their letters");
    // Held by a shared pointer so the flag's storage outlives this function and is still there
    // when the callback runs after parsing.
    auto asJson = std::make_shared<bool>(false);
    cmd->add_flag("--json", *asJson,
                  "One JSON array: letter, mount, label, serial, type, capacity, free");
    cmd->callback([asJson, &exitCode] { exitCode = run(*asJson); });
}

}  // namespace orvanex::cli
