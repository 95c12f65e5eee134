// Parameter block of the relay protocol (see ParameterBlock.h).
#include "linkwell/http/ParameterBlock.h"

#include <string_view>

namespace linkwell
{

bool SplitParameterBlock(const char* block, std::vector<FormField>* fields)
{
    fields->clear();
    std::string_view rest = block != nullptr ? std::string_view(block) : std::string_view();
    for (;;)
    {
        // Each round takes the text up to the next "##"; e.g. "a=1##b=x=y" gives a/1, then b/x=y,
        // since only the first "=" splits.
        std::size_t separator = rest.find("##");
        std::string_view pair = rest.substr(0, separator);
        std::size_t equals = pair.find('=');
        // A trailing "##" leaves an empty last piece with no "=", so "a=1##" fails as a whole, as
        // does an empty or null block.
        if (equals == std::string_view::npos)
        {
            fields->clear();
            return false;
        }
        fields->push_back({std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1))});
        if (separator == std::string_view::npos)
        {
            return true;
        }
        rest.remove_prefix(separator + 2);
    }
}

std::string JoinParameterBlock(const std::vector<FormField>& fields)
{
    std::string block;
    for (const FormField& field : fields)
    {
        // The separator goes between fields only, so a single field gives "name=value" with no
        // "##".
        if (!block.empty())
        {
            block += "##";
        }
        block += field.name;
        block += '=';
        block += field.value;
    }
    return block;
}

} // namespace linkwell
