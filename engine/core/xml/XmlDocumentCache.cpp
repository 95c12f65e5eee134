// XML document cache; see XmlDocumentCache.h.
#include "engine/core/xml/XmlDocumentCache.h"

#include <cstring>

#include "engine/core/base/MemoryRegion.h"
#include "engine/core/diagnostics/StartupProblem.h"
#include "engine/core/files/FileSystem.h"
#include "engine/core/text/TextConversion.h"
#include "engine/core/text/TextHelpers.h"

namespace TarnEngine
{

namespace
{
// The most recently constructed cache. Only that cache's own destructor clears it.
XmlDocumentCache* g_cache = nullptr;

} // namespace

std::unique_ptr<XmlNode> ParseXmlFileBytes(const uint8_t* data, size_t size, bool keepWhiteSpace)
{
    // Fewer than three bytes are refused. A leading FF FE marks little-endian UTF-16, which is
    // converted to UTF-8 for ParseXmlText, and other bytes are passed on as they are.
    if (!data || size < 3)
        return nullptr;
    if (data[0] == 0xFE && data[1] == 0xFF)
        return nullptr; // big-endian UTF-16 is not read
    std::string text;
    if (data[0] == 0xFF && data[1] == 0xFE)
    {
        // The byte count after the mark is rounded down to an even number, so a trailing odd byte
        // is dropped. For example, a 7-byte file uses bytes 2 to 5.
        text = WStringToUtf8(Utf16LeToWString(data + 2, ((size - 2) / 2) * 2));
        if (text.empty())
            return nullptr;
    }
    else
        text.assign(reinterpret_cast<const char*>(data), size);
    auto root = std::make_unique<XmlNode>();
    if (!ParseXmlText(*root, text.c_str(), keepWhiteSpace))
        return nullptr;
    return root;
}

XmlDocumentCache::XmlDocumentCache(FileReader reader) : m_reader(std::move(reader))
{
    // Construction makes this cache the one returned by Get, replacing any earlier one.
    g_cache = this;
}

XmlDocumentCache::~XmlDocumentCache()
{
    m_entries.clear();
    if (g_cache == this)
        g_cache = nullptr;
}

XmlDocumentCache* XmlDocumentCache::Get()
{
    return g_cache;
}

std::unique_ptr<XmlNode> XmlDocumentCache::LoadXmlFromFileSystem(const std::wstring& fileName,
                                                                 bool keepWhiteSpace)
{
    ClearLastXmlParseError(); // a file that cannot be read is not blamed on an earlier document
    // A reader given at construction replaces the file system as the source of the bytes.
    if (m_reader)
    {
        std::vector<uint8_t> bytes;
        if (!m_reader(fileName, bytes))
            return nullptr;
        return ParseXmlFileBytes(bytes.data(), bytes.size(), keepWhiteSpace);
    }
    FileSystem* files = FileSystem::Get();
    if (!files)
        return nullptr;
    RefPtr<StreamSourceCounted> source = files->Open(fileName);
    // The three-byte minimum is checked here before the file is mapped.
    if (!source || !source->IsValid() || source->GetSize() < 3)
        return nullptr;
    RefPtr<MemoryRegionCounted> region = source->GetMemoryRegion();
    if (!region || !region->GetData())
        return nullptr;
    return ParseXmlFileBytes(region->GetData(), region->GetSize(), keepWhiteSpace);
}

// Entries are matched by exact file name, so keepWhiteSpace matters only on the first load, and
// later calls return the cached tree whatever flag they pass. A failed load is not cached and is
// tried again on the next call. The cache keeps ownership of the returned tree.
XmlNode* XmlDocumentCache::Load(const std::wstring& fileName, bool keepWhiteSpace)
{
    for (const Entry& entry : m_entries)
        if (entry.fileName == fileName)
            return entry.root.get();
    std::unique_ptr<XmlNode> root = LoadXmlFromFileSystem(fileName, keepWhiteSpace);
    if (!root)
    {
        // A missing file is often fine (optional documents); whoever needs it says so. A file that
        // is there but broken is always worth naming.
        const std::string& why = LastXmlParseError();
        if (!why.empty())
            NoteProblem(fileName + L" is not well-formed XML (" + Utf8ToWString(why) + L")");
        return nullptr;
    }
    root->sourceName = fileName;
    root->shared = true;
    XmlNode* raw = root.get();
    m_entries.push_back(Entry{fileName, std::move(root)});
    return raw;
}

void XmlDocumentCache::Unload(const std::wstring& fileName)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    {
        if (it->fileName == fileName)
        {
            // Destroys the tree, so any pointer Load returned for this name no longer points to a
            // live node.
            m_entries.erase(it);
            return;
        }
    }
}

XmlNode* LoadXmlDocument(const std::wstring& fileName, bool keepWhiteSpace)
{
    XmlDocumentCache* cache = XmlDocumentCache::Get();
    // Without a live cache there is nothing to load into, so the result is null.
    return cache ? cache->Load(fileName, keepWhiteSpace) : nullptr;
}

void UnloadXmlDocument(const std::wstring& fileName)
{
    if (XmlDocumentCache* cache = XmlDocumentCache::Get())
        cache->Unload(fileName);
}

} // namespace TarnEngine
