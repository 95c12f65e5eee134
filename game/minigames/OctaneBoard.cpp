// The Dudude puzzle board; see OctaneBoard.h.
#include "game/minigames/OctaneBoard.h"

#include "engine/core/base/RandomGenerator.h"
#include "engine/core/diagnostics/Logger.h"
#include "engine/core/text/StringTable.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/widgets/Button.h"
#include "game/core/GameLog.h"
#include "game/core/GameScript.h"
#include "game/core/IGameHost.h"
#include "game/minigames/OctaneAnimController.h"

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(OctaneBoard, Container, RObjectFactory<OctaneBoard>, L"OctaneBoard",
                              &OctaneBoard::RegisterLua)

// The nested class is known to definitions and scripts by its short name.
RClass* OctaneBoard::OctaneBtnContainer::StaticClass()
{
    // Obtain is given the static to fill, so the record is built on the first call and returned
    // directly afterwards.
    static RClass* record = nullptr;
    return record ? record
                  : RInstanceClass::Obtain(record, "OctaneBtnContainer", &Container::StaticClass,
                                           RObjectFactory<OctaneBoard::OctaneBtnContainer>,
                                           &typeid(OctaneBoard::OctaneBtnContainer), L"OctaneBtnContainer",
                                           &OctaneBoard::OctaneBtnContainer::RegisterLua);
}

namespace
{

std::wstring stringText(const std::wstring& key)
{
    // Without a keyed string table the key itself is returned and parsed as if it were the text.
    const StringTable* strings = StringTable::GetKeyed();
    return strings ? strings->GetText(key) : key;
}

bool isDecimal(const std::wstring& text)
{
    // At most nine digits keeps every accepted value below 1,000,000,000, inside 32 bits; signs,
    // spaces and empty parts are refused.
    if (text.empty() || text.size() > 9)
        return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

} // namespace

// ---- The button container.

void OctaneBoard::OctaneBtnContainer::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Container::StaticScriptName());
    def.SetConstructor(&LuaConstruct<OctaneBoard::OctaneBtnContainer>);
    def.Build(StaticScriptName());
}

void OctaneBoard::OctaneBtnContainer::HandleButtonPressed(Button* button)
{
    // The board is null once the board's destructor has cleared it, so late presses do nothing.
    if (!board || !button)
        return;
    uint32_t row = 0, column = 0;
    // Row and column come from this container's own name: "cont_1_2" gives row 1, column 2. A name
    // that does not parse ignores the press.
    if (!ParseCellName(name, L"cont", row, column))
        return;
    // Buttons with any other name are ignored.
    if (button->name == L"btn_up")
        board->Press(row, column, true);
    else if (button->name == L"btn_down")
        board->Press(row, column, false);
}

// ---- Parsing.

int32_t OctaneBoard::ParseNumber(std::wstring text)
{
    // The text is trimmed before conversion, so " 12 " gives 12.
    Trim(text);
    return WStringToLong(text);
}

bool OctaneBoard::ParseValues(const std::wstring& text, std::vector<std::vector<int32_t>>& items, bool& extra)
{
    items.clear();
    extra = false;
    // Items are separated by ';' and the numbers within an item by ','.
    const std::vector<std::wstring> parts = SplitString(text, L';', true);
    if (parts.empty())
        return false;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const std::vector<std::wstring> numbers = SplitString(parts[i], L',', true);
        // An item needs one number (a fixed cell) or at least three. setupValues starts a turnable
        // cell at index 1 or 2, which requires a third entry. Exactly two numbers, or none, fails
        // the whole parse.
        if (numbers.empty() || numbers.size() == 2)
            return false;
        // Items past CellCount are still checked for shape, so a malformed extra item fails the
        // parse, but they are not stored.
        if (i >= CellCount)
        {
            extra = true;
            continue;
        }
        std::vector<int32_t> values;
        values.reserve(numbers.size());
        for (const std::wstring& number : numbers)
            values.push_back(ParseNumber(number));
        items.push_back(std::move(values));
    }
    return true;
}

