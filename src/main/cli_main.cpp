// A window-less entry: opens the book in the application folder and prints where it is. Useful on a
// machine without a display and for checking a book from the command line.
#include <iostream>

#include "app/app.h"
#include "app/book.h"
#include "db/location.h"

int main() {
  try {
    varqesh::AppHandle app;
    varqesh::install_database_state(app);
    std::cout << varqesh::resolve_database_path().string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 101;
  }
}
