// Implementation of RObject.h.
#include "engine/scene/classes/RObject.h"

#include "engine/core/text/TextConversion.h"

namespace TarnEngine
{

// Because this factory exists but yields null, RClass::CreateObject returns null for an abstract
// class, just as it does for a class with no factory.
RObject* RNoFactory()
{
    return nullptr;
}

// ---- RObject

RClass* RObject::StaticClass()
{
    // This getter's cache. Obtain fills it, and RClass::DeleteAll sets it back to null at
    // shutdown, so the next call builds a new root record.
    static RClass* record = nullptr;
    // The root has no parent; its record alone carries the flag 1.
    return record ? record : RClass::Obtain(record, "RObject", nullptr, RNoFactory, 1);
}

RClass* RObject::GetClass() const
{
    return StaticClass();
}

// GetClass is virtual, so the walk starts at the most derived class's record. An RObject pointer
// to a Button therefore still tests as Button.
bool RObject::IsKindOf(const RClass* record) const
{
    return GetClass()->IsSubclassOf(record);
}

// Deleting null does nothing, so a null argument needs no check.
void RObject::DeleteSelf(RObject* object)
{
    delete object;
}

// ---- RClass

RClass::Registry& RClass::GetRegistry()
{
    // Built on first call, so class getters run from static initialisers find it already
    // constructed, whatever the order of initialisation across files.
    static Registry registry;
    return registry;
}

RObject* RClass::Create()
{
    return new RClass;
}

RClass* RClass::StaticClass()
{
    static RClass* record = nullptr;
    return record ? record : Obtain(record, "RClass", &RObject::StaticClass, &RClass::Create);
}

RClass* RClass::GetClass() const
{
    return StaticClass();
}

// Follows parent links upward from this record. For example, the RInstanceClass record reaches
// RClass and then RObject, so asking about the RObject record returns true after two steps.
bool RClass::IsSubclassOf(const RClass* record) const
{
    if (!record)
        return false;
    for (const RClass* c = this; c; c = c->parent)
        if (c == record)
            return true;
    return false;
}

// Appends to the class list even when the name is already there. The map entry is overwritten, so
// lookups find the newest record while the list keeps both.
void RClass::Register(const char* className, RClass* parentRecord, RObjectFactoryFn factoryFn,
                      uint8_t flagByte)
{
    name = className;
    parent = parentRecord;
    factory = factoryFn;
    flag = flagByte;
    Registry& registry = GetRegistry();
    registry.classes.push_back(this);
    registry.names[className] = this;
}

RClass* RClass::FindByName(const char* className)
{
    // A null name finds nothing rather than building a std::string from null.
    if (!className)
        return nullptr;
    const Registry& registry = GetRegistry();
    const auto found = registry.names.find(className);
    return found == registry.names.end() ? nullptr : found->second;
}

RClass* RClass::FindByName(const std::wstring& className)
{
    // Characters that the ANSI code page cannot represent are changed by the conversion, so such
    // names may find no class.
    return FindByName(WStringToAnsi(className).c_str());
}

RObject* RClass::CreateObject(const std::wstring& className)
{
    const RClass* record = FindByName(className);
    // Null both when the name is unknown and when the class's factory returns null, as RNoFactory
    // does.
    return record && record->factory ? record->factory() : nullptr;
}

RClass* RClass::Obtain(RClass*& slot, const char* className, RClass* (*parentGetter)(),
                       RObjectFactoryFn factoryFn, uint8_t flagByte)
{
    if (slot)
        return slot;
    // Stored before the parent is asked for, so that a getter reached again
    // while the parent is made returns this record instead of a second one.
    RClass* record = new RClass;
    // Keeping the slot address lets DeleteAll clear this exact getter cache later.
    slot = record;
    record->slot = &slot;
    // This may recurse up the whole ancestor chain, creating and registering each missing parent
    // before this record registers.
    RClass* parentRecord = parentGetter ? parentGetter() : nullptr;
    record->Register(className, parentRecord, factoryFn, flagByte);
    return record;
}

void RClass::DeleteAll()
{
    // The swap empties the registry before any delete. Nothing reachable through GetRegistry can
    // point at a freed record during or after the loop.
    std::vector<RClass*> records;
    records.swap(GetRegistry().classes);
    GetRegistry().names.clear();
    for (RClass* record : records)
        if (record->slot && *record->slot == record)
            *record->slot = nullptr;
    for (RClass* record : records)
        delete record;
}

// ---- RInstanceClass

RObject* RInstanceClass::Create()
{
    return new RInstanceClass;
}

RClass* RInstanceClass::StaticClass()
{
    static RClass* record = nullptr;
    return record ? record
                  : RClass::Obtain(record, "RInstanceClass", &RClass::StaticClass, &RInstanceClass::Create);
}

RClass* RInstanceClass::GetClass() const
{
    return StaticClass();
}

RInstanceClass* RInstanceClass::Obtain(RClass*& slot, const char* className, RClass* (*parentGetter)(),
                                       RObjectFactoryFn factoryFn, const std::type_info* typeInfo,
                                       const wchar_t* luaClassName, RegisterLuaFn registerLua)
{
    // The cast holds because this slot was filled by this same Obtain from the class's own getter.
    if (slot)
        return static_cast<RInstanceClass*>(slot);
    RInstanceClass* record = new RInstanceClass;
    slot = record;
    record->slot = &slot;
    RClass* parentRecord = parentGetter ? parentGetter() : nullptr;
    // The flag is always 0 for instance classes. The script fields are set only after Register, so
    // the record already sits in the registry when they are filled in.
    record->Register(className, parentRecord, factoryFn, 0);
    record->typeInfo = typeInfo;
    record->registerLua = registerLua;
    // A null Lua name is stored as the empty string, so GetLuaClassName always returns a valid
    // reference.
    record->luaClassName = luaClassName ? luaClassName : L"";
    return record;
}

void RInstanceClass::RegisterLuaClass(lua_State* state)
{
    // A copy: a registration function may request records of its own.
    const std::vector<RClass*> classes = GetRegistry().classes;
    // The flags are reset first so that a second script state gets every table built again.
    for (RClass* record : classes)
        if (RInstanceClass* instanceClass = RObjectCast<RInstanceClass>(record))
            instanceClass->luaRegistered = false;
    for (RClass* record : classes)
        if (RInstanceClass* instanceClass = RObjectCast<RInstanceClass>(record))
            instanceClass->registerLuaStep(state);
}

void RInstanceClass::registerLuaStep(lua_State* state)
{
    // The flag makes each record build only once per walk, even when several subclasses reach the
    // same ancestor.
    if (luaRegistered)
        return;
    // Set first: a class hierarchy has no cycles, but a record must never be
    // able to send the walk round in one.
    luaRegistered = true;
    // The recursion stops at the first ancestor that is a plain RClass, because RObjectCast
    // returns null for it. Script-bound ancestors above a plain class are still built when the
    // list walk reaches them.
    if (RInstanceClass* parentClass = RObjectCast<RInstanceClass>(parent))
        parentClass->registerLuaStep(state);
    if (registerLua)
        registerLua(state);
}

} // namespace TarnEngine
