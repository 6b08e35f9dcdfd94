// Unpacking the Windows natives jars of a version into the folder that the
// command line names as the Java library path.
#pragma once

#include <string>
#include <string_view>

#include "core/util/threads.h"
#include "launch/game_paths.h"  // natives_folder

namespace launch {

// Unpacks every entry of every natives jar of the version chain, in chain
// and library order, into the natives folder (made when missing). Files
// already there are overwritten; missing jars are passed over. Entry names
// that would leave the folder are never written.
void extract_natives(std::string_view version);

// Runs extract_natives on a worker and returns when it has finished,
// dispatching the calling thread's messages meanwhile. A job still running
// from an earlier call is asked to stop and waited for first.
void extract_natives_async(const std::string& version);

// The natives extraction job: its thread variable and busy flag.
extern util::WorkerJob natives_job;

}  // namespace launch
