// See UIMessageBoxListener.h.
#include "game/core/UIMessageBoxListener.h"

#include <algorithm>
#include <vector>

namespace
{

// Never destroyed: a listener may go during the program's exit, after function statics.
std::vector<UIMessageBoxListener**>& watchedPlaces()
{
    static auto* places = new std::vector<UIMessageBoxListener**>;
    return *places;
}

} // namespace

void UIMessageBoxListener::WatchPlace(UIMessageBoxListener** place)
{
    watchedPlaces().push_back(place);
}

void UIMessageBoxListener::UnwatchPlace(UIMessageBoxListener** place)
{
    std::vector<UIMessageBoxListener**>& places = watchedPlaces();
    places.erase(std::remove(places.begin(), places.end(), place), places.end());
}

UIMessageBoxListener::~UIMessageBoxListener()
{
    for (UIMessageBoxListener** place : watchedPlaces())
        if (*place == this)
            *place = nullptr;
}
