// Line-break flags through ICU; see LineBreaks.h.
#include "platform/text/LineBreaks.h"

#include "platform/text/IcuLibrary.h"

#include <cstdint>
#include <cwctype>
#include <memory>
#include <string>

namespace Platform
{

namespace
{

struct BreakIteratorCloser
{
    // Only made when the library is there.
    void operator()(UBreakIterator* iterator) const { Icu()->closeBreaker(iterator); }
};

// Opening a line breaker loads its rules; one per thread is kept.
UBreakIterator* lineBreaker()
{
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator;
    thread_local bool tried = false;
    if (!tried)
    {
        tried = true;
        const IcuLibrary* icu = Icu();
        if (icu == nullptr)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = icu->openBreaker(UBRK_LINE, "en", nullptr, 0, &status);
        if (U_SUCCESS(status))
            iterator.reset(opened);
        else if (opened)
            icu->closeBreaker(opened);
    }
    return iterator.get();
}

} // namespace

std::vector<CharBreakFlags> AnalyzeLineBreaks(std::wstring_view text)
{
    std::vector<CharBreakFlags> flags(text.size());
    if (text.empty())
        return flags;

    // ICU works on UTF-16: remember where each character starts in it. A
    // value that is no Unicode scalar becomes U+FFFD, so the map stays one
    // entry per character.
    const IcuLibrary* icu = Icu();
    std::u16string units;
    units.reserve(text.size());
    std::vector<size_t> characterAt; // UTF-16 offset -> character index
    characterAt.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = uint32_t(text[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        flags[i].whiteSpace = icu ? icu->isWhiteSpace(UChar32(c)) != 0 : std::iswspace(wint_t(c)) != 0;
        if (c >= 0x10000)
        {
            units += char16_t(0xD800 + ((c - 0x10000) >> 10));
            units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            characterAt.push_back(i);
            characterAt.push_back(i);
        }
        else
        {
            units += char16_t(c);
            characterAt.push_back(i);
        }
    }
    if (units.size() > size_t(INT32_MAX))
        return flags;

    UBreakIterator* iterator = lineBreaker();
    if (!iterator)
        return flags;
    UErrorCode status = U_ZERO_ERROR;
    icu->setBreakerText(iterator, reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()),
                        &status);
    if (U_FAILURE(status))
        return flags;
    for (int32_t boundary = icu->following(iterator, 0);
         boundary != UBRK_DONE && size_t(boundary) < units.size(); boundary = icu->next(iterator))
    {
        if (boundary > 0)
            flags[characterAt[size_t(boundary)]].softBreak = true;
    }
    // Do not leave the iterator pointing at this call's text.
    static const UChar nothing[1] = {0};
    status = U_ZERO_ERROR;
    icu->setBreakerText(iterator, nothing, 0, &status);
    return flags;
}

} // namespace Platform
