// Unpacking the Windows natives jars of a version into the folder that the
// command line names as the Java library path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/util/threads.h"
#include "launch/game_paths.h"  // natives_folder

namespace launch {

// What an extraction could not do. A file the jars hold that could not be
// written counts only when the natives folder does not already hold the
// same bytes (a running game of the version keeps its natives open).
struct NativesReport {
    bool finished = false;  // ran to its end (not stopped)
    std::string folder;     // the natives folder
    bool folder_made = false;
    // Full paths of files that could not be written or read from their jar.
    std::vector<std::string> unwritten;
    bool ok() const { return finished && folder_made && unwritten.empty(); }
};

// Unpacks every entry of every natives jar of the version chain, in chain
// and library order, into the natives folder (made when missing). Files
// already there are overwritten; missing jars are passed over. Entry names
// that would leave the folder are never written.
NativesReport extract_natives(std::string_view version);

// Runs extract_natives on a worker and returns its report when it has
// finished, dispatching the calling thread's messages meanwhile. A job
// still running from an earlier call is asked to stop and waited for
// first. Without a worker it runs here.
NativesReport extract_natives_async(const std::string& version);

// For the player: what could not be written and what to do about it.
std::string natives_failure_text(const NativesReport& report);

// The natives extraction job: its thread variable and busy flag.
extern util::WorkerJob natives_job;

}  // namespace launch
