#include "run/RunEnd.h"

#include "files/Files.h"
#include "files/TextList.h"

void writeEndMarker(const std::string& folder) {
    TextList::SaveToFile(folder + "END.TXT", {});
}

void removeEndMarker(const std::string& folder) {
    deleteFile(folder + "END.TXT");
}
