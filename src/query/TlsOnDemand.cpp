// The TLS layer of the Linux program: the TLS module beside the program's own file, loaded at the
// first TLS transfer and kept for the rest of the process.
#include "platform/ModuleLoader.h"
#include "query/TlsModule.h"
#include "text/Failure.h"
#include "text/Messages.h"

OpenTlsStream tlsModuleLayer() {
    static OpenTlsStream loaded = nullptr;
    if (loaded != nullptr) return loaded;
    std::string reason;
    const auto path = platform::besideExecutable(kTlsModuleName, reason);
    void* module = path ? platform::loadModule(*path, reason) : nullptr;
    void* entry = module ? platform::moduleEntry(module, kTlsLayerEntry, reason) : nullptr;
    if (entry == nullptr) throw TransferFailure(message::cannotLoadTlsModule(reason));
    loaded = reinterpret_cast<TlsLayerEntry>(entry)();
    return loaded;
}
