#include "handoff/RunFolder.h"

#include <iostream>

#include "shell/Failure.h"
#include "shell/Files.h"
#include "shell/RunEnd.h"

RunFolder::RunFolder() {
    std::string program;
    try {
        program = applicationPath();
    } catch (const Failure& failure) {
        std::cerr << title_ << ": " << failure.what() << std::endl;
        return;
    }
    folder_ = extractFilePath(program);
    title_ = applicationTitle(program);
    // One run per folder: the result files, url.txt and END.TXT are shared by every run in it.
    held_ = lock_.emplace(folder_).acquire(kRunWait);
    if (!held_) {
        std::cerr << title_ << ": Cannot hold the folder " << folder_ << " for this run within "
                  << kRunWait.count() << " s" << std::endl;
    }
}
