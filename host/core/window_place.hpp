#pragma once

// Where the main window opens: where the user left it, kept within the screen it opens on.
#include <nlohmann/json.hpp>
#include <optional>

namespace trevalo {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The window as the user left it: the size of its content, the position of its frame's top left
// corner where the window system tells it, and whether it was maximised (size and position are
// then those it returns to when it is not).
struct WindowPlace {
  std::optional<Point> position;
  Size size;
  bool maximized = false;
  bool operator==(const WindowPlace&) const = default;
};

// The preference holding the place: {"x", "y", "width", "height", "maximized"}.
inline constexpr const char* window_preference = "window";

nlohmann::json window_place_json(const WindowPlace& place);

// The place a preference holds, or nothing when it holds no size (width and height whole numbers
// from 1 on). A member of the wrong type counts as missing: no position unless x and y are both
// whole numbers, not maximised unless "maximized" is true.
std::optional<WindowPlace> window_place_from(const nlohmann::json* value);

// The room the window manager's frame (title bar and borders) may take around the content. The
// frame is known only once the window is shown, so an allowance keeps it on the screen.
inline constexpr Size frame_allowance{16, 48};
// The smallest size a remembered place opens at, unless the work area is smaller still.
inline constexpr Size smallest_window{320, 240};

// The content size of a window opened for the first time: `wanted`, or less, so that the window
// and its frame fit the work area.
Size first_window_size(Size wanted, Rect workarea, Size frame = frame_allowance);

// A remembered place kept within the work area: a size from a larger screen shrinks to fit it,
// and a position that would put part of the frame outside moves the window inside.
WindowPlace place_within(const WindowPlace& place, Rect workarea, Size frame = frame_allowance);

} // namespace trevalo
