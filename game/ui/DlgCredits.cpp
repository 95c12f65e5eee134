// The credits screen; see DlgCredits.h.
#include "game/ui/DlgCredits.h"

#include "engine/core/base/RandomGenerator.h"
#include "engine/core/diagnostics/Logger.h"
#include "engine/core/xml/XmlDocumentCache.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/media/sound/ISoundManager.h"
#include "engine/media/sound/SoundFader.h"
#include "engine/scene/script/LuaBinding.h"
#include "game/core/GameScript.h"
#include "game/core/IGameHost.h"
#include "game/media/SoundMgr.h"
#include "game/ui/CreditsPad.h"

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(DlgCredits, Screen, RObjectFactory<DlgCredits>, L"DlgCredits",
                              &DlgCredits::RegisterLua)

DlgCredits::~DlgCredits()
{
    // The panels outlive this part of the screen by a moment (the movie deletes its children); they
    // must not report to it meanwhile.
    for (const InstanceHandle& handle : pads)
        if (auto* pad = RObjectCast<CreditsPad>(InstanceOf(handle)))
            if (pad->GetEventHandler() == static_cast<IInstanceEventHandler*>(this))
                pad->SetEventHandler(nullptr);
    // The backdrop is released only while this screen is still its handler, since OnScreenLoaded
    // adopts it only when it had none.
    if (auto* back = RObjectCast<Instance_Movie>(InstanceOf(backdrop)))
        if (back->GetEventHandler() == static_cast<IInstanceEventHandler*>(this))
            back->SetEventHandler(nullptr);
}

void DlgCredits::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<DlgCredits>);
    def.Build(StaticScriptName());
}

CreditsPad* DlgCredits::FindPad(const std::wstring& name)
{
    return RObjectCast<CreditsPad>(InstanceOf(FindChildByPath(name)));
}

// An index from PanelCount up, or a handle whose panel is gone or is not a CreditsPad, gives null;
// callers check again after script events for this reason.
CreditsPad* DlgCredits::GetPad(uint32_t index) const
{
    return index < PanelCount ? RObjectCast<CreditsPad>(InstanceOf(pads[index])) : nullptr;
}

std::vector<DlgCredits::CreditEntry> DlgCredits::ReadEntries(const XmlNode& root)
{
    std::vector<CreditEntry> list;
    for (const std::unique_ptr<XmlNode>& child : root.children)
    {
        if (!child || child->GetName() != L"Entry")
            continue;
        CreditEntry entry;
        child->GetAttribute(L"title", entry.title);
        child->GetAttribute(L"names", entry.names);
        list.push_back(std::move(entry));
    }
    return list;
}

uint32_t DlgCredits::PoolDraw(uint32_t count)
{
    // The cast truncates toward zero and a draw equal to count is clamped, so for count 3 a draw
    // of 2.7 gives 2 and a draw of 3.0 also gives 2.
    const uint32_t k = uint32_t(PoolRandomFloat(float(count)));
    return k < count ? k : count - 1;
}

// The counter is the shared cursor into the list. It advances once for each entry looked at,
// skipped ones included, and the walk stops after one full round, leaving found false when no
// entry fits (at once for an empty list). Trophy entries are never shown; they are only counted so
// the caller can raise one event for each.
DlgCredits::Pick DlgCredits::PickNext(const std::vector<CreditEntry>& list, uint32_t& count,
                                      const bool (&present)[PanelCount], int32_t reached, const Draw& draw)
{
    Pick pick;
    const size_t n = list.size();
    for (size_t step = 0; step < n; ++step)
    {
        const CreditEntry& entry = list[count % n];
        const uint32_t index = uint32_t(count % n);
        ++count;
        if (entry.title == TrophyTitle)
        {
            ++pick.trophies;
            continue;
        }
        // Entries with several lines of names fit only the multi-line panel and are skipped when
        // it is missing.
        if (entry.names.find(L'\n') != std::wstring::npos)
        {
            if (!present[MultiLinePanel])
                continue;
            pick.found = true;
            pick.entry = index;
            pick.panel = MultiLinePanel;
            const size_t length = entry.names.size();
            // Long name lists slow the panel in proportion: names twice LongNames long play at
            // rate 0.5, and shorter ones at 1.
            pick.rate = length > LongNames ? float(LongNames) / float(length) : 1.0f;
            return pick;
        }
        uint32_t candidates[MultiLinePanel];
        uint32_t candidateCount = 0;
        // Single-line entries go to a present panel other than the one whose label was reached, so
        // consecutive entries move between panels.
        for (uint32_t panel = 0; panel < MultiLinePanel; ++panel)
            if (present[panel] && int32_t(panel) != reached)
                candidates[candidateCount++] = panel;
        if (candidateCount == 0)
        {
            // Only the panel that reached the label is left: it shows the entry again.
            if (reached < 0 || reached >= int32_t(MultiLinePanel) || !present[reached])
                continue;
            candidates[candidateCount++] = uint32_t(reached);
        }
        // The draw is called only for a choice among several candidates. A null draw takes the
        // first, and an out-of-range draw is clamped to the last.
        uint32_t k = candidateCount > 1 && draw ? draw(candidateCount) : 0;
        if (k >= candidateCount)
            k = candidateCount - 1;
        pick.found = true;
        pick.entry = index;
        pick.panel = candidates[k];
        pick.rate = 1.0f;
        return pick;
    }
    return pick;
}

