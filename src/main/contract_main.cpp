// Writes the page's command contract (dispatch/contract.h) to the file named on the command line, or
// to the standard output without one. The file is left untouched when it already holds the text, so
// that the page's build does not see a change that is none.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "dispatch/contract.h"

int main(int argc, char** argv) {
  const std::string text = varqesh::command_contract(varqesh::CommandTable::global());
  if (argc < 2) {
    std::cout << text;
    return 0;
  }
  {
    std::ifstream in(argv[1], std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in && old == text) return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << "wrote " << argv[1] << "\n";
  return 0;
}