bool OctaneBoard::ParseTargets(const std::wstring& text, std::vector<std::wstring>& texts,
                               std::vector<int32_t>& values)
{
    // Exactly TargetCount entries are required. texts keeps each entry as written for the labels;
    // values holds the parsed numbers in the same order.
    texts = SplitString(text, L',', true);
    values.clear();
    if (texts.size() != TargetCount)
        return false;
    for (const std::wstring& item : texts)
        values.push_back(ParseNumber(item));
    return true;
}

uint32_t OctaneBoard::NextIndex(uint32_t current, size_t count, bool up)
{
    if (count == 0)
        return current;
    // Up steps backward with wrap-around: with count 3, 0 goes to 2 and 2 goes to 1, and an
    // out-of-range index also goes to 2. Down steps forward, so 2 wraps to 0.
    if (up)
        return current == 0 || current >= count ? uint32_t(count - 1) : current - 1;
    return current + 1 >= count ? 0 : current + 1;
}

bool OctaneBoard::ParseCellName(const std::wstring& cellName, const wchar_t* prefix, uint32_t& row,
                                uint32_t& column)
{
    // The name must be prefix_row_column in exactly three parts: "anim_1_2" passes, while
    // "anim_1_2_3" and "anim_x_2" are refused, as is any row or column outside the grid.
    const std::vector<std::wstring> parts = SplitString(cellName, L'_');
    if (parts.size() != 3 || parts[0] != prefix || !isDecimal(parts[1]) || !isDecimal(parts[2]))
        return false;
    const uint32_t r = WStringToInt(parts[1]);
    const uint32_t c = WStringToInt(parts[2]);
    if (r >= Rows || c >= Columns)
        return false;
    row = r;
    column = c;
    return true;
}

// ---- The board.

OctaneBoard::~OctaneBoard()
{
    // The cells go after this part of the board.
    for (uint32_t r = 0; r < Rows; ++r)
        for (uint32_t c = 0; c < Columns; ++c)
        {
            // Back pointers are cleared only where they still point at this board; afterwards the
            // cells' handlers see a null board and do nothing.
            if (OctaneAnimController* roller = GetRoller(r, c); roller && roller->board == this)
                roller->board = nullptr;
            if (OctaneBtnContainer* buttons = GetButtons(r, c); buttons && buttons->board == this)
                buttons->board = nullptr;
        }
}

void OctaneBoard::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Container::StaticScriptName());
    def.SetConstructor(&LuaConstruct<OctaneBoard>);
    def.Build(StaticScriptName());
}

OctaneAnimController* OctaneBoard::GetRoller(uint32_t row, uint32_t column) const
{
    // An out-of-range cell, a vanished instance or one of another class all give null.
    return row < Rows && column < Columns
               ? RObjectCast<OctaneAnimController>(InstanceOf(grid[row][column].roller))
               : nullptr;
}

OctaneBoard::OctaneBtnContainer* OctaneBoard::GetButtons(uint32_t row, uint32_t column) const
{
    return row < Rows && column < Columns
               ? RObjectCast<OctaneBtnContainer>(InstanceOf(grid[row][column].buttons))
               : nullptr;
}

const OctaneBoard::Cell* OctaneBoard::GetCell(uint32_t row, uint32_t column) const
{
    return row < Rows && column < Columns ? &grid[row][column] : nullptr;
}

int32_t OctaneBoard::CellValue(uint32_t row, uint32_t column) const
{
    const Cell* cell = GetCell(row, column);
    // -1 stands for a cell that is out of range, has lost its buttons or roller, or whose index
    // lies outside its list.
    if (!cell || !GetButtons(row, column) || !GetRoller(row, column) || cell->current >= cell->values.size())
        return -1;
    return cell->values[cell->current];
}

void OctaneBoard::OnLoad(InstanceHandle instance)
{
    Container::OnLoad(instance);
    // Setup runs only on the board's own load while not ready; because a failed setup leaves the
    // state unchanged, a later load of the board tries again.
    if (IsSelf(instance) && state == StateNotReady)
        setup();
}

