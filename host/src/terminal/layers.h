// Everything on the terminal's screen, kept so that all of it can be drawn
// again when the terminal changes size: the base on the standard window (the
// backdrop and the box drawn on it), the layers that menus, dialogs, boxes
// with buttons and viewers open above it, bottom to top, and the key bar on
// the bottom line over them all.
#pragma once

#include <functional>
#include <string>

#include "terminal/screen.h"

namespace velqo::host::term {

class Layer {
 public:
  // A layer is on top of the others from its making to its end.
  Layer();
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // Makes the layer's window for the screen's present size and draws it.
  virtual void Place() = 0;
  // What the key bar says while this layer is on top (UTF-8); "" for a
  // layer that has a bottom line of its own, which hides the bar.
  virtual std::string Keys() const = 0;
};

// What draws the standard window: the backdrop and what lies on it.
void SetBase(std::function<void()> draw);
// The base drawn again, then everything above it.
void RedrawBase();
// Everything drawn again for the screen's present size: the base, each
// layer from the bottom, the key bar.
void RedrawAll();
// Takes a size that the terminal changed to while no key was read (during a
// send), and draws everything again for it.
void FollowResize();

// The rows that a menu or dialog may cover: all but the key bar's.
int RowsAboveBar();

// A text that the bottom line shows in place of the keys (UTF-8): until the
// next key is read, or with `held` until EndNotice. It waits while the top
// layer has a bottom line of its own.
void Notice(const std::string& text, bool held = false);
void EndNotice();

// Sends what the windows hold to the terminal, the key bar on top. The
// cursor shows where `cursor` has it (moved there with wmove), else it hides.
void Update(WINDOW* cursor = nullptr);

// The next key. A change of the terminal's size read meanwhile draws
// everything again and comes back as KEY_RESIZE, for the caller to draw
// itself anew; any other key ends the notice.
Key ReadKey(WINDOW* win);

// Drops the keys typed before now, so that a key pressed while the plugin
// worked does not answer a box or dialog that the user has not seen yet.
void DropTypedAhead();

// The layers are gone, the key bar too; for when the terminal is given back.
void ForgetScreen();

}  // namespace velqo::host::term
