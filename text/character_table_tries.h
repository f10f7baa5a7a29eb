// The look-up structures of a character table (private to it): byte sequences
// to entries for decoding, texts to entries for encoding.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "character_table.h"

namespace wad::text {

// A trie over byte sequences. A node with many children finds the next one in
// a table of 256, others by a short scan, so a table of many long entries
// costs memory by its bytes, not by 256 slots a byte.
struct CharacterTable::ByteTrie {
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  static constexpr size_t kDenseFrom = 8;  // children

  struct Node {
    int32_t entry = -1;
    uint32_t dense = kNone;       // index into denseChildren
    uint32_t begin = 0, end = 0;  // of edgeBytes and edgeChildren
  };
  std::vector<Node> nodes{Node{}};
  std::vector<uint8_t> edgeBytes;
  std::vector<uint32_t> edgeChildren;
  std::vector<std::array<uint32_t, 256>> denseChildren;
  std::vector<std::map<uint8_t, uint32_t>> building{1};

  void add(Bytes sequence, uint32_t entry) {
    uint32_t node = 0;
    for (uint8_t b : sequence) {
      auto [it, added] = building[node].emplace(b, uint32_t(nodes.size()));
      if (added) {
        nodes.emplace_back();
        building.emplace_back();
      }
      node = it->second;
    }
    nodes[node].entry = int32_t(entry);
  }

  void finish() {
    for (size_t n = 0; n < nodes.size(); ++n) {
      const std::map<uint8_t, uint32_t>& kids = building[n];
      if (n == 0 || kids.size() >= kDenseFrom) {
        nodes[n].dense = uint32_t(denseChildren.size());
        denseChildren.emplace_back().fill(kNone);
        for (auto [b, child] : kids) denseChildren.back()[b] = child;
      } else {
        nodes[n].begin = uint32_t(edgeBytes.size());
        for (auto [b, child] : kids) {
          edgeBytes.push_back(b);
          edgeChildren.push_back(child);
        }
        nodes[n].end = uint32_t(edgeBytes.size());
      }
    }
    building = {};
  }

  uint32_t child(uint32_t node, uint8_t b) const {
    const Node& n = nodes[node];
    if (n.dense != kNone) return denseChildren[n.dense][b];
    for (uint32_t k = n.begin; k < n.end; ++k)
      if (edgeBytes[k] == b) return edgeChildren[k];
    return kNone;
  }
};

// A trie over texts, its edges in one hash map; the root's children for the
// characters of the Basic Multilingual Plane in a table.
struct CharacterTable::TextTrie {
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  std::vector<int32_t> entryAt{-1};      // the entry that spells the node's text, or -1
  std::vector<bool> hasChildren{false};  // a text goes on from the node
  std::vector<uint32_t> rootChildren = std::vector<uint32_t>(0x10000, kNone);
  std::unordered_map<uint64_t, uint32_t> edges;

  static uint64_t key(uint32_t node, char32_t c) { return uint64_t(node) << 21 | c; }

  uint32_t child(uint32_t node, char32_t c) const {
    if (node == 0 && c < 0x10000) return rootChildren[c];
    if (!hasChildren[node]) return kNone;
    const auto it = edges.find(key(node, c));
    return it == edges.end() ? kNone : it->second;
  }

  void add(std::u32string_view text, uint32_t entry, const std::function<bool(int32_t)>& better) {
    uint32_t node = 0;
    for (char32_t c : text) {
      uint32_t next = child(node, c);
      if (next == kNone) {
        next = uint32_t(entryAt.size());
        entryAt.push_back(-1);
        hasChildren.push_back(false);
        hasChildren[node] = true;
        if (node == 0 && c < 0x10000)
          rootChildren[c] = next;
        else
          edges.emplace(key(node, c), next);
      }
      node = next;
    }
    if (better(entryAt[node])) entryAt[node] = int32_t(entry);
  }
};

}  // namespace wad::text
