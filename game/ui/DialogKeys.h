// Enter and Escape on the game's dialogs whose buttons the engine does not know by name. The
// engine's buttons answer the keys only when named "okButton" and "cancelButton"; the message box,
// the speech screen and the social-network dialog name theirs otherwise (their code tells them apart
// by those names), so they answer the keys themselves, through these two.
#pragma once

namespace TarnEngine
{
class Button;
class Screen;
} // namespace TarnEngine

// Whether the dialog takes keys now: open (faded in) and the top modal screen. A key answers only
// the dialog the player sees on top, and not one still fading in (the second press of a quick
// double press must not answer a question the player has not seen yet).
bool DialogTakesKeys(const TarnEngine::Screen& dialog);

// Presses the button as the pointer would: its pressed look, its click sound, then its listener
// and its script event. Nothing (false) for a missing, hidden or disabled button.
bool PressAsClicked(TarnEngine::Button* button);
