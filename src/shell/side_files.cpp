// xxx.dat after each rebuild.
#include "shell/side_files.h"

#include "model/connectivity.h"

void writeFragmentListing(ProgramState& ps) {
    if (ps.listedRebuild == ps.connectivityRebuilds) return;
    ps.listedRebuild = ps.connectivityRebuilds;
    if (ps.fragmentListingPath.empty() || !ps.writeSideFile || ps.fragmentListingFailed) return;
    std::string reason;
    if (!ps.writeSideFile(ps.fragmentListingPath, fragmentListing(ps.atoms), reason)) {
        // Nothing reads the listing back; say so once and go on.
        ps.fragmentListingFailed = true;
        ps.fragmentListingError = reason + ": " + ps.fragmentListingPath;
    }
}
