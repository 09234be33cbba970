#pragma once
// The running process: how it is readied for a run that nobody watches, its id, the file it runs
// from, the path it was started by, and the C library's heap it allocates from.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/SystemError.h"

namespace platform {

// Readies the process for a run that nobody may watch: a standard error that nobody reads any
// more ends nothing (its writes fail instead), and SIGTERM, SIGINT or SIGHUP remove the temporary
// file of a replacement in progress before the process ends as the signal asks. On Windows the
// libraries that libraries load by name come from the system folder only (where the system can
// limit the search): called first, before any library loads another.
void prepareProcess();

// This process's id.
unsigned long processId();

// The running program's own file, also where the dynamic loader was started with it; nothing when
// the system cannot tell it.
std::optional<std::string> executablePath(Error& error);
// The path the program was started by, made absolute. On POSIX that is `startedAs` (argv[0]) where
// it names a path (holds a '/'): its folder resolved against the working folder, its last part
// kept as given, so that a link to the program stands for the program in the link's folder.
// Otherwise (a name found through PATH, no argv[0]), and on Windows, the executable's own path.
// Nothing when that path is gone, is a folder, or its working folder is gone.
std::optional<std::string> startPath(const char* startedAs, Error& error);

// How many bytes a block from malloc holds: at least what was asked, the same until it is freed.
std::size_t allocatedSize(void* block);

}  // namespace platform