void DlgCredits::OnScreenLoaded()
{
    counter = 0;
    MoveTo(0.0f, 0.0f);
    for (uint32_t i = 0; i < PanelCount; ++i)
    {
        CreditsPad* pad = FindPad(PanelNames[i]);
        pads[i] = pad ? pad->movieHandle : InstanceHandle();
        // A missing panel is left out; the rest still run the credits.
        if (pad)
            pad->SetEventHandler(this);
    }
    // Opened modal, the screen lies on a backdrop that takes every press around it; a press there
    // is a press on the credits as well.
    if (auto* back = RObjectCast<Instance_Movie>(InstanceOf(backdrop)); back && !back->GetEventHandler())
        back->SetEventHandler(this);
    // Without the file or its entries nothing below runs, so the music is left as it was and
    // OnRemoved restores nothing.
    const XmlNode* root = LoadXmlDocument(CreditsFile);
    if (!root)
    {
        if (ILogger* logger = ILogger::Get())
            logger->Log(LogGame, __FILE__, __LINE__, L"%s",
                        std::wstring(L"the credits have no \"credits.xml\""));
        return;
    }
    entries = ReadEntries(*root);
    if (entries.empty())
        return;
    if (CreditsPad* first = GetPad(0))
        first->CreateReflections();
    // The first entry is picked with an empty handle, so reached stays -1 and any single-line
    // panel may take it.
    OnLabelHit(InstanceHandle(), std::wstring());
    // Set before the music fades out so that OnRemoved brings it back.
    soundChanged = true;
    if (ISoundManager* manager = ISoundManager::Get())
        if (SoundFader* fader = manager->GetFader())
            fader->FadeGroupOut(SOUND_CLASS_MUSIC, MusicFadeSeconds, 1.0f, 0.0f);
    if (IGameHost* game = IGameHost::Get())
    {
        AmbientSoundScene& ambient = game->GetSound().GetAmbient();
        ambient.Load(AmbientScene);
        ambient.Play();
    }
}

void DlgCredits::OnLabelHit(InstanceHandle instance, const std::wstring&)
{
    bool present[PanelCount];
    int32_t reached = -1;
    for (uint32_t i = 0; i < PanelCount; ++i)
    {
        present[i] = GetPad(i) != nullptr;
        // reached names the panel whose timeline hit the label; a label on any other instance
        // leaves it at -1.
        if (present[i] && instance.IsValid() && InstanceOf(instance) == InstanceOf(pads[i]))
            reached = int32_t(i);
    }
    const Pick pick = PickNext(entries, counter, present, reached, &PoolDraw);
    for (uint32_t i = 0; i < pick.trophies; ++i)
        RaiseScriptEvent("WatchedCredits");
    if (!pick.found)
        return;
    // The event may have closed the screen, or a script removed the panel.
    CreditsPad* pad = GetPad(pick.panel);
    if (!pad || pick.entry >= entries.size())
        return;
    const CreditEntry& entry = entries[pick.entry];
    // Restarting at frame 0 with the new texts replays the panel's animation, whose next label
    // calls OnLabelHit again.
    pad->SetFrame(0);
    pad->SetTexts(entry.title, entry.names);
    pad->SetPlaying(true);
    // The rate is set on every multi-line pick, so a short entry after a long one brings the panel
    // back to 1.
    if (pick.panel == MultiLinePanel)
        pad->SetFrameMultiplier(pick.rate);
}

void DlgCredits::OnMouseDown(InstanceHandle, uint32_t)
{
    Close(false);
}

void DlgCredits::OnRemoved()
{
    // soundChanged makes the restore run once, and only after OnScreenLoaded has faded the music
    // out.
    if (!soundChanged)
        return;
    soundChanged = false;
    if (IGameHost* game = IGameHost::Get())
        game->GetSound().StopAmbient();
    if (ISoundManager* manager = ISoundManager::Get())
        if (SoundFader* fader = manager->GetFader())
            fader->FadeGroupIn(SOUND_CLASS_MUSIC, MusicFadeSeconds, 0.0f, 1.0f);
}
