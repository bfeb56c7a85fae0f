// How the process heap treats large blocks.
#pragma once

// Blocks of 128 KiB and more are taken straight from the system and given back when freed,
// so the large passing buffers of a read (the file's bytes, the threads' parts, the bond
// search's grid) do not stay in the heap after their use and raise the peak of what follows.
// What must stay between pictures is kept by its owner (the call lists, the band buffers).
// For the interactive program: a batch run that frees and takes many such blocks in turn
// (the report's runs of text) is faster with the heap as it is.
void giveLargeBlocksBack();
