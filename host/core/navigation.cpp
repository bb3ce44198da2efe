/*
 * Settles what a navigation the engine asks about leads to, and keeps its context menu shut.
 */
#include "navigation.hpp"

#include "origin.hpp"

namespace trevalo {
namespace {

bool moves_through_history(NavigationCause cause) {
  switch (cause) {
  case NavigationCause::back_forward:
  case NavigationCause::reload:
  case NavigationCause::form_resubmitted:
    return true;
  case NavigationCause::link_clicked:
  case NavigationCause::form_submitted:
  case NavigationCause::other:
    return false;
  }
  return false;
}

} // namespace

NavigationVerdict decide_navigation(NavigationCause cause, NavigationTarget target, Gesture gesture,
                                    std::string_view url) {
  // This comes first because a reload carries an app URL and would pass the next test.
  if (moves_through_history(cause)) {
    return NavigationVerdict::stay;
  }
  if (target == NavigationTarget::this_view && is_app_url(url)) {
    return NavigationVerdict::load;
  }
  // An app URL meant for a new window gets here too, and stays: its scheme is none of the external
  // ones.
  if (gesture == Gesture::user && is_external_link(url)) {
    return NavigationVerdict::open_outside;
  }
  return NavigationVerdict::stay;
}

bool opens_context_menu(MenuTarget /*target*/) {
  return false;
}

} // namespace trevalo
