// The heap on large pages where the system offers them on request.
#pragma once

// Reserves the heap a large structure fills and asks for transparent huge pages on it, so that
// a large file is not read and bonded in millions of 4 KB first-touch page faults. Call once,
// first thing in main; does nothing where malloc or the kernel does not take the requests.
void useLargeHeapPages();
