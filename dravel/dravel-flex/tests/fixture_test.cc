// Lays out the browser fixtures with the engine and compares every box with the one headless
// chromium recorded (tests/oracle/record.py), within half a pixel before rounding.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "css_style.h"
#include "dravel_flex/tree.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"

namespace dravel_flex {
namespace AYLLU_ARCHIVO_PRUEBA {

using nlohmann::json;

json read_json(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(text.str());
}

// A run of equal boxes that wraps like words of text; stands in for the fixtures' text leaves.
struct Words {
  int count = 0;
  float width = 0;
  float height = 0;

  // The first baseline is under the first line of words.
  Measurement measure(Size<std::optional<float>> known, Size<AvailableSpace> available) const {
    float max_content = static_cast<float>(count) * width;
    float min_content = count > 0 ? width : 0.0f;
    float used;
    if (known.width) {
      used = *known.width;
    } else if (available.width.is_definite()) {
      used = std::min(max_content, std::max(min_content, available.width.value));
    } else if (available.width.kind == AvailableSpace::Kind::MinContent) {
      used = min_content;
    } else {
      used = max_content;
    }
    int per_line = std::max(1, static_cast<int>(std::floor((used + 0.001f) / width)));
    int lines = (count + per_line - 1) / per_line;
    return {{used, known.height ? *known.height : static_cast<float>(lines) * height},
            count > 0 ? std::optional<float>(height) : std::nullopt};
  }
};

struct Built {
  Tree tree;
  std::vector<NodeId> order;  // pre-order, as the browser lists the boxes
  std::map<uint32_t, Words> words;
  std::string error;
};

NodeId build(const json& node, Built& built) {
  Style style;
  if (node.contains("t")) style.display = Display::Flex;
  std::string problem = testing::apply_css(node.value("s", std::string()), style);
  if (!problem.empty() && built.error.empty()) built.error = "cannot read '" + problem + "'";
  size_t slot = built.order.size();
  built.order.emplace_back();
  std::vector<NodeId> children;
  for (const json& child : node.value("c", json::array())) children.push_back(build(child, built));
  NodeId id = *built.tree.new_with_children(style, children);
  built.order[slot] = id;
  if (node.contains("t")) {
    const json& text = node["t"];
    built.words[id.index] = Words{text[0].get<int>(), text[1].get<float>(), text[2].get<float>()};
  }
  return id;
}

void absolute_boxes(const Tree& tree, NodeId node, float x, float y,
                    std::map<uint32_t, std::array<float, 4>>& out) {
  const Layout& layout = tree.unrounded_layout(node)->get();
  float left = x + layout.location.x;
  float top = y + layout.location.y;
  out[node.index] = {left, top, layout.size.width, layout.size.height};
  std::span<const NodeId> children = *tree.children(node);
  for (NodeId child : children) absolute_boxes(tree, child, left, top, out);
}

// Lays out one recorded case and lists every box that differs from the browser's by more
// than half a pixel; empty when the whole tree agrees.
std::string mismatches(const json& fixture, const json& expected) {
  Built built;
  NodeId root = build(fixture["root"], built);
  if (!built.error.empty()) return built.error;
  auto measure = [&](Size<std::optional<float>> known, Size<AvailableSpace> available,
                     NodeId node) -> Measurement {
    auto found = built.words.find(node.index);
    if (found == built.words.end()) return Size<float>{};
    return found->second.measure(known, available);
  };
  Size<AvailableSpace> available{AvailableSpace::definite(fixture["available"][0].get<float>()),
                                 AvailableSpace::definite(fixture["available"][1].get<float>())};
  if (!built.tree.compute_layout(root, available, measure)) return "layout failed";
  std::map<uint32_t, std::array<float, 4>> ours;
  absolute_boxes(built.tree, root, 0, 0, ours);
  if (expected.size() != built.order.size()) return "recorded boxes do not match the tree";
  std::string found;
  for (size_t i = 0; i < built.order.size(); ++i) {
    const auto& box = ours[built.order[i].index];
    const char* fields[] = {"x", "y", "width", "height"};
    for (size_t k = 0; k < 4; ++k) {
      float want = expected[i][k].get<float>();
      // Hidden boxes report zero everywhere in the browser; compare their size only.
      if (expected[i][2] == 0 && expected[i][3] == 0 && expected[i][0] == 0 && k < 2) continue;
      if (!(std::abs(box[k] - want) <= 0.5f))
        found += " node " + std::to_string(i) + " " + fields[k] + " " + std::to_string(box[k]) +
                 " (browser " + std::to_string(want) + ");";
    }
  }
  return found;
}

TEST(BrowserFixtures, EveryBoxMatchesChromium) {
  json cases = read_json("tests/oracle/fixtures.json");
  json boxes = read_json("tests/oracle/boxes.json");
  ASSERT_GT(cases.size(), 0u);
  for (const json& fixture : cases) {
    std::string name = fixture["name"];
    ASSERT_TRUE(boxes.contains(name)) << name << ": no recorded boxes; run tests/oracle/record.py";
    EXPECT_EQ(mismatches(fixture, boxes[name]), "") << name;
  }
}

// The random trees of tests/oracle/random_trees.py (the first 60 of each family of its seed
// 22 set), recorded once. Every tree must agree except the ones listed in random_known.json,
// which must still differ: a change that mends one of them shortens the list. With
// DRAVEL_FLEX_TREES=<cases.json>:<boxes.json> the test instead reports the agreement of
// another recorded set, such as the whole seed 22 set, per family, and checks nothing.
TEST(BrowserFixtures, RandomTreesAgreeWithChromium) {
  std::string cases_path = "tests/oracle/random.json";
  std::string boxes_path = "tests/oracle/random_boxes.json";
  const char* other = std::getenv("DRAVEL_FLEX_TREES");
  const bool report_only = other != nullptr;
  if (report_only) {
    std::string paths = other;
    size_t colon = paths.find(':');
    ASSERT_NE(colon, std::string::npos) << "DRAVEL_FLEX_TREES is <cases.json>:<boxes.json>";
    cases_path = paths.substr(0, colon);
    boxes_path = paths.substr(colon + 1);
  }
  json cases = read_json(cases_path);
  json boxes = read_json(boxes_path);
  std::set<std::string> known;
  if (!report_only)
    for (const json& name : read_json("tests/oracle/random_known.json")) known.insert(name);
  std::map<std::string, std::pair<int, int>> families;  // whole trees and all trees
  std::string unexpected;
  for (const json& fixture : cases) {
    std::string name = fixture["name"];
    ASSERT_TRUE(boxes.contains(name)) << name << ": no recorded boxes";
    std::string found = mismatches(fixture, boxes[name]);
    auto& [whole, total] = families[name.substr(0, name.find('-'))];
    ++total;
    whole += found.empty();
    if (report_only && !found.empty()) std::cout << name << ":" << found << "\n";
    if (!found.empty() && !known.contains(name)) unexpected += "\n" + name + ":" + found;
    if (found.empty() && known.contains(name))
      unexpected += "\n" + name + " now agrees: remove it from random_known.json";
  }
  for (const auto& [family, counts] : families)
    std::cout << family << ": " << counts.first << " of " << counts.second << " trees whole ("
              << 100.0 * counts.first / counts.second << " %)\n";
  if (!report_only) {
    EXPECT_EQ(unexpected, "");
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_flex
