// The game's cursor set; see Cursors.h.
#include "engine/core/app/Cursors.h"

#include "engine/core/app/CursorFile.h"
#include "engine/core/files/FileSystem.h"
#include "platform/system/ProgramResources.h"

namespace TarnEngine
{
namespace
{

// The content's own cursor of that id, when the mounted data holds a readable one.
bool loadCursorFile(uint32_t id, Platform::ResourcePicture& picture)
{
    FileSystem* files = FileSystem::Get();
    if (!files)
        return false;
    Stream stream = files->OpenStream(CursorFileName(id));
    // A cursor file of the largest picture with its mask is well below this.
    constexpr uint32_t kLargest = 1u << 20;
    if (!stream.IsValid() || stream.GetSize() == 0 || stream.GetSize() > kLargest)
        return false;
    uint32_t size = 0;
    const ByteBlock bytes = stream.ReadRemaining(&size);
    return bytes && ReadCursorFile(bytes.get(), size, picture);
}

} // namespace

Cursors::~Cursors()
{
    release();
}

void Cursors::release()
{
    for (const Entry& entry : list_)
        if (entry.handle != 0 && entry.handle != Platform::ArrowCursor)
            system_.DestroyCursor(entry.handle);
    list_.clear();
}

bool Cursors::Load(const std::vector<uint32_t>& resourceIds)
{
    release();
    list_.resize(resourceIds.size());
    for (size_t i = 0; i < resourceIds.size(); ++i)
    {
        const uint32_t id = resourceIds[i];
        Entry& entry = list_[i];
        // The game's data may bring its cursors as files; the program's own stand in for the rest.
        if (!loadCursorFile(id & 0xFFFF, entry.picture) &&
            !Platform::LoadCursorResource(id & 0xFFFF, entry.picture))
            entry.handle = Platform::ArrowCursor;
    }
    return true;
}

Platform::CursorHandle Cursors::At(size_t index) const
{
    if (index >= list_.size())
        return 0;
    Entry& entry = list_[index];
    if (entry.handle == 0)
    {
        const Platform::ResourcePicture& picture = entry.picture;
        const Platform::CursorHandle made =
            system_.NewColourCursor(Platform::PictureView{picture.width, picture.height, picture.rgba.data()},
                                    picture.hotX, picture.hotY);
        entry.handle = made != 0 ? made : Platform::ArrowCursor;
        entry.picture = {};
    }
    return entry.handle;
}

bool Cursors::Apply()
{
    if (current >= list_.size())
        return false;
    return system_.SetCursor(At(current));
}

} // namespace TarnEngine
