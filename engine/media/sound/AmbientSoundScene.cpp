// Ambient sound scenes; see AmbientSoundScene.h.
#include "engine/media/sound/AmbientSoundScene.h"

#include "engine/core/xml/XmlDocumentCache.h"
#include "engine/media/sound/ISoundManager.h"

#include <cmath>

namespace TarnEngine
{

namespace
{

// The sound is reached through the weak pointer, so an entry that never started one, or whose
// sound is already gone, is skipped; a sound that has already ended is not stopped again.
void stopSound(SoundEntry& entry)
{
    ISound* sound = entry.sound.Get();
    if (sound != nullptr && sound->IsPlaying())
        sound->Stop();
}

} // namespace

// Stop only acts while the scene plays. Here it makes sure none of the scene's sounds outlives it.
AmbientSoundScene::~AmbientSoundScene()
{
    Stop();
}

bool AmbientSoundScene::Load(const std::wstring& path)
{
    // The old sounds are stopped while the entries still hold them; clearing the entries first
    // would lose the only way to reach them.
    Stop();
    entries.clear();
    const XmlNode* root = LoadXmlDocument(path);
    if (root == nullptr)
        return false;
    std::vector<XmlNode*> elements;
    root->GetChildren(L"Sound", elements);
    for (const XmlNode* element : elements)
    {
        SoundEntry entry;
        // An element without a name is skipped and the rest are still read.
        if (!element->GetAttribute(L"name", entry.name))
            continue;
        entry.volume.Parse(element->GetStringAttribute(L"volume", L""), 1.0f);
        entry.pan.Parse(element->GetStringAttribute(L"pan", L""), 0.0f);
        entry.pause.Parse(element->GetStringAttribute(L"pause", L""), 0.0f);
        entry.delay.Parse(element->GetStringAttribute(L"delay", L""), 0.0f);
        entry.loop = element->GetBoolAttribute(L"loop", false);
        if (entry.loop)
        {
            // Only looping sounds read a play time and a fade. Other entries keep the defaults
            // from SoundEntry, which Update never uses for them.
            entry.playtime.Parse(element->GetStringAttribute(L"playtime", L""), -1.0f);
            entry.fade = element->GetFloatAttribute(L"fade", 0.1f);
            // A negative fade would end the play time early (at once, when large) and one that is
            // not finite would hold the sound silent for ever: either is no fade at all.
            if (!std::isfinite(entry.fade) || entry.fade < 0.0f)
                entry.fade = 0.0f;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

void AmbientSoundScene::Play()
{
    // Calling Play again while the scene runs does nothing, so the drawn delays are not drawn
    // again.
    if (playing)
        return;
    playing = true;
    for (SoundEntry& entry : entries)
    {
        stopSound(entry);
        entry.active = false;
        entry.wait = entry.delay.Pick();
        entry.timer = 0.0f;
    }
}

void AmbientSoundScene::Stop()
{
    if (!playing)
        return;
    playing = false;
    for (SoundEntry& entry : entries)
    {
        stopSound(entry);
        entry.active = false;
    }
}

void AmbientSoundScene::Update(float dt)
{
    if (!playing)
        return;
    ISoundManager* manager = ISoundManager::Get();
    for (SoundEntry& entry : entries)
    {
        entry.timer += dt;
        const float t = entry.timer;
        if (!entry.active)
        {
            // Example: with a delay of 2 and dt 0.5, the timer reaches 2.0 on the fourth frame and
            // the sound starts then.
            if (t >= entry.wait)
            {
                entry.active = true;
                entry.level = entry.volume.Pick();
                const float pan = entry.pan.Pick();
                entry.sound = manager ? manager->PlaySoundWithParams(entry.name, entry.loop, false) : nullptr;
                if (ISound* sound = entry.sound.Get())
                {
                    // A looping sound starts silent and fades in; a one-shot sound plays at its
                    // drawn level at once.
                    sound->SetVolume(entry.loop ? 0.0f : entry.level);
                    sound->SetPan(pan);
                    if (entry.loop)
                    {
                        // The play time is kept in wait, and the timer restarts so the fades count
                        // from the start.
                        entry.wait = entry.playtime.Pick();
                        entry.timer = 0.0f;
                    }
                }
            }
        }
        else
        {
            ISound* sound = entry.sound.Get();
            if (entry.loop)
            {
                const float playtime = entry.wait;
                // Example: fade 0.5 and play time 3 give end 4. The volume rises until 0.5, holds
                // until 3.5, then falls; at 3.75 it is level/2.
                const float end = 2.0f * entry.fade + playtime;
                // A negative play time never ends, so the sound loops until the scene stops.
                if (playtime >= 0.0f && t >= end)
                {
                    if (sound != nullptr && sound->IsPlaying())
                        sound->Stop();
                }
                else if (sound != nullptr)
                {
                    // With a fade of 0 this branch and the fade-out never run (t ≥ end comes
                    // first), so nothing divides by zero.
                    if (t < entry.fade)
                        sound->SetVolume(entry.level * t / entry.fade);
                    else if (playtime < 0.0f || t < playtime + entry.fade)
                        sound->SetVolume(entry.level);
                    else
                        sound->SetVolume((end - t) * entry.level / entry.fade);
                }
            }
            // A sound that ended, was stopped or never started (caught the frame after) waits anew.
            if (sound == nullptr || !sound->IsPlaying())
            {
                entry.active = false;
                entry.wait = entry.pause.Pick();
                entry.timer = 0.0f;
            }
        }
    }
}

} // namespace TarnEngine
