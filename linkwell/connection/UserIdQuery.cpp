// User id of the log-in page's final address (see UserIdQuery.h).
#include "linkwell/connection/UserIdQuery.h"

#include <string>

#include "linkwell/http/UrlEscape.h"

namespace linkwell
{

namespace
{

bool isUserIdKey(const std::string& key)
{
    // The key is unescaped before this test and ASCII letters are folded, so "UserID" matches but
    // "user_id" does not.
    static const char expected[] = "userid";
    if (key.size() != sizeof(expected) - 1)
    {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i)
    {
        char c = key[i];
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != expected[i])
        {
            return false;
        }
    }
    return true;
}

bool parseDecimal(const std::string& text, int64_t* value)
{
    if (text.empty())
    {
        return false;
    }
    // Checked before each step: a value past the range must be refused, not
    // wrapped round to a small id that belongs to another player.
    int64_t n = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
        const int digit = c - '0';
        // For n = 922337203685477580, digit 7 gives (INT64_MAX - 7) / 10 = 922337203685477580,
        // which is not greater, so n becomes INT64_MAX; digit 8 gives 922337203685477579, which is
        // less than n, so it is refused.
        if (n > (INT64_MAX - digit) / 10)
        {
            return false;
        }
        n = n * 10 + digit;
    }
    *value = n;
    return true;
}

} // namespace

bool ReadUserId(std::string_view address, int64_t* userId)
{
    std::size_t question = address.find('?');
    // Without "?" the whole address is read as the query.
    std::string_view query = question == std::string_view::npos ? address : address.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (true)
    {
        std::size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        std::size_t equals = pair.find('=');
        // The first pair with a matching key decides; a bad value there gives false without
        // looking at later pairs.
        if (equals != std::string_view::npos && isUserIdKey(UnescapeBytes(pair.substr(0, equals))))
        {
            int64_t value = 0;
            if (!parseDecimal(UnescapeBytes(pair.substr(equals + 1)), &value))
            {
                return false;
            }
            *userId = value;
            return true;
        }
        if (end == std::string_view::npos)
        {
            return false;
        }
        query.remove_prefix(end + 1);
    }
}

} // namespace linkwell
