#pragma once

// What the updater's process sets up before its window opens.
namespace UpdaterProcess {

// A write past the process's file-size limit fails with its own error ("File too large")
// instead of the signal ending the updater in the middle of a download.
void ignoreFileSizeSignal();

} // namespace UpdaterProcess
