// Any bytes as a ZIP archive met by the walk: listing must end, whatever the directory says.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "scanner/archive_lister.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("zip", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == ssize_t(size)) (void)orvanex::listZipArchive(fd);
    ::close(fd);
    return 0;
}
