#pragma once
// The end of a run: the END.TXT the calling program waits for.
#include <string>

// Writes END.TXT, 0 bytes, into the folder; the calling program takes it as the sign that the
// result files are final. Fails with message::cannotCreateFile or message::kStreamWriteError; an
// END.TXT it made but could not finish is removed, and where that fails too, the reason says so;
// one it did not make (a folder, a FIFO) stays as it is.
void writeEndMarker(const std::string& folder);
// Removes the END.TXT an earlier run left in the folder. Fails with message::cannotDeleteFile.
void removeEndMarker(const std::string& folder);
