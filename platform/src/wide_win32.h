// UTF-8 and UTF-16 for the Win32 units of the platform layer.
#pragma once
#include <string>

namespace platform {

// Both answer empty for empty; malformed UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

}  // namespace platform
