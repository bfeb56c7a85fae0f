// xxx.dat after each rebuild.
#include "edit/side_files.h"

#include "files/ins_reader.h"
#include "model/connectivity.h"
#include "ui/status_line.h"
#include "ui/messages.h"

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

void showReaderErrors(Ui& ui, const ProgramState& ps) {
    for (const ReaderError& error : ps.readerErrors)
        if (error.number != kErrorCifNotice) showReaderError(ui, error.number, error.message);
}

void showReadNotices(Ui& ui, const ProgramState& ps) {
    // the first on the status lines; all of them in the report's errors
    for (const ReaderError& error : ps.readerErrors)
        if (error.number == kErrorCifNotice) {
            showFileMessage(ui, 1, 4, false, error.message, "");
            return;
        }
}

void showListingError(Ui& ui, ProgramState& ps) {
    writeFragmentListing(ps);
    if (!ps.neighbourLimitMessage.empty() && !ps.neighbourLimitShown) {
        showReaderError(ui, kErrorTooManyNeighbours, ps.neighbourLimitMessage);
        ps.neighbourLimitShown = true;
    }
    if (ps.fragmentListingError.empty()) return;
    showReaderError(ui, kErrorCannotWriteListing, ps.fragmentListingError, ps.fragmentListingPath);
    ps.fragmentListingError.clear();
}
