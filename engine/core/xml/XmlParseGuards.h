// The checks and repairs a text gets before TinyXML sees it. TinyXML recurses
// without a limit, reads past the end of a text cut inside a UTF-8 sequence,
// stops at the internal subset of a document type declaration, and guesses an
// encoding that misreads character references; each guard here keeps one of
// those from reaching the tree or the stack. Used by ParseXmlText only.
#pragma once

#include <string>

namespace TarnEngine::XmlParseGuards
{

// TinyXML parses nested elements recursively without a limit; a document is
// measured first so that hostile nesting cannot exhaust the stack. The root
// is level 1; the conversion into XmlNode holds to the same limit.
constexpr int kMaxParseDepth = 512;

// A text as the parser is to get it.
struct Guarded
{
    Guarded() = default;
    // text may point into changed.
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Zero-terminated: the caller's text, or changed.
    const char* text = nullptr;
    // Parse as UTF-8 instead of leaving TinyXML to guess.
    bool utf8 = false;
    // The caller's text with its document type declaration cut out, or with
    // room past its end, when it needed either.
    std::string changed;
};

// Guards a zero-terminated text into out. Null when the text may be parsed;
// else why not, in the parser's kind of words, with out unspecified.
const char* Guard(const char* text, Guarded& out);

} // namespace TarnEngine::XmlParseGuards
