/*
 * Turns the window's place into JSON and back, and fits sizes and positions to a work area.
 * Reading bounds every number, which keeps the later int sums on a remembered place from
 * overflowing on its account; fitting settles the size first, because the range left for the
 * position depends on it.
 */
#include "window_place.hpp"

#include <algorithm>
#include <cstdint>

namespace trevalo {
namespace {

// Far beyond any screen, and far within an int whatever is added to it.
constexpr std::int64_t largest_coordinate = 1'000'000;

std::optional<int> whole_number(const nlohmann::json& object, const char* name,
                                std::int64_t lowest) {
  const auto member = object.find(name);
  if (member == object.end() || !member->is_number_integer()) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  // Compared while still unsigned: cast first, 2^64 - 5 would turn into -5 and pass as a
  // coordinate.
  if (member->is_number_unsigned()) {
    const auto unsigned_value = member->get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(largest_coordinate)) {
      return std::nullopt;
    }
    value = static_cast<std::int64_t>(unsigned_value);
  } else {
    value = member->get<std::int64_t>();
  }
  if (value < lowest || value > largest_coordinate) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

} // namespace

nlohmann::json window_place_json(const WindowPlace& place) {
  nlohmann::json value = {
      {"width", place.size.width}, {"height", place.size.height}, {"maximized", place.maximized}};
  // Without a position both keys are left out, which reads back as no position.
  if (place.position) {
    value["x"] = place.position->x;
    value["y"] = place.position->y;
  }
  return value;
}

std::optional<WindowPlace> window_place_from(const nlohmann::json* value) {
  if (value == nullptr || !value->is_object()) {
    return std::nullopt;
  }
  const auto width = whole_number(*value, "width", 1);
  const auto height = whole_number(*value, "height", 1);
  if (!width || !height) {
    return std::nullopt;
  }
  WindowPlace place{.position = std::nullopt, .size = {*width, *height}, .maximized = false};
  const auto x = whole_number(*value, "x", -largest_coordinate);
  const auto y = whole_number(*value, "y", -largest_coordinate);
  if (x && y) {
    place.position = Point{*x, *y};
  }
  const auto maximized = value->find("maximized");
  place.maximized = maximized != value->end() && maximized->is_boolean() && maximized->get<bool>();
  return place;
}

Size first_window_size(Size wanted, Rect workarea, Size frame) {
  // The inner max keeps at least 1 when the frame is as large as the work area or larger.
  return {std::min(std::max(wanted.width, 1), std::max(workarea.width - frame.width, 1)),
          std::min(std::max(wanted.height, 1), std::max(workarea.height - frame.height, 1))};
}

WindowPlace place_within(const WindowPlace& place, Rect workarea, Size frame) {
  const int room_width = std::max(workarea.width - frame.width, 1);
  const int room_height = std::max(workarea.height - frame.height, 1);
  WindowPlace kept = place;
  // The lower bound gives way to the room, as std::clamp needs its bounds in order: with 200 of
  // room, the 320 minimum becomes 200.
  kept.size.width =
      std::clamp(place.size.width, std::min(smallest_window.width, room_width), room_width);
  kept.size.height =
      std::clamp(place.size.height, std::min(smallest_window.height, room_height), room_height);
  if (place.position) {
    // The kept size never exceeds the room, so the upper bound is not below the lower. In a work
    // area 1920 wide from x = 0 with a 16 wide frame, the room is 1904; a window 800 wide at x =
    // 1500 moves to 1104.
    kept.position = Point{
        std::clamp(place.position->x, workarea.x, workarea.x + room_width - kept.size.width),
        std::clamp(place.position->y, workarea.y, workarea.y + room_height - kept.size.height),
    };
  }
  return kept;
}

} // namespace trevalo
