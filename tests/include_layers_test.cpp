// No include cycle between the folders of src/. A folder is src/<x>/, or src/areas/<y>/ for an area;
// a file's includes of other folders' headers are edges from its folder to theirs. The layers
// (util <- db <- records <- app <- dispatch <- areas <- server, desktop, main) and the rule that two
// areas never include each other both ways only hold as long as this graph has no cycle; the failure
// names one cycle, folder by folder, with a file that makes each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = VARQESH_SOURCE_DIR;

// The folder of a path relative to src/: "db" for "db/sqlite.h", "areas/cashflow" for
// "areas/cashflow/cashflow.h"; none for a file directly in src/ or an area-less "areas/x.h".
std::optional<std::string> folder_of(const fs::path& relative) {
  auto it = relative.begin();
  if (it == relative.end()) return std::nullopt;
  const std::string first = it->string();
  if (++it == relative.end()) return std::nullopt;
  if (first != "areas") return first;
  const std::string area = it->string();
  if (++it == relative.end()) return std::nullopt;
  return "areas/" + area;
}

// Edges between folders, each with one file and the include that makes it.
using Graph = std::map<std::string, std::map<std::string, std::string>>;

Graph folder_graph() {
  Graph graph;
  const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const fs::path relative = fs::relative(entry.path(), kSourceRoot);
    const auto from = folder_of(relative);
    if (!from) continue;
    graph[*from];
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, m, include_line)) continue;
      const fs::path included = m[1].str();
      if (!fs::exists(kSourceRoot / included)) continue;  // not one of ours (a header beside the file, say)
      const auto to = folder_of(included);
      if (!to || *to == *from) continue;
      graph[*from].emplace(*to, relative.string() + " includes \"" + included.string() + "\"");
    }
  }
  return graph;
}

// One cycle of the graph as the folders along it, the first repeated at the end; empty when none.
std::vector<std::string> find_cycle(const Graph& graph) {
  enum class Mark { New, OnPath, Done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::vector<std::string> cycle;
  std::function<bool(const std::string&)> visit = [&](const std::string& node) {
    marks[node] = Mark::OnPath;
    path.push_back(node);
    const auto it = graph.find(node);
    if (it != graph.end()) {
      for (const auto& [next, why] : it->second) {
        if (marks[next] == Mark::OnPath) {
          cycle.assign(std::find(path.begin(), path.end(), next), path.end());
          cycle.push_back(next);
          return true;
        }
        if (marks[next] == Mark::New && visit(next)) return true;
      }
    }
    path.pop_back();
    marks[node] = Mark::Done;
    return false;
  };
  for (const auto& [node, edges] : graph) {
    if (marks[node] == Mark::New && visit(node)) return cycle;
  }
  return {};
}

TEST(IncludeLayers, NoCycleBetweenFolders) {
  const Graph graph = folder_graph();
  ASSERT_TRUE(graph.count("db") && graph.count("util")) << "no sources found under " << kSourceRoot;
  const std::vector<std::string> cycle = find_cycle(graph);
  std::string described;
  for (size_t i = 0; i + 1 < cycle.size(); ++i) {
    described += "\n  " + cycle[i] + " -> " + cycle[i + 1] + "  (" + graph.at(cycle[i]).at(cycle[i + 1]) + ")";
  }
  EXPECT_TRUE(cycle.empty()) << "the folders include each other in a cycle:" << described;
}

// The check itself: a cycle of three folders is found, and a chain is not taken for one.
TEST(IncludeLayers, TheCheckFindsACycleThroughAChain) {
  Graph graph;
  graph["a"]["b"] = "a.h";
  graph["b"]["c"] = "b.h";
  EXPECT_TRUE(find_cycle(graph).empty());
  graph["c"]["a"] = "c.h";
  EXPECT_EQ(find_cycle(graph), (std::vector<std::string>{"a", "b", "c", "a"}));
}

// The LAN's dialect (its key order, its key names) is the command channels' alone: an area answers
// records and lists, and never names the order their keys are written in or the LAN's forms.
TEST(IncludeLayers, AreasNeverNameTheWireDialect) {
  const std::regex dialect(
      R"(\b(KeyOrder|key_order_of|AnswerKeyOrderScope|to_lan_json|snake_case_keys?|append_json_tree)\b)");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot / "areas")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (std::regex_search(line, dialect))
        found.push_back(fs::relative(entry.path(), kSourceRoot).string() + ":" + std::to_string(number));
    }
  }
  std::string listed;
  for (const std::string& place : found) listed += "\n  " + place;
  EXPECT_TRUE(found.empty()) << "an area names the wire dialect:" << listed;
}

}  // namespace
