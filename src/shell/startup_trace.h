#pragma once
// Start-up marks for measuring: with COLVANE_STARTUP_TRACE set to the launch time (nanoseconds
// since the epoch, as `date +%s%N` prints it), each mark writes "startup <ms> <what>" to standard
// error, the milliseconds counted from that launch time. Without it a mark does nothing.
namespace colvane {

void startup_mark(const char* what);

// A mark for a moment taken elsewhere (the page's clock): `epoch_ms` in milliseconds since the epoch.
void startup_mark_at(double epoch_ms, const char* what);

}  // namespace colvane
