#pragma once

#include "app/BatchOptions.h"

namespace tarnwick::batch {

// Runs an export or a print from the command line, without any window: the layout of
// the stored settings (nothing is written to them), the tracks of the request out of
// the catalogue (opened read-only), then the file written whole (or not at all) through
// the writers of File > Save Report As, or every page printed as File > Print prints
// it. Returns 0 when the file was written or the job was handed to the print server;
// otherwise says why on standard error, in one paragraph, and returns 1. Problems that
// stop nothing (a setting that cannot be read, a missing picture) are said on standard
// error as well.
int run(const Request& request);

} // namespace tarnwick::batch
