// The engine's lists of class records, script functions and system macros;
// see EngineRegistrations.h.
#include "engine/scene/classes/EngineRegistrations.h"

#include "engine/graphics/device/DrawCall.h"
#include "engine/scene/classes/RObject.h"
#include "engine/scene/definitions/nuggets/RNuggetBase.h"
#include "engine/scene/display/geometry/UVWaterWaveDistortionHandler.h"
#include "engine/scene/display/image/Instance_Image.h"
#include "engine/scene/display/image/MultipleVideo.h"
#include "engine/scene/display/image/SliceScalers.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/display/text/BitmapTextInstance.h"
#include "engine/scene/display/text/TextureText.h"
#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/effects/RPfxAppearanceActions.h"
#include "engine/scene/effects/RPfxEmitterActions.h"
#include "engine/scene/effects/RPfxImageActions.h"
#include "engine/scene/effects/RPfxMotionActions.h"
#include "engine/scene/effects/RPfxRotationActions.h"
#include "engine/scene/script/LuaBaseSubclass.h"
#include "engine/scene/script/LuaConsole.h"
#include "engine/scene/script/Preprocessor.h"
#include "engine/scene/script/ScriptRegistry.h"
#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/BitmapNumber.h"
#include "engine/scene/widgets/Button.h"
#include "engine/scene/widgets/CheckBox.h"
#include "engine/scene/widgets/Panel.h"
#include "engine/scene/widgets/RadioButton.h"
#include "engine/scene/widgets/Slider.h"
#include "engine/scene/widgets/TextField.h"

