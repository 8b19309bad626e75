// The process environment, shared with every module loaded into the process.
// The host API sets and removes its flags here ("HVDoNotShowInitLogo=TRUE");
// the display, the benchmark and the plug-ins read them.
#pragma once

#include <cstddef>

namespace os {

// "NAME=VALUE" sets NAME; "NAME=" removes it. False when the text has no
// '=' or a empty name, or the platform refuses.
bool PutEnvironment(const char* assignment);

// True when NAME exists, whatever its value.
bool HasEnvironment(const char* name);

// Copies the value of NAME (cut to size - 1 characters, always terminated).
// False, with an empty buffer, when NAME does not exist.
bool GetEnvironment(const char* name, char* buffer, std::size_t size);

}  // namespace os
