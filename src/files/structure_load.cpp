// One structure load: read, connectivity, centring, guarded against running out of memory.
#include "files/structure_load.h"

#include <new>

#include "files/file_bytes.h"
#include "model/connectivity.h"

ReadOutcome loadWithinMemory(Structure& ps, const std::string& path,
                             const std::function<ReadOutcome()>& load) {
    try {
        return load();
    } catch (const std::bad_alloc&) {
        // a huge file fails part way; what it built is given back before anything goes on
        releaseBonds(ps);
        releaseAtoms(ps);
        releaseSymOps(ps);
        ps.source = StructureSource();
        ps.readerErrors.clear();
        ReadOutcome outcome;
        outcome.message = notEnoughMemoryToLoad(path);
        return outcome;
    }
}

ReadOutcome loadStructureFile(Structure& ps, const std::string& path,
                              const std::string& displayTmpPath,
                              std::span<const StructureFormat> formats) {
    return loadWithinMemory(ps, path, [&] {
        // the old structure goes first, so that a large file finds its memory free
        releaseAtoms(ps);
        releaseSymOps(ps);
        ReadOutcome outcome = readStructureFile(ps, path, displayTmpPath, formats);
        if (outcome.loaded) {
            rebuildConnectivity(ps);
            centreStructure(ps);
        }
        return outcome;
    });
}
