// Test helper: reads a big-endian RIFF form back into a tree, independently
// of the writer, checking as it goes that every size fits inside its
// parent, that pad bytes follow odd sizes and are zero, and that nothing is
// left over. Chunks keep their bytes; tags are split off by the caller
// (tagsOf), since only the caller knows where a chunk's fixed fields end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace niff_test {

struct Node {
  std::string id;             // "RIFX", "LIST" or a chunk id
  std::string type;           // the form's or list's type
  std::vector<uint8_t> data;  // a chunk's fixed fields and tags
  std::vector<Node> children;
};

struct Tag {
  int id;
  std::vector<uint8_t> data;
};

inline uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
inline int16_t be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>((b[at] << 8) | b[at + 1]); }

// Reads the nodes of [at, end); an error text names the first fault.
inline bool walk(const std::vector<uint8_t>& b, size_t at, size_t end, std::vector<Node>& out, std::string& error) {
  while (at < end) {
    if (end - at < 8) {
      error = "header cut at " + std::to_string(at);
      return false;
    }
    Node n;
    n.id.assign(reinterpret_cast<const char*>(&b[at]), 4);
    const size_t size = be32(b, at + 4);
    const size_t body = at + 8;
    if (size > end - body) {
      error = n.id + " at " + std::to_string(at) + " runs past its parent";
      return false;
    }
    if (n.id == "LIST" || n.id == "RIFX") {
      if (size < 4) {
        error = "list without a type at " + std::to_string(at);
        return false;
      }
      n.type.assign(reinterpret_cast<const char*>(&b[body]), 4);
      if (!walk(b, body + 4, body + size, n.children, error)) return false;
    } else {
      n.data.assign(b.begin() + static_cast<long>(body), b.begin() + static_cast<long>(body + size));
    }
    at = body + size;
    if (size & 1) {
      if (at >= end || b[at] != 0) {
        error = n.id + " of odd size without a zero pad byte";
        return false;
      }
      ++at;
    }
    out.push_back(std::move(n));
  }
  return true;
}

// The whole file as one form; empty id and the error when it does not read.
inline Node readForm(const std::vector<uint8_t>& b, std::string& error) {
  std::vector<Node> top;
  if (!walk(b, 0, b.size(), top, error)) return {};
  if (top.size() != 1 || top[0].id != "RIFX") {
    error = "not one RIFX form";
    return {};
  }
  return top[0];
}

// The tags of a chunk after `fixed` bytes of fixed fields; false when a tag
// runs past the chunk or an odd tag lacks its zero pad.
inline bool tagsOf(const Node& chunk, size_t fixed, std::vector<Tag>& out) {
  size_t at = fixed;
  const std::vector<uint8_t>& d = chunk.data;
  while (at < d.size()) {
    if (d.size() - at < 2) return false;
    Tag t{d[at], {}};
    const size_t size = d[at + 1];
    at += 2;
    if (size > d.size() - at) return false;
    t.data.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + size));
    at += size;
    if (size & 1) {
      if (at >= d.size() || d[at] != 0) return false;
      ++at;
    }
    out.push_back(std::move(t));
  }
  return true;
}

// The ids (list types for lists) of a node's children, in order.
inline std::vector<std::string> idsOf(const Node& n) {
  std::vector<std::string> ids;
  for (const Node& c : n.children) ids.push_back(c.id == "LIST" ? c.type : c.id);
  return ids;
}

// A memory stream the writer can write to; bytes() after the writer ended.
struct MemoryStream {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  ~MemoryStream() {
    if (file) std::fclose(file);
    free(buffer);
  }
  std::vector<uint8_t> bytes() {
    std::fflush(file);
    return std::vector<uint8_t>(buffer, buffer + size);
  }
};

}  // namespace niff_test
