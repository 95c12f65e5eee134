// ICU's common library, opened when the text first needs it rather than
// linked: it brings its data library of some thirty megabytes, and its loading
// and relocation showed in the time to the program's first frame, which draws
// no text. Only the headers' types and constants are compiled in; the
// functions come from this table. ICU renames its functions after its version
// (ubrk_open is ubrk_open_72 in ICU 72), so they are looked up by the names the
// headers give them.
#pragma once

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

namespace Platform
{

struct IcuLibrary
{
    decltype(&ubrk_open) openBreaker;
    decltype(&ubrk_close) closeBreaker;
    decltype(&ubrk_setText) setBreakerText;
    decltype(&ubrk_following) following;
    decltype(&ubrk_next) next;
    decltype(&u_isUWhiteSpace) isWhiteSpace;
    decltype(&u_isalnum) isLetterOrDigit;
    decltype(&u_tolower) toLower;
};

// The library of the ICU version the program was built with, with every
// function above, opened on the first call and kept for the process; null,
// with a line on standard error, when it cannot be opened or lacks a function.
// A failed open is not tried again. Safe from any thread.
const IcuLibrary* Icu();

// Unicode's lower case of a character (the character itself without ICU).
char32_t ToLowerCase(char32_t c);
// Whether a character is a letter or digit of any script (without ICU: of the C locale).
bool IsLetterOrDigit(char32_t c);

} // namespace Platform