void OctaneBoard::setup()
{
    // The order matters: setupValues needs the rollers that setupGrid links, and the first failure
    // stops the chain.
    if (setupGrid() && setupValues() && setupTargets())
    {
        state = StatePlaying;
        // Where each cell starts (the index into its list), for whoever follows a game in the log.
        std::wstring starts;
        for (uint32_t r = 0; r < Rows; ++r)
            for (uint32_t c = 0; c < Columns; ++c)
                starts += (starts.empty() ? L"" : L",") + std::to_wstring(grid[r][c].current);
        LogGameLine(L"the Dudude board starts at " + starts);
    }
    else
        LogGameLine(L"the Dudude board is not complete and stays still");
}

bool OctaneBoard::setupGrid()
{
    for (uint32_t r = 0; r < Rows; ++r)
        for (uint32_t c = 0; c < Columns; ++c)
        {
            const std::wstring suffix = std::to_wstring(r) + L"_" + std::to_wstring(c);
            // Children are found by the names "cont_r_c" and "anim_r_c"; the first missing one
            // stops the search, and the cells before it stay linked.
            auto* buttons = RObjectCast<OctaneBtnContainer>(InstanceOf(FindChildByPath(L"cont_" + suffix)));
            auto* roller = RObjectCast<OctaneAnimController>(InstanceOf(FindChildByPath(L"anim_" + suffix)));
            if (!buttons || !roller)
                return false;
            buttons->board = this;
            roller->board = this;
            // Handles are stored rather than pointers, so later lookups through GetRoller and
            // GetButtons give null once a child is gone.
            grid[r][c].buttons = buttons->movieHandle;
            grid[r][c].roller = roller->movieHandle;
        }
    return true;
}

bool OctaneBoard::setupValues()
{
    std::vector<std::vector<int32_t>> items;
    bool extra = false;
    if (!ParseValues(stringText(ValuesKey), items, extra))
        return false;
    if (extra)
        LogGameLine(L"\"Dudude Anim Values\" has more items than the twelve cells; the rest are left out");
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Items fill the grid row by row: item i goes to row i / Columns, column i % Columns.
        // Cells past the last item are not touched here.
        Cell& cell = grid[i / Columns][i % Columns];
        cell.values = std::move(items[i]);
        OctaneAnimController* roller = GetRoller(uint32_t(i / Columns), uint32_t(i % Columns));
        OctaneBtnContainer* buttons = GetButtons(uint32_t(i / Columns), uint32_t(i % Columns));
        if (!roller || !buttons)
            return false;
        // A single-value cell is fixed: it is shown in blue, and its buttons are disabled and
        // hidden, so no press reaches it.
        if (cell.values.size() == 1)
        {
            roller->SetDigitColour(Blue);
            roller->ShowValue(cell.values[0]);
            buttons->SetEnabled(false);
            buttons->SetVisible(false);
            cell.current = 0;
        }
        else
        {
            roller->SetDigitColour(Black);
            // Next() & 1 is 0 or 1, so the start index is 1 or 2 and never the list's first entry.
            cell.current = (RandomGenerator::ForThread().Next() & 1) + 1;
            roller->ShowValue(cell.values[cell.current]);
        }
    }
    return true;
}

bool OctaneBoard::setupTargets()
{
    std::vector<std::wstring> texts;
    std::vector<int32_t> values;
    if (!ParseTargets(stringText(TargetsKey), texts, values))
        return false;
    targets.clear();
    for (uint32_t i = 0; i < TargetCount; ++i)
    {
        // The first Rows labels are "lbl_<row>_x" for the row targets, and the rest are
        // "lbl_x_<column>", which is why targets[Rows + c] belongs to column c.
        const std::wstring labelName =
            i < Rows ? L"lbl_" + std::to_wstring(i) + L"_x" : L"lbl_x_" + std::to_wstring(i - Rows);
        auto* label = RObjectCast<Instance_Text>(InstanceOf(FindChildByPath(labelName)));
        if (!label)
        {
            // The partial list is cleared, so the size checks in sumsRight and OnRollStopped fail
            // and nothing is judged.
            targets.clear();
            return false;
        }
        label->SetColor(Red);
        label->SetText(texts[i]);
        targets.push_back({values[i], label->handle});
    }
    return true;
}

