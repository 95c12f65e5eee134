// Questions to the player; see GameQuestions.h.
#include "game/core/GameQuestions.h"

namespace
{

MessageBoxPresenter& presenter()
{
    // Built on first use, so every setter and AskPlayer reach one object; it stays empty until a
    // presenter is installed.
    static MessageBoxPresenter installed;
    return installed;
}

MessageBoxShow g_show = nullptr;

} // namespace

void SetMessageBoxPresenter(MessageBoxPresenter replacement)
{
    presenter() = std::move(replacement);
}

void SetMessageBoxShow(MessageBoxShow show)
{
    g_show = show;
}

bool AskPlayer(const MessageBoxRequest& request)
{
    // An installed presenter wins over the message box and always counts as shown; with neither
    // installed, the answer is false.
    if (presenter())
    {
        presenter()(request);
        return true;
    }
    return g_show && g_show(request);
}
