// See UIMessageBoxListener.h.
#include "game/core/UIMessageBoxListener.h"

#include "game/ui/UIMessageBox.h"

UIMessageBoxListener::~UIMessageBoxListener()
{
    UIMessageBox::ForgetListener(this);
}
