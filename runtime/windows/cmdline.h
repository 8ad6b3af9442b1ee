// The command line and the program's own path, from the system.
#pragma once

namespace runtime::windows {

constexpr int MaxWords = 256;  ///< words kept; ParamCount still counts all

/// The full path of this program's own file, from GetModuleFileNameW, as
/// the system gives it; null when it cannot be had whole.
const wchar_t* OwnPath();

}  // namespace runtime::windows
