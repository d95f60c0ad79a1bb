// Build tool: packs every file under a folder (the page build) into a C++ source holding one Brotli
// stream per distinct content and the table of paths. Identical files share one stream.
//   varqesh-embed-page OUT.cpp ROOT
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return buffer.str();
}

std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A C string literal for a table path, every unusual byte as a three-digit octal escape.
std::string c_literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::string_view("/._-@+ ").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: varqesh-embed-page OUT.cpp ROOT\n";
    return 2;
  }
  try {
    const fs::path root = argv[2];
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) paths.push_back(fs::relative(entry.path(), root).generic_string());
    }
    std::sort(paths.begin(), paths.end());

    std::map<std::string, int> blob_of_content;
    std::vector<std::string> blobs;
    std::vector<std::pair<std::string, int>> table;
    std::size_t unpacked = 0;
    for (const std::string& rel : paths) {
      const std::string content = read_file(root / rel);
      unpacked += content.size();
      auto [it, added] = blob_of_content.emplace(content, static_cast<int>(blobs.size()));
      if (added) blobs.push_back(compress(content));
      table.emplace_back("/" + rel, it->second);
    }

    std::ostringstream out;
    out << "// Generated from the page build; do not edit.\n#include \"desktop/page_files.h\"\n\n"
        << "namespace varqesh::desktop {\nnamespace {\n";
    std::size_t packed = 0;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
      packed += blobs[i].size();
      out << "const unsigned char kBlob" << i << "[] = {";
      for (std::size_t k = 0; k < blobs[i].size(); ++k) {
        if (k % 24 == 0) out << "\n";
        out << static_cast<unsigned>(static_cast<unsigned char>(blobs[i][k])) << ",";
      }
      out << "\n};\n";
    }
    out << "const PageFile kFiles[] = {\n";
    for (const auto& [path, blob] : table) {
      out << "    {" << c_literal(path) << ", kBlob" << blob << ", sizeof kBlob" << blob << "},\n";
    }
    out << "};\n}  // namespace\n\nconst PageFileTable& embedded_page_files() {\n"
        << "  static const PageFileTable table{kFiles, " << table.size() << "};\n  return table;\n}\n\n"
        << "}  // namespace varqesh::desktop\n";

    const std::string text = out.str();
    // Rewrite only on change, so an unchanged page does not rebuild what depends on it.
    if (!fs::exists(argv[1]) || read_file(argv[1]) != text) {
      std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
      file << text;
      if (!file) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    }
    std::cout << "[Page] " << table.size() << " files in " << blobs.size() << " streams, " << packed << " of "
              << unpacked << " bytes\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "varqesh-embed-page: " << e.what() << "\n";
    return 1;
  }
}