namespace TarnEngine
{

namespace
{

// Each StaticClass call makes its class record on first use, and RClass::Obtain asks the parent's
// getter itself, so the order of these lines never leaves a parent unmade. The order does set the
// class list's order, which is the order RInstanceClass::RegisterLuaClass walks, with ancestors
// still built first.
void registerClasses()
{
    // The root record is the only one registered with no parent. Every other parent chain in this
    // list ends at it.
    RObject::StaticClass();
    RClass::StaticClass();
    RInstanceClass::StaticClass();
    LuaSubclass::StaticClass();
    LuaBaseClass::StaticClass();
    // Each call on a later engine start makes a new record, because RClass::DeleteAll cleared the
    // getter caches at shutdown. Without that, the caches would return freed records.
    Instance_Base::StaticClass();
    Instance_Movie::StaticClass();
    Instance_Image::StaticClass();
    Instance_Text::StaticClass();
    TextureText::StaticClass();
    BitmapTextInstance::StaticClass();
    Instance_Effect::StaticClass();
    UserInterface::StaticClass();
    LuaConsole::StaticClass();
    // The UI toolkit and the screen manager, which definitions and scripts name.
    Component::StaticClass();
    // Listing a class here is what lets definitions and scripts find it by name through
    // RClass::FindByName. A class that is never asked for has no record and cannot be created by
    // name.
    Container::StaticClass();
    Screen::StaticClass();
    Button::StaticClass();
    TextField::StaticClass();
    CheckBox::StaticClass();
    Slider::StaticClass();
    VSlider::StaticClass();
    RadioButton::StaticClass();
    Panel::StaticClass();
    BitmapNumber::StaticClass();
    ScreenMgr::StaticClass();
    // Scripts make video playlists.
    MultipleVideo::StaticClass();
    // Meta files name nuggets by class.
    RegisterNuggetClasses();
    // The particle actions, which effect files name.
    Effects::RPfxActionBase::StaticClass();
    // Every action named in an effect file needs its record here, or RClass::CreateObject returns
    // null for that name.
    Effects::RPfxStreamEmitterAction::StaticClass();
    Effects::RPfxExplosionEmitterAction::StaticClass();
    Effects::RPfxMovePositionAction::StaticClass();
    Effects::RPfxRandomMoveAction::StaticClass();
    Effects::RPfxRandomMoveTargetAction::StaticClass();
    Effects::RPfxSetVelocityAction::StaticClass();
    Effects::RPfxGravityAction::StaticClass();
    Effects::RPfxSetVelocityTowardAction::StaticClass();
    Effects::RPfxPointGravityAction::StaticClass();
    Effects::RPfxSetRotationAction::StaticClass();
    Effects::RPfxSpinRotationAction::StaticClass();
    Effects::RPfxAlignRotationToVelocityAction::StaticClass();
    Effects::RPfxSetScaleAction::StaticClass();
    Effects::RPfxSetUniformScaleAction::StaticClass();
    Effects::RPfxSetScaleFromVelocityAction::StaticClass();
    Effects::RPfxSetOpacityAction::StaticClass();
    Effects::RPfxSetColorRGBAction::StaticClass();
    Effects::RPfxSetColorHSVAction::StaticClass();
    Effects::RPfxSetImageListFrameAction::StaticClass();
    Effects::RPfxSetFamilyImageListAction::StaticClass();
    Effects::RPfxImageScatterAction::StaticClass();
    Effects::RPfxSplineMoveAction::StaticClass();
}

// Binds these Lua names to engine functions. It runs once per process, behind the flag in
// RegisterEngineStatics.
void registerScriptFunctions()
{
    RegisterScriptFunction("Set9Scale", &LuaSet9Scale);
    RegisterScriptFunction("Set3Scale", &LuaSet3Scale);
    RegisterScriptFunction("CreateWaterRipple", &LuaCreateWaterRipple);
    RegisterScriptFunction("CreateWaterRippleEx", &LuaCreateWaterRippleEx);
}

// Defines named integers for the script preprocessor. Like the script functions, they are defined
// only on the first RegisterEngineStatics call of the process.
void registerSystemMacros()
{
    // Instance kinds.
    DefineSystemMacroInt("INSTANCE_MOVIE", 0);
    DefineSystemMacroInt("INSTANCE_IMAGE", 1);
    DefineSystemMacroInt("INSTANCE_TEXT", 2);
    DefineSystemMacroInt("INSTANCE_EFFECT", 3);
    // Time channels.
    DefineSystemMacroInt("SYSTEM_TIME", 0);
    DefineSystemMacroInt("GAME_TIME", 1);
    // Hit-test types.
    DefineSystemMacroInt("HTT_All", 0);
    DefineSystemMacroInt("HTT_NonAlpha", 1);
    DefineSystemMacroInt("HTT_None", 2);
    // HTT_COUNT is one past the last hit-test type (0 to 2), so it counts the three types and is
    // not a type itself.
    DefineSystemMacroInt("HTT_COUNT", 3);
    // Materials: a blend mode in the low values, flags above; one word together.
    DefineSystemMacroInt("eMaterialNoBlend", eMaterialNoBlend);
    DefineSystemMacroInt("eMaterialAlpha", eMaterialAlpha);
    DefineSystemMacroInt("eMaterialAdditive", eMaterialAdditive);
    DefineSystemMacroInt("eMaterialNoTexture", eMaterialNoTexture);
    DefineSystemMacroInt("eMaterialMaskLayer", eMaterialMaskLayer);
    DefineSystemMacroInt("eMaterialDebug", eMaterialDebug);
    DefineSystemMacroInt("eMaterialCount", eMaterialCount); // 6, depth-writing alpha, has no script name
    DefineSystemMacroInt("eMaterialCanvas", eMaterialCanvas);
    DefineSystemMacroInt("eMaterialMaskedIn", eMaterialMaskedIn);
    DefineSystemMacroInt("eMaterialMaskClear", eMaterialMaskClear);
    DefineSystemMacroInt("eMaterialMaskedOut", eMaterialMaskedOut);
    DefineSystemMacroInt("eMaterialNoAutoInherit", eMaterialNoAutoInherit);
    // Edge bits of the water ripples.
    DefineSystemMacroInt("WR_Top", 1);
    DefineSystemMacroInt("WR_Right", 2);
    DefineSystemMacroInt("WR_Bottom", 4);
    DefineSystemMacroInt("WR_Left", 8);
    DefineSystemMacroInt("WR_All", 15);
}

} // namespace

void RegisterEngineStatics()
{
    // The class records every time: shutdown deletes them, and an engine started again in the same
    // process needs them back. Records that exist are not made again.
    registerClasses();
    // Function-local, so the flag outlives engine shutdown and a restart in the same process. From
    // the second call on, only the class records are rebuilt.
    static bool done = false;
    if (done)
        return;
    done = true;
    registerScriptFunctions();
    registerSystemMacros();
}

} // namespace TarnEngine
