// The desktop program's entry: builds the shell and runs it until the program exits.
#include "platform/gtk/desktop_app.hpp"

int main(int argc, char** argv) {
  return lumeno::gtk::run_desktop_app(argc, argv);
}
