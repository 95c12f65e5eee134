// The social network's part of the game's registration list: the dialog's class record and the
// script functions "srv.FB.OnPost" and "srv.FB.IsEnabled". One line in the game's registration
// list.
#pragma once

// The class record every time (an engine shutdown deletes it); the script functions once.
void RegisterSocial();