void OctaneBoard::Press(uint32_t row, uint32_t column, bool up)
{
    // Presses count only while playing, so a solved board or a board that failed setup ignores
    // them.
    if (state != StatePlaying || row >= Rows || column >= Columns)
        return;
    OctaneAnimController* roller = GetRoller(row, column);
    // A press during a roll is ignored, which keeps the stored index and the shown value in step.
    if (!roller || roller->IsRolling())
        return;
    Cell& cell = grid[row][column];
    // The index moves first, so CellValue returns the value being rolled to.
    cell.current = NextIndex(cell.current, cell.values.size(), up);
    roller->Roll(CellValue(row, column), up);
}

bool OctaneBoard::sumsRight() const
{
    if (targets.size() != TargetCount)
        return false;
    for (uint32_t r = 0; r < Rows; ++r)
    {
        int64_t sum = 0;
        for (uint32_t c = 0; c < Columns; ++c)
            sum += CellValue(r, c);
        if (sum != targets[r].target)
            return false;
    }
    for (uint32_t c = 0; c < Columns; ++c)
    {
        int64_t sum = 0;
        for (uint32_t r = 0; r < Rows; ++r)
            sum += CellValue(r, c);
        if (sum != targets[Rows + c].target)
            return false;
    }
    return true;
}

void OctaneBoard::OnRollStopped(OctaneAnimController& roller)
{
    if (state != StatePlaying)
        return;
    uint32_t row = 0, column = 0;
    // The cell is found from the roller's name, not from its place in the grid.
    if (!ParseCellName(roller.name, L"anim", row, column) || targets.size() != TargetCount)
        return;
    // Rolls take frames: whoever follows a game in the log (a test that clicks) knows the cell is
    // still again.
    LogGameLine(L"the Dudude cell " + std::to_wstring(row) + L"," + std::to_wstring(column) +
                L" has stopped at " + std::to_wstring(CellValue(row, column)));
    // Only this cell's row and column are recoloured; every other label keeps its colour.
    int64_t rowSum = 0;
    for (uint32_t c = 0; c < Columns; ++c)
        rowSum += CellValue(row, c);
    int64_t columnSum = 0;
    for (uint32_t r = 0; r < Rows; ++r)
        columnSum += CellValue(r, column);
    Target& rowTarget = targets[row];
    Target& columnTarget = targets[Rows + column];
    if (auto* label = RObjectCast<Instance_Text>(InstanceOf(rowTarget.label)))
        label->SetColor(rowSum == rowTarget.target ? Green : Red);
    if (auto* label = RObjectCast<Instance_Text>(InstanceOf(columnTarget.label)))
        label->SetColor(columnSum == columnTarget.target ? Green : Red);
    // A missing label or any red one ends the check, and the board stays in play.
    for (const Target& target : targets)
    {
        auto* label = RObjectCast<Instance_Text>(InstanceOf(target.label));
        if (!label || label->colour == Red)
            return;
    }
    // A green label of another row or column may date from before a press whose roll has not ended
    // yet: the sums themselves must be right too.
    if (!sumsRight())
        return;
    // Moving to StateSolved makes later presses and roll stops return early, so MinigameComplete
    // is raised only once.
    state = StateSolved;
    RaiseScriptEvent("MinigameComplete", {"OctanePuzzle"});
}

// ---- The script function.

int LuaEnterOctanePuzzle(lua_State* state)
{
    // Without a parent object the function returns no results, which the script sees as nil; every
    // other outcome returns a boolean.
    Instance_Base* parent = LuaGetObjectArg<Instance_Base>(state, 1);
    if (!parent)
        return 0;
    IGameHost* game = IGameHost::Get();
    // The "octane" library is loaded on demand; if there is no host or the load fails, the result
    // is false.
    if (!game || !game->EnsureLibraryLoaded(L"octane"))
        return LuaPushBool(state, false);
    // Only a movie can take the board as a child.
    auto* movie = parent->type == INSTANCE_MOVIE ? RObjectCast<Instance_Movie>(parent) : nullptr;
    if (!movie)
        return LuaPushBool(state, false);
    // The result is true when the child "mov_octane_board" was made from the "octane" library.
    const InstanceHandle made = Instance_Movie::CreateChild(movie, L"mov_octane_board", L"octane", nullptr);
    return LuaPushBool(state, made.IsValid());
}
