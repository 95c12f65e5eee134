// Parses a text into a new tree for the XML tests; null when it does not parse.
#pragma once

#include <memory>

#include "engine/core/xml/XmlNode.h"

namespace TarnEngine
{

inline std::unique_ptr<XmlNode> ParseForTest(const char* text, bool keepWhiteSpace = true)
{
    auto node = std::make_unique<XmlNode>();
    if (!ParseXmlText(*node, text, keepWhiteSpace))
        return nullptr;
    return node;
}

} // namespace TarnEngine
