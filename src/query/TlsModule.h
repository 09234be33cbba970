#pragma once
// The TLS module: OpenSSL's stream in a shared library beside the Linux program, which loads it
// only for a run with TLS on, so that a plain run neither loads nor relocates OpenSSL. Both sides
// build from this header; the module takes the C++ runtime and the I/O context from the program.
#include "query/TlsStream.h"

inline constexpr const char* kTlsModuleName = "libCorvaneTls.so";

// Gives the module's opener of sessions.
using TlsLayerEntry = OpenTlsStream (*)();
inline constexpr const char* kTlsLayerEntry = "corvaneTlsLayer";

// The Linux program's TLS layer: the module beside the program's own file, loaded by the first
// call and kept for the rest of the process. Fails with a TransferFailure,
// message::cannotLoadTlsModule with the loader's reason.
OpenTlsStream tlsModuleLayer();
