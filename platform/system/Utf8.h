// UTF-8 to and from wide text (one code point per wchar_t): the one codec of the tree. The platform
// uses it for what SDL and fontconfig give and take, and the engine's text conversions
// (engine/core/text/TextConversion.h) are these same functions. Malformed input never fails a
// conversion and is never dropped without a trace: each malformed stretch (the longest start of a
// valid sequence, or a byte that starts none) becomes one U+FFFD; overlong forms, surrogates and
// code points past U+10FFFF are malformed. Values that are no characters encode as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform
{

inline constexpr wchar_t kReplacementChar = 0xFFFD;

// A null or empty input gives the empty string.
std::wstring Utf8ToWString(const char* text);
std::wstring Utf8ToWString(std::string_view text);
// Decodes into out, which has room for text.size() characters (never too few); returns how many it wrote.
size_t Utf8ToWideChars(std::string_view text, wchar_t* out);
std::string WStringToUtf8(std::wstring_view text);
// Whether the bytes are well-formed UTF-8 throughout (no overlong forms, surrogates or code points
// past U+10FFFF): the input that Utf8ToWString decodes without a replacement.
bool IsValidUtf8(std::string_view text);

} // namespace Platform
