// The material nugget; see RMaterialNugget.h.
#include "engine/scene/definitions/nuggets/RMaterialNugget.h"

#include "engine/core/text/TextHelpers.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/graphics/device/DrawCall.h"
#include "engine/scene/display/node/Instance_Base.h"

namespace TarnEngine
{

TARN_IMPLEMENT_RCLASS(RMaterialNugget, RNuggetBase, RObjectFactory<RMaterialNugget>)

bool RMaterialNugget::Load(const XmlNode& element)
{
    // Each name's index is the blend mode stored in flags; for example, "Additive" gives 2, so
    // this order must match the mode values.
    static const wchar_t* const kBlendModes[] = {L"NoBlend",   L"Alpha",     L"Additive",
                                                 L"NoTexture", L"MaskLayer", L"Debug"};
    // Alpha is the default whenever Material is missing or matches none of the names.
    flags = eMaterialAlpha;
    const std::wstring material = element.GetChildText(L"Material");
    if (!material.empty())
    {
        for (uint32_t mode = 0; mode < std::size(kBlendModes); ++mode)
        {
            // Names are matched without regard to case.
            if (EqualsNoCase(material, kBlendModes[mode]))
            {
                flags = mode;
                break;
            }
        }
    }
    const std::wstring masking = element.GetChildText(L"Masking");
    // Masking adds at most one of MaskedIn and MaskedOut; any other text adds neither.
    if (EqualsNoCase(masking, L"MaskedIn"))
        flags |= eMaterialMaskedIn;
    else if (EqualsNoCase(masking, L"MaskedOut"))
        flags |= eMaterialMaskedOut;
    if (EqualsNoCase(element.GetChildText(L"MaskClear"), L"true"))
        flags |= eMaterialMaskClear;
    // This flag is added on every load, whatever the XML holds.
    flags |= eMaterialNoAutoInherit;
    return true;
}

void RMaterialNugget::Apply(Instance_Base* instance)
{
    // A null instance is ignored.
    if (instance)
        instance->SetMaterial(flags);
}

} // namespace TarnEngine
