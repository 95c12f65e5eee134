// The social-network area's registrations: the dialog's class record (so that definitions and
// scripts create it by name) and, once, the script functions "srv.FB.OnPost" and
// "srv.FB.IsEnabled". One call in the game's registration list.
#pragma once

void RegisterSocial();
