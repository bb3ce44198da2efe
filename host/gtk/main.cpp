/*
 * Starts the application and returns its result as the exit status.
 */
#include "application.hpp"

int main(int argc, char** argv) {
  return trevalo::gtk::run(argc, argv);
}
