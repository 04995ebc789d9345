// Hooks between the parts of the simulation platform (not for its users).
#pragma once

#include <string>

namespace Orv::Sim::Detail {

// Called by Reset: back to the state of a fresh run.
void ResetKeyboard();
void ResetKnownFolders();
void ResetServices();
void ResetDebugOutput();
void ResetDeviceBus();
void ResetProgramPath();

// Whether the calling thread has initialised COM (the XML and picture-files
// ports need it).
bool ComInitialized();

// A path as the file ports take it (backslashes are separators), in UTF-8
// with slashes.
std::string NativePath(const std::wstring& path);
// The folder of a native path: "." for a bare name, "/" for the root's files.
std::string ParentOf(const std::string& path);

}  // namespace Orv::Sim::Detail
