// Keeping an X server from resetting while the media restart their video driver.
//
// An X server resets itself when its last client disconnects, and a connection made
// while it does is refused or cut. Closing the media closes every connection SDL had,
// so on a display where nothing else is connected (a virtual one) a screen opened
// straight after would now and then find no display. A connection of our own, made
// before the media close and closed once the next screen's driver is up, keeps the
// server from seeing no client in between.
#pragma once

namespace zvb {

// Opens the held connection to the default display; nothing when one is held already
// or no display can be reached.
void hold_x_display();
// Closes the held connection, if any.
void release_x_display();

}  // namespace zvb
